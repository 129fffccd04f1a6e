/*
 * Builds the viewport's scene view by laying the user's display toggles and the theme over the
 * base editor view.
 */
#include "zub/editor/shell/editor_camera.hpp"

#include "zub/editor/ui/theme.hpp"
#include "zub/render/frame.hpp"

namespace zub::editor {

render::SceneView editor_viewport_scene_view(const EditorState& s, float aspect) {
  render::SceneView view = editor_scene_view(s, aspect);
  view.post = false;
  if (!s.show_grid) view.grid_mode = 2;
  view.show_backdrop = true;
  view.lighting = s.show_lighting;
  view.wireframe = s.show_wireframe;
  // Has to come after the backdrop is switched on above, since the light theme turns it off again.
  if (ui::light_theme()) {
    view.clear_color = light_theme_clear_colour(s.world());
    view.show_backdrop = false;
  }
  return view;
}

}  // namespace zub::editor
