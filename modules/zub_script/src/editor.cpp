/*
 * Gives the editor its view of scripts: it checks source text, lists the fields of a script file,
 * reads and sets fields of a running instance and runs one function on demand. For a file the path
 * is read, parse, class fields, field_info; for a running object live_instance finds the instance
 * and field_info builds the same kind of row. Edits go the other way through
 * edit_value_to_x_value, which holds them to the field's declared type. Failures come back as
 * data, an error text, nullopt or false.
 */
#include "zub/script/editor.hpp"

#include <cmath>

#include "zub/script/runtime.hpp"
#include "zub/x/fields.hpp"
#include "zub/x/parser.hpp"

namespace zub::script {

using x::TypeKind;
using x::XKind;

// Only numbers cross kinds: an INTEGER field takes 3.0 as 3 but refuses 3.5, and a FLOAT field
// takes 3 as 3.0. Any other mismatch, or a type without an edit form, gives nullopt.
std::optional<XValue> edit_value_to_x_value(const x::TypeSpec& type, const EditValue& value) {
  switch (type.kind) {
    case TypeKind::String:
      if (const auto* s = std::get_if<std::string>(&value)) return XValue::string(*s);
      break;
    case TypeKind::Integer:
      if (const auto* i = std::get_if<std::int64_t>(&value)) return XValue::integer(*i);
      // The finite test is needed because infinity equals its own trunc. A whole double such as
      // 1e300 passes both tests but lies outside 64 bits, where a plain cast would be undefined.
      if (const auto* f = std::get_if<double>(&value); f && std::isfinite(*f) && std::trunc(*f) == *f)
        return XValue::integer(x::saturating_int(*f));
      break;
    case TypeKind::Float:
      if (const auto* i = std::get_if<std::int64_t>(&value)) return XValue::number(static_cast<double>(*i));
      if (const auto* f = std::get_if<double>(&value)) return XValue::number(*f);
      break;
    case TypeKind::Bool:
      if (const auto* b = std::get_if<bool>(&value)) return XValue::boolean(*b);
      break;
    case TypeKind::Vector:
      if (const auto* v = std::get_if<gamesys::FieldVector>(&value)) return XValue::vector((*v)[0], (*v)[1], (*v)[2]);
      break;
    default: break;
  }
  return std::nullopt;
}

// Kinds without an edit form give nullopt; field_info then still carries the value as text.
std::optional<EditValue> edit_value_from_x(const XValue& value) {
  switch (value.kind()) {
    case XKind::Bool: return EditValue(value.as_bool());
    case XKind::Integer: return EditValue(value.as_int());
    case XKind::Float: return EditValue(value.as_float());
    case XKind::Vector: {
      const auto& p = value.as_vec();
      return EditValue(gamesys::FieldVector{p.x, p.y, p.z});
    }
    case XKind::String: return EditValue(value.as_text());
    default: return std::nullopt;
  }
}

namespace {

// A field's value shows on one line of the Inspector, every frame while the
// game plays: a large list is shown up to this much, then "...".
constexpr std::size_t kFieldTextBytes = std::size_t{16} << 10;

ScriptFieldInfo field_info(const x::FieldDescription& d) {
  return ScriptFieldInfo{d.name, x::type_spec_name(d.type), x::fmt_x_value(d.value, kFieldTextBytes),
                         edit_value_from_x(d.value), d.marker};
}

// Walks from the instance's own class up to its parents, so the most derived declaration of a name
// wins. The pointer refers into the class declaration and must not outlive it.
const x::FieldDecl* field_declaration(const x::Instance& inst, std::string_view name) {
  for (const x::Class* c = inst.cls.get(); c; c = c->parent.get())
    for (const x::FieldDecl& fd : c->decl->fields)
      if (fd.name.str() == name) return &fd;
  return nullptr;
}

// Null covers three cases: no entry for the entity, an entry without a value, and a value that is
// no Instance. The pointer is borrowed, so don't keep it across changes to runtime.instances.
x::Instance* live_instance(const ScriptRuntime& runtime, Entity entity) {
  auto it = runtime.instances.find(entity);
  if (it == runtime.instances.end() || !it->second.value || !it->second.value->is(XKind::Instance)) return nullptr;
  return &it->second.value->as_instance();
}

}  // namespace

// Nullopt means that the text parses, not that it would run. The parser gets only the text, so the
// path is added to the error here.
std::optional<x::XError> check_script_source(std::string_view path, std::string_view source) {
  auto parsed = x::parse_program(source);
  if (parsed) return std::nullopt;
  x::XError e = std::move(parsed.error());
  e.file = std::string(path);
  return e;
}

// A read failure and a parse failure both end in `error` with `fields` left empty.
ScriptInfo describe_script(const resource::Resources& resources, std::string_view path) {
  ScriptInfo info;
  auto text = resource::read_resource_text(resources, path);
  if (!text) {
    info.error = text.error().chain();
    return info;
  }
  auto parsed = x::parse_program(*text);
  if (!parsed) {
    x::XError e = std::move(parsed.error());
    e.file = std::string(path);
    info.error = x::fmt_x_error(e);
    return info;
  }
  // The class the runtime would instantiate for this file.
  for (const x::FieldDescription& d : x::script_class_fields(*parsed, file_stem(path)))
    info.fields.push_back(field_info(d));
  return info;
}

ScriptInfo script_info_cached(ScriptRuntime& runtime, const resource::Resources& resources, std::string_view path) {
  // The class is named by the file's stem, so names of one file with other stems are
  // described apart.
  auto make = [&] { return std::make_shared<const ScriptInfo>(describe_script(resources, path)); };
  // Dereferencing into the return value makes a copy, so the caller's description does not depend
  // on what the cache does later.
  return *runtime.description_cache.get(resources, path, make, file_stem(path));
}

// No running instance gives an empty list, not an error.
std::vector<ScriptFieldInfo> script_instance_fields(const ScriptRuntime& runtime, Entity entity) {
  std::vector<ScriptFieldInfo> out;
  if (const x::Instance* inst = live_instance(runtime, entity))
    for (const x::FieldDescription& d : x::instance_visible_fields(*inst)) out.push_back(field_info(d));
  return out;
}

// Every check comes before the write, so a refused edit leaves the field as it was. A field not
// marked Edit is refused even when name and type fit.
bool set_script_edit_field(ScriptRuntime& runtime, Entity entity, std::string_view field, const EditValue& value) {
  x::Instance* inst = live_instance(runtime, entity);
  if (!inst) return false;
  const x::FieldDecl* decl = field_declaration(*inst, field);
  if (!decl || decl->marker != x::FieldMarker::Edit) return false;
  auto type = x::instance_field_type(*inst, field);
  if (!type) return false;
  auto converted = edit_value_to_x_value(*type, value);
  if (!converted) return false;
  return x::instance_set_field(*inst, field, std::move(*converted));
}

// Resources are copied out first, so no handle into the World is held while the script runs and
// may change it. The instance is a local that lasts for this one call, and a failed load skips the
// call.
void run_script_function_once(World& world, Entity entity, std::string_view path, std::string_view function) {
  std::optional<resource::Resources> res;
  if (auto r = world.get_resource<resource::Resources>()) res = *r;
  ScriptInstance instance = load_script_instance(world, entity, path, res);
  if (!instance.failed) call_script_event(world, entity, instance, function, {}, res, nullptr);
}

}  // namespace zub::script
