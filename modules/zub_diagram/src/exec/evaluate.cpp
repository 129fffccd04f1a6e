// Value evaluation: an input's value comes from its wire (a value node computed
// now, or the last value of an event output) or from the node itself.

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "exec/compiled.hpp"
#include "zub/collider/service.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"
#include "zub/script/editor.hpp"

namespace zub::diagram {

namespace {

// Bounds the recursion between eval_input and compute, since wires may form a loop.
constexpr int max_depth = 65;

Outcome fail(std::string message) { return std::unexpected(std::move(message)); }

// Finds an object by a path of names such as "Room/Door/Handle": the first segment is matched
// against the root objects, each later one against the children of the object found so far.
std::optional<ecs::Entity> find_picked(const ecs::World& world, std::string_view path) {
  auto name_is = [&](ecs::Entity e, std::string_view name) {
    auto n = world.get<scene::Name>(e);
    return n && n->value == name;
  };
  // Splitting yields at least one segment, even for an empty path, so segments[0] below is valid.
  std::vector<std::string_view> segments;
  std::size_t start = 0;
  while (true) {
    std::size_t slash = path.find('/', start);
    segments.push_back(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  std::optional<ecs::Entity> current;
  // The first match is taken at each level and the search does not go back. If two roots are
  // called Room, only the children of the first are looked at.
  for (ecs::Entity root : scene::root_entities(world))
    if (name_is(root, segments[0])) {
      current = root;
      break;
    }
  for (std::size_t i = 1; current && i < segments.size(); ++i) {
    std::vector<ecs::Entity> children = scene::children_of(world, *current);
    current.reset();
    for (ecs::Entity c : children)
      if (name_is(c, segments[i])) {
        current = c;
        break;
      }
  }
  if (current) return current;
  // A bare name that is no root is looked up by name in the scene as a whole; a path with a slash
  // has to match from the root down.
  if (path.find('/') == std::string_view::npos) return scene::find_entity_by_name(world, path);
  return std::nullopt;
}

// Both inputs are read before comparing, and the first error is passed on in place of a result.
Outcome compare(Frame& f, std::size_t inst, std::uint32_t ni, const kind::Compare& k, int depth) {
  auto a = eval_input(f, inst, ni, 0, depth);
  if (!a) return a;
  auto b = eval_input(f, inst, ni, 1, depth);
  if (!b) return b;
  bool less = false, equal = false, greater = false;
  if (k.number == NumberType::Vector3) {
    Vec3 x = as_vec(*a), y = as_vec(*b);
    // Vectors count as equal if each component differs by at most 0.00001. The operators "or
    // equal" therefore mean just equal here.
    equal = std::fabs(x.x - y.x) <= 1e-5f && std::fabs(x.y - y.y) <= 1e-5f && std::fabs(x.z - y.z) <= 1e-5f;
    switch (k.op) {
      case CompareOp::Equal:
      case CompareOp::LessOrEqual:
      case CompareOp::GreaterOrEqual: return Value{equal};
      case CompareOp::NotEqual: return Value{!equal};
      default: return Value{false};  // vectors have no order
    }
  }
  // The other number types are compared as doubles. If one side is NaN, less, equal and greater
  // are all false, so only NotEqual yields true.
  double x = as_f64(*a), y = as_f64(*b);
  less = x < y;
  equal = x == y;
  greater = x > y;
  switch (k.op) {
    case CompareOp::Equal: return Value{equal};
    case CompareOp::NotEqual: return Value{!equal};
    case CompareOp::Less: return Value{less};
    case CompareOp::LessOrEqual: return Value{less || equal};
    case CompareOp::Greater: return Value{greater};
    case CompareOp::GreaterOrEqual: return Value{greater || equal};
  }
  return Value{false};
}

// Reads inputs 0 and 1 and then calculates in the node's own number type, whatever kinds the
// values have; a value of the wrong kind reads as zero.
Outcome math(Frame& f, std::size_t inst, std::uint32_t ni, const kind::Math& k, int depth) {
  auto a = eval_input(f, inst, ni, 0, depth);
  if (!a) return a;
  auto b = eval_input(f, inst, ni, 1, depth);
  if (!b) return b;
  switch (k.number) {
    case NumberType::Vector3: {
      Vec3 x = as_vec(*a), y = as_vec(*b);
      switch (k.op) {
        case MathOp::Add: return Value{x + y};
        case MathOp::Subtract: return Value{x - y};
        case MathOp::Multiply: return Value{x * y};
        case MathOp::Divide:
          // One zero component is enough to refuse the whole division.
          if (y.x == 0 || y.y == 0 || y.z == 0) return fail("divided by zero");
          return Value{Vec3{x.x / y.x, x.y / y.y, x.z / y.z}};
      }
      break;
    }
    case NumberType::Float: {
      double x = as_f64(*a), y = as_f64(*b);
      switch (k.op) {
        case MathOp::Add: return Value{x + y};
        case MathOp::Subtract: return Value{x - y};
        case MathOp::Multiply: return Value{x * y};
        case MathOp::Divide:
          if (y == 0) return fail("divided by zero");
          return Value{x / y};
      }
      break;
    }
    case NumberType::Int: {
      // Only a stored integer is read here; a float is not rounded but counts as 0.
      auto int_of = [](const Value& v) {
        const auto* i = std::get_if<std::int64_t>(&v.data);
        return i ? *i : std::int64_t{0};
      };
      // Wrapping arithmetic goes through unsigned numbers.
      std::uint64_t x = std::uint64_t(int_of(*a)), y = std::uint64_t(int_of(*b));
      switch (k.op) {
        // Signed overflow is undefined in C++, whereas unsigned arithmetic wraps: the largest
        // integer plus 1 gives the smallest.
        case MathOp::Add: return Value{std::int64_t(x + y)};
        case MathOp::Subtract: return Value{std::int64_t(x - y)};
        case MathOp::Multiply: return Value{std::int64_t(x * y)};
        case MathOp::Divide: {
          std::int64_t p = std::int64_t(x), q = std::int64_t(y);
          // The smallest integer divided by -1 does not fit in 64 bits and is undefined in C++, so
          // it is refused together with zero.
          if (q == 0 || (p == std::numeric_limits<std::int64_t>::min() && q == -1)) return fail("divided by zero");
          return Value{p / q};
        }
      }
      break;
    }
  }
  return Value{0.0};
}

// Converts to an integer without leaving its range, because casting a double that does not fit is
// undefined. NaN is tested first, as both comparisons would be false for it. The upper literal
// rounds to 2^63 as a double, so >= also catches that value, the first one too large.
std::int64_t saturate(double x) {
  if (std::isnan(x)) return 0;
  if (x >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (x <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(x);
}

Outcome convert(Frame& f, std::size_t inst, std::uint32_t ni, const kind::Convert& k, int depth) {
  auto v = eval_input(f, inst, ni, 0, depth);
  if (!v) return v;
  double x = as_f64(*v);
  switch (k.conversion) {
    case Conversion::IntToFloat: return Value{x};
    // std::round takes halves away from zero: 2.5 becomes 3 and -2.5 becomes -3.
    case Conversion::FloatToInt: return Value{saturate(std::round(x))};
    // Two decimals are always written: 3.14159 becomes "3.14" and 2 becomes "2.00".
    case Conversion::FloatToText: return Value{fmt::format("{:.2f}", x)};
    case Conversion::IntToText: return Value{fmt::format("{}", saturate(std::trunc(x)))};
  }
  return Value{x};
}

Outcome dataset_row(Frame& f, std::size_t inst, std::uint32_t ni, const kind::DatasetRow& k,
                    std::string_view field, int depth) {
  const auto* d = gamedata::find_dataset(f.data, k.dataset);
  if (!d) return fail("its dataset was deleted");
  const CompiledNode& cn = f.rt.instances[inst].compiled->nodes[ni];
  std::string row;
  // A wire takes precedence over the row picked on the node. If the wire delivers no row, that is
  // an error and the picked row is not used instead.
  if (cn.inputs[0].link >= 0) {
    auto v = eval_input(f, inst, ni, 0, depth);
    if (!v) return v;
    const auto* r = std::get_if<RowRef>(&v->data);
    if (!r || !r->row) return fail("its Row input has no row");
    row = *r->row;
  } else {
    if (!k.row) return fail("pick a row");
    row = *k.row;
  }
  // With the field checked first, a missing value below can be reported as a missing row.
  if (!gamedata::find_field(*d, field)) return fail("that field was deleted");
  auto value = gamedata::row_field_value(*d, row, field);
  if (!value) return fail(fmt::format("row not found in {}", d->name));
  return std::move(*value);
}

Outcome script_field(Frame& f, std::size_t inst, std::uint32_t ni, const kind::GetScriptField& k, int depth) {
  auto target = target_of(f, inst, ni, depth);
  if (!target) return fail(std::move(target.error()));
  std::vector<script::ScriptFieldInfo> fields;
  {
    // The runtime handle lives only within this block; the list of fields is declared outside
    // because it is still needed afterwards.
    auto rt = f.world.get_resource<script::ScriptRuntime>();
    if (!rt) return fail("scripts are off");
    fields = script::script_instance_fields(*rt, *target);
  }
  // Points into the local list above, so it must not leave this function.
  const script::ScriptFieldInfo* field = nullptr;
  for (const auto& fi : fields)
    if (fi.name == k.field) {
      field = &fi;
      break;
    }
  if (!field)
    return fail(fmt::format("\"{}\" has no running script with a PUBLIC or EDIT field `{}`",
                            object_label(f.world, *target), k.field));
  if (!field->edit_value) return fail(fmt::format("`{}` isn't a value graphs can read", k.field));
  Value v = std::visit(
      [](const auto& x) -> Value {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, gamesys::FieldVector>) return Value{Vec3{float(x[0]), float(x[1]), float(x[2])}};
        else return Value{x};
      },
      *field->edit_value);
  // The node remembers the type its output was given. If the script's field has another type by
  // now, the node fails rather than converting the value.
  if (gamedata::value_type_of(v) != k.value_type)
    return fail(fmt::format("`{}` is now {}, not {}", k.field, field->type_text, gamedata::value_type_label(k.value_type)));
  return v;
}

// The value of output `pin` of value node `ni`.
Outcome compute(Frame& f, std::size_t inst, std::uint32_t ni, std::string_view pin, int depth) {
  // These references point into the instance list and the compiled graph, and are used again after
  // nested evaluations, so neither may be replaced or resized while a value is being computed.
  const DiagramInstance& I = f.rt.instances[inst];
  const CompiledNode& cn = I.compiled->nodes[ni];
  const NodeKind& k = cn.node->kind;
  // cn.kind was derived from this same node kind in compile_graph, which is why each std::get
  // below finds its alternative. std::get would throw if the two disagreed.
  switch (cn.kind) {
    case KindId::GetSelf: return Value{EntityRef{pack_entity(I.owner)}};
    case KindId::GetPosition: {
      auto t = target_of(f, inst, ni, depth);
      if (!t) return fail(std::move(t.error()));
      // Local space reads the object's own Transform, world space its GlobalTransform; an object
      // without the component is reported at the origin.
      if (std::get<kind::GetPosition>(k).space == Space::Local) {
        auto tr = f.world.get<scene::Transform>(*t);
        return Value{tr ? tr->translation : Vec3{}};
      }
      return Value{world_position(f.world, *t)};
    }
    case KindId::GetVelocity: {
      auto t = target_of(f, inst, ni, depth);
      if (!t) return fail(std::move(t.error()));
      std::optional<Vec3> v;
      {
        auto physics = f.world.get_resource<collider::Physics>();
        if (!physics || !physics->service) return fail("physics is off in this project");
        v = (*physics)->linear_velocity(*t);
      }
      if (!v) return fail(fmt::format("\"{}\" has no Rigid Body", object_label(f.world, *t)));
      return Value{*v};
    }
    case KindId::DatasetRow: return dataset_row(f, inst, ni, std::get<kind::DatasetRow>(k), pin, depth);
    case KindId::Constant: {
      const auto* c = gamedata::find_constant(f.data, std::get<kind::Constant>(k).constant);
      if (!c) return fail("its constant was deleted");
      return c->value;
    }
    case KindId::GetVariable: {
      const std::string& name = std::get<kind::GetVariable>(k).name;
      auto v = get_variable(f.rt, inst, name);
      if (!v) return fail(fmt::format("no variable \"{}\"", name));
      return std::move(*v);
    }
    case KindId::Compare: return compare(f, inst, ni, std::get<kind::Compare>(k), depth);
    case KindId::Math: return math(f, inst, ni, std::get<kind::Math>(k), depth);
    // The second input is evaluated only if the first does not decide the result. When it is
    // skipped, its errors do not surface and its pin value is not recorded.
    case KindId::Logic: {
      LogicOp op = std::get<kind::Logic>(k).op;
      auto a = eval_input(f, inst, ni, 0, depth);
      if (!a) return a;
      bool x = as_flag(*a);
      if (op == LogicOp::Not) return Value{!x};
      if (op == LogicOp::And && !x) return Value{false};
      if (op == LogicOp::Or && x) return Value{true};
      auto b = eval_input(f, inst, ni, 1, depth);
      if (!b) return b;
      // Here And has a true first input and Or a false one, so the second input alone is the
      // result.
      return Value{as_flag(*b)};
    }
    case KindId::Convert: return convert(f, inst, ni, std::get<kind::Convert>(k), depth);
    case KindId::MakeVector3: {
      float c[3];
      for (int i = 0; i < 3; ++i) {
        auto v = eval_input(f, inst, ni, i, depth);
        if (!v) return v;
        c[i] = as_f32(*v);
      }
      return Value{Vec3{c[0], c[1], c[2]}};
    }
    case KindId::BreakVector3: {
      auto v = eval_input(f, inst, ni, 0, depth);
      if (!v) return v;
      const Vec3* p = std::get_if<Vec3>(&v->data);
      if (!p) return Value{0.0};
      // Any pin other than x and y yields z.
      return Value{double(pin == "x" ? p->x : pin == "y" ? p->y : p->z)};
    }
    case KindId::GetScriptField: return script_field(f, inst, ni, std::get<kind::GetScriptField>(k), depth);
    default: return fail(fmt::format("{} isn't a value node", cn.title));
  }
}

}  // namespace

double as_f64(const Value& v) {
  if (const auto* i = std::get_if<std::int64_t>(&v.data)) return double(*i);
  if (const auto* d = std::get_if<double>(&v.data)) return *d;
  // A bool also ends up here, so true reads as 0, not as 1.
  return 0.0;
}
float as_f32(const Value& v) { return static_cast<float>(as_f64(v)); }
Vec3 as_vec(const Value& v) {
  const auto* p = std::get_if<Vec3>(&v.data);
  return p ? *p : Vec3{};
}
bool as_flag(const Value& v) {
  const auto* b = std::get_if<bool>(&v.data);
  return b && *b;
}

ecs::Entity unpack_entity(std::uint64_t id) { return {std::uint32_t(id), std::uint32_t(id >> 32)}; }
// The index takes the low 32 bits and the generation the high ones: index 5 with generation 2
// gives 8589934597. The cast has to come before the shift, as shifting a 32-bit number by 32 is
// undefined. unpack_entity must mirror this layout.
std::uint64_t pack_entity(ecs::Entity e) { return std::uint64_t(e.index) | (std::uint64_t(e.generation) << 32); }

Vec3 world_position(const ecs::World& world, ecs::Entity e) {
  auto g = world.get<scene::GlobalTransform>(e);
  return g ? translation_of(g->matrix) : Vec3{};
}

// Returns an input's value and records it for the pins it passed through. A value node is computed
// anew for every read, by way of compute, which calls back here for its own inputs. On failure
// nothing is recorded for this input and the error travels up to the caller.
Outcome eval_input(Frame& f, std::size_t inst, std::uint32_t ni, int input, int depth) {
  const CompiledNode& cn = f.rt.instances[inst].compiled->nodes[ni];
  const InputSource& src = cn.inputs[input];
  auto record = [&](std::uint32_t slot, const Value& v) { record_pin(f.rt.instances[inst], slot, v); };
  // An unwired input has no other end, so only its own slot is recorded.
  if (src.link < 0) {
    record(cn.in_slots[input], src.fallback);
    return src.fallback;
  }
  if (src.source < 0) return fail("a wire points to a missing node");
  Value result;
  if (src.source_is_value) {
    // Depth grows by one for each value node entered. Starting from 0, the 64th node in a chain
    // still runs at depth 64, and the 65th is refused.
    int deeper = depth + 1;
    if (deeper >= max_depth) return fail("value nodes feed into each other in a loop");
    auto v = compute(f, inst, std::uint32_t(src.source), src.source_pin, deeper);
    if (!v) return v;
    result = std::move(*v);
  } else {
    const auto& stored = f.rt.instances[inst].event_values[src.source_slot];
    // Before the event has delivered anything, the reading pin's type default is used, not the
    // value stored on its node.
    result = stored ? *stored : src.type_default;
  }
  record(src.source_slot, result);
  record(cn.in_slots[input], result);
  return result;
}

Outcome eval_named(Frame& f, std::size_t inst, std::uint32_t ni, std::string_view pin, int depth) {
  const CompiledNode& cn = f.rt.instances[inst].compiled->nodes[ni];
  int i = input_index(cn, pin);
  // Flow inputs have no value to read, so they are treated like an unknown name.
  if (i < 0 || cn.pins.inputs[i].kind.exec) return fail(fmt::format("no input {}", pin));
  return eval_input(f, inst, ni, i, depth);
}

// Chooses the object a node works on: a wired Target input comes first, then an object picked on
// the node, then the instance's owner.
TargetOutcome target_of(Frame& f, std::size_t inst, std::uint32_t ni, int depth) {
  const DiagramInstance& I = f.rt.instances[inst];
  const CompiledNode& cn = I.compiled->nodes[ni];
  ecs::Entity candidate = I.owner;
  if (cn.target_input >= 0 && cn.inputs[cn.target_input].link >= 0) {
    auto v = eval_input(f, inst, ni, cn.target_input, depth);
    if (!v) return std::unexpected(std::move(v.error()));
    const auto* e = std::get_if<EntityRef>(&v->data);
    // An empty reference on the wire is an error; it does not fall back to the picked object or
    // the owner.
    if (!e || !e->id) return std::unexpected("its Target input has no object");
    candidate = unpack_entity(*e->id);
  } else if (const auto* picked = std::get_if<Picked>(&cn.node->target)) {
    auto found = find_picked(f.world, picked->path);
    if (!found) return std::unexpected(fmt::format("the picked object \"{}\" isn't in the scene", picked->path));
    candidate = *found;
  }
  // This covers all three origins, since an entity id can outlast its object.
  if (!f.world.is_alive(candidate)) return std::unexpected("its target object no longer exists");
  return candidate;
}

// Names declared with scene scope live in the runtime and are shared by its instances; all others,
// undeclared ones included, belong to the instance. A name without a value gives nullopt.
std::optional<Value> get_variable(const DiagramRuntime& rt, std::size_t inst, std::string_view name) {
  const DiagramInstance& I = rt.instances[inst];
  std::string key(name);
  auto scope = I.compiled->variable_scope.find(key);
  if (scope != I.compiled->variable_scope.end() && scope->second == VariableScope::Scene) {
    auto it = rt.scene_variables.find(key);
    if (it == rt.scene_variables.end()) return std::nullopt;
    return it->second;
  }
  auto it = I.object_variables.find(key);
  if (it == I.object_variables.end()) return std::nullopt;
  return it->second;
}

// Chooses the store by the same rule as get_variable, and the two must stay in step or a written
// value would not be read back. A name not yet present is added.
void set_variable(DiagramRuntime& rt, std::size_t inst, std::string_view name, Value value) {
  DiagramInstance& I = rt.instances[inst];
  std::string key(name);
  auto scope = I.compiled->variable_scope.find(key);
  if (scope != I.compiled->variable_scope.end() && scope->second == VariableScope::Scene)
    rt.scene_variables.insert_or_assign(std::move(key), std::move(value));
  else
    I.object_variables.insert_or_assign(std::move(key), std::move(value));
}

}  // namespace zub::diagram
