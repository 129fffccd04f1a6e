/*
 * Makes the wording of errors: paths turned into displayable text, system codes with their
 * numbers, and a UTF-8 check that says where a text goes wrong. The functions in context_line
 * build the phrases that describe a failed step. They hold no state and touch no file.
 */
#include "zub/editor/error_context.hpp"

#include "zub/editor/text_rules.hpp"

namespace zub::editor {

// Path bytes need not be valid UTF-8 on every platform. The result is for showing and may differ
// from the real name, so do not open files with it.
std::string display_path(const std::filesystem::path& path) { return utf8_lossy(path.native()); }

// On Linux, code 2 reads "No such file or directory (os error 2)".
Error io_error(const std::error_code& code) { return Error(fmt::format("{} (os error {})", code.message(), code.value())); }

// Checks without copying: on success the same view comes back, so the caller's bytes must outlive
// it. Empty input passes. Indexes in the messages are byte offsets, not character counts.
Result<std::string_view> decode_utf8_text(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    Utf8Char c = decode_utf8(bytes, at);
    if (c.code < 0) {
      // A valid start cut off by the end of the text, rather than a wrong byte.
      auto lead = static_cast<unsigned char>(bytes[at]);
      // Bytes C2 to F4 can begin a multi-byte character. A text ending in a lone E2 is therefore
      // incomplete, while one ending in FF is invalid, although both reach the end.
      if (at + c.size >= bytes.size() && lead >= 0xC2 && lead <= 0xF4)
        return fail("incomplete UTF-8 byte sequence from index {}", at);
      return fail("invalid UTF-8 sequence of {} bytes from index {}", c.size, at);
    }
    // Steps over the whole character, so the next decode starts on a lead byte.
    at += c.size;
  }
  return bytes;
}

namespace context_line {
// Names given as string_view go in as they are; in this namespace only filesystem paths pass
// through display_path.
std::string deleting(std::string_view name) { return fmt::format("deleting {}", name); }
std::string renaming(std::string_view name) { return fmt::format("renaming {}", name); }
std::string reading(const std::filesystem::path& path) { return fmt::format("reading {}", display_path(path)); }
std::string not_a_text_file(std::string_view name) { return fmt::format("{} isn't a text file", name); }
std::string not_a_scene(std::string_view name) { return fmt::format("{} isn't a Zub scene", name); }
std::string not_a_diagram(std::string_view name) { return fmt::format("{} isn't a Zub diagram", name); }
std::string not_an_interface(std::string_view name) { return fmt::format("{} isn't a Zub interface", name); }
std::string model_import_worker_stopped() { return "the model import worker stopped"; }
std::string opening(const std::filesystem::path& path) { return fmt::format("opening {}", display_path(path)); }
std::string creating(const std::filesystem::path& path) { return fmt::format("creating {}", display_path(path)); }
std::string saving(const std::filesystem::path& path) { return fmt::format("saving {}", display_path(path)); }
std::string creating_model_conversion_folder() { return "creating temporary model conversion directory"; }
std::string starting_blender(std::string_view executable) { return fmt::format("starting Blender at {}", executable); }
std::string loading_fab_model(std::string_view model) { return fmt::format("loading Fab model {}", model); }
std::string writing(const std::filesystem::path& path) { return fmt::format("writing {}", display_path(path)); }
std::string copying(const std::filesystem::path& path) { return fmt::format("copying {}", display_path(path)); }
std::string running_build_tool(std::string_view tool, std::string_view target) {
  return fmt::format("running {} to build {}", tool, target);
}
std::string reading_hook_directory(std::string_view platform) {
  return fmt::format("reading the {} hook directory", platform);
}
std::string reading_hook_executable(std::string_view platform) {
  return fmt::format("reading the {} Hook executable", platform);
}
// The exporter's path is shown in brackets, as the platform name alone does not tell which program
// was tried.
std::string starting_hook(std::string_view platform, const std::filesystem::path& exporter) {
  return fmt::format("starting the {} hook ({})", platform, display_path(exporter));
}
std::string replacing(const std::filesystem::path& path) { return fmt::format("replacing {}", display_path(path)); }
std::string removing(const std::filesystem::path& path) { return fmt::format("removing {}", display_path(path)); }
std::string starting(const std::filesystem::path& path) { return fmt::format("starting {}", display_path(path)); }
std::string starting_mcp_configuration(std::string_view tool) {
  return fmt::format("starting {} MCP configuration", tool);
}
std::string parsing(const std::filesystem::path& path) { return fmt::format("parsing {}", display_path(path)); }
std::string loading_native_torvel_library() { return "loading native Torvel library"; }
std::string torvel_entry_point_missing() { return "Torvel editor entry point is missing"; }
}  // namespace context_line

}  // namespace zub::editor
