/*
 * Writes the complete set of files of a web build into a staging folder: page, logo, licence,
 * WebAssembly module, script, game data and readme. The publisher key decides the form of the game
 * data. With a key the game is sealed into game.zubseal and the script is generated with a
 * matching trust line; without one the stored script goes with a plain game.pack. The first
 * failure ends the work and leaves the files written so far in staging, so the caller has to deal
 * with that folder.
 */
#include <fstream>
#include <system_error>

#include <fmt/format.h>

#include "export_files.hpp"
#include "file_writes.hpp"
#include "zub/editor/error_context.hpp"
#include "zub/editor/export/export_game.hpp"
#include "zub/editor/export/web_play.hpp"
#include "zub/export_security/web_player_script.hpp"
#include "zub/resource/game_pack.hpp"

namespace zub::editor {
namespace fs = std::filesystem;

namespace {

// The file names used here, zub.js and zub-logo.png, must stay the same as those write_web_export
// writes, and the title element must stay exactly as its placeholder spells it.
constexpr std::string_view page = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="color-scheme" content="dark">
<title>Zub game</title>
<style>
  html, body { margin: 0; height: 100%; background: #101114; color: #e6e6ea; overflow: hidden;
               font-family: system-ui, -apple-system, "Segoe UI", sans-serif; }
  #zub-canvas { position: fixed; inset: 0; width: 100vw; height: 100vh; display: block; outline: none;
                background: #000; }
  #zub-fullscreen { position: fixed; right: 12px; bottom: 12px; z-index: 3; padding: 6px 12px;
                    border: 1px solid #3a3c44; border-radius: 6px; background: #1c1d22cc; color: #e6e6ea;
                    font-size: 13px; cursor: pointer; }
  #zub-fullscreen:hover { background: #2a2c33; }
  .zub-overlay { position: fixed; inset: 0; z-index: 2; display: flex; flex-direction: column;
                 align-items: center; justify-content: center; gap: 16px; background: #101114; }
  #zub-logo { width: 96px; height: 96px; image-rendering: auto; }
  #zub-progress { width: 240px; height: 6px; border-radius: 3px; background: #26272d; overflow: hidden; }
  #zub-progress-bar { width: 0%; height: 100%; background: #6c8cff; transition: width 0.2s; }
  #zub-status { font-size: 14px; color: #a9abb5; }
  #zub-error { display: none; text-align: center; padding: 24px; }
  #zub-error h1 { font-size: 20px; margin: 0 0 8px; color: #ff8a80; }
  #zub-error p { max-width: 520px; margin: 0 auto 12px; line-height: 1.5; }
  #zub-error-help { max-width: 520px; margin: 0 auto; font-size: 13px; color: #a9abb5; white-space: pre-wrap; }
</style>
</head>
<body>
<canvas id="zub-canvas" tabindex="0"></canvas>
<button id="zub-fullscreen" type="button">Full screen</button>
<div id="zub-loading" class="zub-overlay">
  <img id="zub-logo" src="zub-logo.png" alt="Zub">
  <div id="zub-progress"><div id="zub-progress-bar"></div></div>
  <div id="zub-status">Loading…</div>
</div>
<div id="zub-error" class="zub-overlay">
  <h1 id="zub-error-title">This game can't start</h1>
  <p id="zub-error-text"></p>
  <div id="zub-error-help"></div>
</div>
<script type="module" src="zub.js"></script>
</body>
</html>
)";

// A view of the same memory, not a copy, so the bytes must outlive it.
std::string_view bytes_text(std::span<const unsigned char> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

// The page as stored, still with the placeholder title.
std::string_view stored_web_page() { return page; }

// The pack name is the same as that of the file write_web_export streams to, and the size limit is
// the one web play sets.
resource::PackInto web_game_pack_into() { return {"game.pack", 0, web_play_file_limit}; }

// The title goes in unescaped because this is plain text, unlike in the page.
std::string web_readme_text(std::string_view title) {
  return fmt::format(
      "{}: web build (made with Zub)\n"
      "\n"
      "Upload this whole folder to any web host, or zip it and upload it to itch.io as an HTML game.\n"
      "Browsers only run it from a web server (not by double-clicking index.html).\n"
      "To try it here: run `python3 -m http.server` in this folder and open http://localhost:8000/\n"
      "Needs a browser with WebGPU (recent Chrome, Edge, Firefox or Safari).\n",
      title);
}

// `key` and `pack` may both be null: no key means an unsealed build, and no plan means the pack is
// made from the project folder here.
Result<void> write_web_export(const ExportOptions& options, const fs::path& module, const fs::path& staging,
                              std::span<const fs::path> excluded, const export_security::PublisherKey* key,
                              const resource::PackPlan* pack) {
  std::string html(page);
  // If this text ever differs from the page's title element, nothing is found and the export
  // silently keeps the title "Zub game".
  const std::string_view placeholder = "<title>Zub game</title>";
  // The title lands inside HTML, so its markup characters must be escaped: a title such as "A < B"
  // has to show as text.
  const std::string titled = fmt::format("<title>{}</title>", escape_markup(options.title));
  // Continues behind the inserted element, so a title that repeats the placeholder's words is not
  // searched again.
  for (std::size_t at = html.find(placeholder); at != std::string::npos; at = html.find(placeholder, at + titled.size()))
    html.replace(at, placeholder.size(), titled);
  if (auto w = write_bytes(staging / "index.html", html); !w) return w;
  if (auto w = write_bytes(staging / "zub-logo.png", bytes_text(export_files::logo_png())); !w) return w;
  if (auto w = write_bytes(staging / "ZUB-LICENSE.txt", licence_text()); !w) return w;
  std::error_code ec;
  // The copy gets this fixed name whatever the source module is called, and replaces a module
  // already in staging.
  fs::copy_file(module, staging / "zub_web.wasm", fs::copy_options::overwrite_existing, ec);
  if (ec) return std::unexpected(io_error(ec).context(context_line::copying(module)));
  if (key) {
    // The script's trust line is made from the public half of the key that seals the game below,
    // so script and sealed file belong together and must be written from the same key.
    auto script = export_security::web_player_script(
        export_security::trust_line(options.protection, key->public_key()));
    if (!script) return std::unexpected(script.error());
    if (auto w = write_bytes(staging / "zub.js", *script); !w) return w;
    if (auto sealed = seal_game_into(options, excluded, pack, *key, staging / "game.zubseal"); !sealed)
      return std::unexpected(sealed.error());
  } else {
    if (auto w = write_bytes(staging / "zub.js", export_security::stored_web_player_script()); !w) return w;
    // Streamed: the pack is never held whole.
    const fs::path file = staging / "game.pack";
    // A failed open is not tested here: it leaves the stream in a failed state, which the sink
    // reports on its first piece and the check after the close catches otherwise.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    // Checked after each piece, so a full disk is returned to the pack writer as an error instead
    // of going unnoticed until the end.
    const resource::PackSink sink = [&](std::span<const std::uint8_t> piece) -> Result<void> {
      out.write(reinterpret_cast<const char*>(piece.data()), static_cast<std::streamsize>(piece.size()));
      if (!out) return std::unexpected(io_error(std::error_code(errno ? errno : EIO, std::generic_category())));
      return {};
    };
    // A given plan is streamed as it is; `excluded` and the pack limits from web_game_pack_into
    // apply only when the project folder is packed directly.
    auto written = pack ? resource::stream_planned_game_pack(*pack, sink)
                        : resource::stream_game_pack(options.project_folder, excluded, sink, web_game_pack_into());
    if (!written) return std::unexpected(written.error());
    // The last buffered bytes reach the file here, so the pack counts as written only if the
    // stream is still good after closing.
    out.close();
    if (!out) return std::unexpected(io_error(std::error_code(errno ? errno : EIO, std::generic_category()))
                                         .context(context_line::writing(file)));
  }
  return write_bytes(staging / "README.txt", web_readme_text(options.title));
}

}  // namespace zub::editor
