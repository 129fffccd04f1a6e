#pragma once
// The save store behind the host module `Save`: key/value data kept in the World
// and mirrored whole in one JSON file per project and user.

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "zub/ecs/world.hpp"
#include "zub/json/value.hpp"
#include "zub/x/value.hpp"

namespace zub::script::save {

struct SaveData {
  static constexpr std::string_view type_name = "zub_script::save::SaveData";
  std::optional<std::filesystem::path> path;
  json::Object entries;  // key byte order
  bool loaded = false;
  // Set when an existing file could not be read and could not be moved aside
  // either: writing would destroy it, so every write fails with this text.
  std::optional<std::string> write_blocked;
};

// `meter`: the calling script's steps, which a value saved counts against.
std::expected<x::XValue, std::string> save_member_call(ecs::World& world, std::string_view member,
                                                       std::span<x::XValue> args, x::StepMeter meter);
std::expected<void, std::string> write_save_file(const SaveData& data);

// Where the save file of this World lives: ZUB_SAVE_FILE, else
// <settings folder>/saves/<sanitised project folder name>.json.
std::optional<std::filesystem::path> save_file_location(const ecs::World& world);
// Reads the file into `data` (once per World); a damaged file is moved aside.
void load_save_data(ecs::World& world, SaveData& data);

std::expected<json::Value, std::string> x_value_to_json(const x::XValue& v, x::StepMeter meter);
// Each list and object item made counts against `meter`; unmetered, it cannot fail.
std::expected<x::XValue, std::string> json_to_x_value(const json::Value& v, x::StepMeter meter);
x::XValue json_to_x_value(const json::Value& v);
// Letters and digits (Unicode) and '-' kept, every other character '_'.
std::string sanitize_file_name(std::string_view text);

}  // namespace zub::script::save
