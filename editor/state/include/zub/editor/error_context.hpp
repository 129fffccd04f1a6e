#pragma once
// The context lines that the editor's file, process, import and export operations
// put in front of a failing step's cause, one function per line so that every
// caller words it alike. Format them only on failure:
//
//   auto bytes = read_file(path).with_context([&] { return context_line::reading(path); });
//
// Paths are shown in display form (bytes that are not UTF-8 become U+FFFD; the
// operation itself keeps using the exact path); names are inserted unchanged.

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "zub/core/error.hpp"

namespace zub::editor {

std::string display_path(const std::filesystem::path& path);

// An operating-system failure as the platform words it, with its code: "… (os error 2)".
Error io_error(const std::error_code& code);
// The bytes as UTF-8 text, or a decoding error naming the first bad byte.
Result<std::string_view> decode_utf8_text(std::string_view bytes);

namespace context_line {
// Project files and import
std::string deleting(std::string_view name);
std::string renaming(std::string_view name);
std::string reading(const std::filesystem::path& path);
std::string not_a_text_file(std::string_view name);
std::string not_a_scene(std::string_view name);
std::string not_a_diagram(std::string_view name);
std::string not_an_interface(std::string_view name);
std::string model_import_worker_stopped();
// Model import
std::string opening(const std::filesystem::path& path);
std::string creating(const std::filesystem::path& path);
std::string saving(const std::filesystem::path& path);
std::string creating_model_conversion_folder();
std::string starting_blender(std::string_view executable);
// Previews
std::string loading_fab_model(std::string_view model);
// Export
std::string writing(const std::filesystem::path& path);
std::string copying(const std::filesystem::path& path);
// "running cmake to build zub-player"
std::string running_build_tool(std::string_view tool, std::string_view target);
std::string reading_hook_directory(std::string_view platform);
std::string reading_hook_executable(std::string_view platform);
std::string starting_hook(std::string_view platform, const std::filesystem::path& exporter);
std::string replacing(const std::filesystem::path& path);
std::string removing(const std::filesystem::path& path);
// MCP automation server
std::string starting(const std::filesystem::path& path);
std::string starting_mcp_configuration(std::string_view tool);
std::string parsing(const std::filesystem::path& path);
// Native Torvel host
std::string loading_native_torvel_library();
std::string torvel_entry_point_missing();
}  // namespace context_line

}  // namespace zub::editor
