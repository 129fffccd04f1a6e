#pragma once
// Playing an export from the editor: a desktop export is started as a program, a web
// export is served on 127.0.0.1 by a small file server, one per export folder for
// the rest of the editor's run.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "zub/core/error.hpp"
#include "zub/editor/export_job.hpp"
#include "zub/resource/size_limit.hpp"

namespace zub::editor {

inline constexpr std::string_view web_not_found_response =
    "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

// The largest file web play serves: a web export's files are held to it.
inline constexpr std::uint64_t web_play_max_file_bytes = std::uint64_t{1} << 31;
inline constexpr resource::SizeLimit web_play_file_limit{web_play_max_file_bytes, "of one file that web play serves"};

// Limits that keep one client from growing memory or holding the server.
struct WebPlayLimits {
  std::size_t max_line_bytes = 8192;
  std::size_t max_headers = 100;
  int read_timeout_ms = 10000;
  int write_timeout_ms = 10000;
  // Responses sent at once; a connection takes a slot only once its head is whole.
  std::size_t max_connections = 32;
  // Connections whose head is still coming; past that the oldest is closed.
  std::size_t max_waiting_heads = 256;
  // Whole heads and paused responses waiting for a slot; past that the oldest is closed.
  std::size_t max_queued = 64;
  // While others wait, a response gives up its slot after this long and waits again, a
  // new request before it: responses that take long (a large file, a reader just above
  // the pace) share the slots, and a page that takes a moment is answered at once.
  int slot_share_ms = 100;
  // Each response has a deadline by its size: the grace time plus its size at this pace,
  // counted in the time it holds a slot. It must keep on course for it (by each moment the
  // bytes sent at this pace cover the time used less the grace), so a client that reads
  // more slowly is cut off early: the server is on the loopback, where a browser reads
  // far faster.
  std::uint64_t min_send_bytes_per_second = std::uint64_t{1} << 20;
  int send_grace_ms = 2000;
};

// The file below `folder` a request target names, or none when it must get the 404.
std::optional<std::string> web_request_file(std::string_view target);
std::string_view web_content_type(std::string_view file);

// Whether the bytes received hold a whole request head: a request line, then header
// lines up to an empty one. Only a whole head takes one of the server's slots.
bool web_head_is_whole(std::string_view received);

// Answers one request on a connected socket and closes it, with the same limits as
// the server's connections (its only slot is its own).
Result<void> serve_web_build(int socket, const std::filesystem::path& folder, const WebPlayLimits& limits = {});

// One server: its accept loop and all its connections on the calling thread; never
// returns while the listener is open.
void serve_web_play(int listener, std::filesystem::path folder, WebPlayLimits limits = {});

// The address of the folder's server ("http://127.0.0.1:<port>/"), started on first use.
Result<std::string> web_play_address(const std::filesystem::path& folder);

// Opens an http or https address with xdg-open; anything else is refused.
Result<void> open_url(std::string_view url);

// Shows a folder in the system's file browser (xdg-open); the error says so when
// xdg-open cannot be started.
Result<void> open_in_explorer(const std::filesystem::path& path);

// "▶ Run game" / "▶ Play in browser" of the export result. A web export whose browser
// cannot be started fails naming the address its server answers on.
Result<void> play_export(const std::filesystem::path& folder, const HookEntry& target);

}  // namespace zub::editor
