#pragma once
// Script services for code that does not run scripts itself: the editor, the
// diagram runtime and the interface runtime.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zub/script/runtime.hpp"
#include "zub/x/ast.hpp"

namespace zub::script {

struct ScriptFieldInfo {
  std::string name;
  std::string type_text;
  std::string value_text;
  std::optional<EditValue> edit_value;
  x::FieldMarker marker = x::FieldMarker::None;
};

struct ScriptInfo {
  std::vector<ScriptFieldInfo> fields;
  std::optional<std::string> error;  // set exactly when unreadable or unparsable
};

// The value converted to the declared type, or none when it does not fit.
std::optional<XValue> edit_value_to_x_value(const x::TypeSpec& type, const EditValue& value);
std::optional<EditValue> edit_value_from_x(const XValue& value);

std::optional<x::XError> check_script_source(std::string_view path, std::string_view source);
ScriptInfo describe_script(const resource::Resources& resources, std::string_view path);
ScriptInfo script_info_cached(ScriptRuntime& runtime, const resource::Resources& resources, std::string_view path);
std::vector<ScriptFieldInfo> script_instance_fields(const ScriptRuntime& runtime, Entity entity);
bool set_script_edit_field(ScriptRuntime& runtime, Entity entity, std::string_view field, const EditValue& value);
void run_script_function_once(World& world, Entity entity, std::string_view path, std::string_view function);

}  // namespace zub::script
