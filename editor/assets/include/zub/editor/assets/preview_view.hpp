#pragma once
// The Preview view: the opened asset's content drawn by kind (spinner, fitted image,
// model orbit view, waveform with Play, video with Play/Stop, text with the script
// editor, hex rows, error), polled from its preview thread without waiting.
//
//   if (ui.open_tab) asset_preview_tab(*ui.open_tab, state);   // every frame

#include <functional>
#include <optional>

#include "zub/editor/state.hpp"
#include "zub/preview/content.hpp"
#include "zub/preview/video.hpp"

namespace zub::editor::assets {

using preview::AssetPreview;
using preview::PreviewTexture;

// Puts an RGBA image into the window's painter. The shell installs one at start; where
// none is installed (headless tests without one) images stay unshown.
using PreviewTextureUpload = std::function<std::optional<PreviewTexture>(const resource::ResourceImage&)>;
void set_preview_texture_upload(PreviewTextureUpload upload);

void asset_preview_tab(AssetPreview& preview, EditorState& state);

// Starts editing of a .x script: its whole file opens as the state's script tab,
// which the preview then shows and types into. Ending closes that tab; with typed
// changes only when `discard` (Cancel), else it is refused with a status.
void set_text_editing(AssetPreview& preview, EditorState& state, bool on, bool discard = false);
// Saves the edited script tab (the whole text, checked against the file as read); a
// failure is reported and keeps the typing (false).
bool save_text_tab(AssetPreview& preview, EditorState& state);

void upload_preview_texture(std::optional<PreviewTexture>& slot, const resource::ResourceImage& image);
void draw_fitted_image(const PreviewTexture& texture);

// The newest decoded frame; older ones waiting in the channel are dropped.
// `reader_done`, when given, tells whether the frame reader has ended and left nothing.
std::optional<preview::VideoFrame> latest_video_frame(preview::VideoContent& video, bool* reader_done = nullptr);

// The video's Play/Stop row and the sound's, with the length in seconds.
void video_play_button(preview::VideoContent& video, EditorState& state,
                       const preview::VideoStartOptions& options = {});
void sound_play_button(bool playing, EditorState& state, std::string_view path, float duration);

// For tests: options every Play of a video uses.
void set_video_start_options(preview::VideoStartOptions options);

}  // namespace zub::editor::assets
