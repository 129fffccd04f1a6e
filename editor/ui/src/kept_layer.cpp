/*
 * Keeps a built draw list from frame to frame and puts it among a window's commands at the right
 * depth. KeptLayer::draw rebuilds the list when its key changes and leaves a marker callback in
 * the window's list. After ImGui has finished the frame, the splice cuts each marked list at its
 * markers and orders the pieces and kept lists as they must paint. A marker holds a plain pointer
 * to its layer, so the layer must stay alive and in place until the splice, and its list until the
 * draw data has been used.
 */
#include "zub/editor/ui/kept_layer.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <memory>
#include <vector>

#include "per_context.hpp"

namespace zub::editor::ui {
namespace {

// The marker left in a window's list where a layer goes; the splice takes it out
// before anything paints, so it never runs.
void kept_layer_marker(const ImDrawList*, const ImDrawCmd*) {}

// Shared by all layers and contexts, so each build gets a number of its own, starting at 1.
std::atomic<std::uint64_t> last_stamp{0};

// One context's lists made by the splice, reused frame after frame; the draw data
// points into them until the next splice.
struct Spliced {
  ImGuiContext* context = nullptr;
  // Held by pointer, because `order` already points at earlier tails when this vector grows.
  std::vector<std::unique_ptr<ImDrawList>> tails;
  std::size_t tails_used = 0;
  ImVector<ImDrawList*> order;
  std::vector<std::pair<const ImDrawList*, std::uint64_t>> stamps;
};

Spliced& spliced_for(ImGuiContext* context) { return per_context<Spliced>(context); }

bool is_marker(const ImDrawCmd& cmd) { return cmd.UserCallback == &kept_layer_marker; }

// The vertices the commands [from, to) of a list use, as [lo, hi); lo > hi when none.
std::pair<unsigned, unsigned> vertex_range(const ImDrawList& list, int from, int to) {
  // Starts inside out, so the first index sets both ends. Indices count from the command's
  // VtxOffset: offset 100 with index 3 is vertex 103 and gives [103, 104).
  unsigned lo = UINT_MAX, hi = 0;
  for (int c = from; c < to; ++c) {
    const ImDrawCmd& cmd = list.CmdBuffer[c];
    for (unsigned i = 0; i < cmd.ElemCount; ++i) {
      const unsigned v = cmd.VtxOffset + list.IdxBuffer[static_cast<int>(cmd.IdxOffset + i)];
      lo = std::min(lo, v);
      hi = std::max(hi, v + 1);
    }
  }
  return {lo, hi};
}

// Commands [from, to) of a list, with the vertices and indices they use, into `out`.
void copy_commands(const ImDrawList& list, int from, int to, ImDrawList& out) {
  out.CmdBuffer.resize(0);
  out.VtxBuffer.resize(0);
  out.IdxBuffer.resize(0);
  const auto [lo, hi] = vertex_range(list, from, to);
  if (lo < hi) {
    out.VtxBuffer.resize(static_cast<int>(hi - lo));
    std::memcpy(out.VtxBuffer.Data, list.VtxBuffer.Data + lo, sizeof(ImDrawVert) * (hi - lo));
  }
  for (int c = from; c < to; ++c) {
    const ImDrawCmd& cmd = list.CmdBuffer[c];
    // A callback has no elements but must still run in its place, so only commands without either
    // are left out.
    if (cmd.ElemCount == 0 && !cmd.UserCallback) continue;
    ImDrawCmd copy = cmd;
    // Indices only get smaller, so they still fit.
    const unsigned shift = cmd.VtxOffset >= lo ? 0 : lo - cmd.VtxOffset;
    // With lo = 100, a command at offset 0 stays at 0 and its index 103 becomes 3, while a command
    // at offset 300 moves to 200 and keeps its indices.
    copy.VtxOffset = cmd.VtxOffset >= lo ? cmd.VtxOffset - lo : 0;
    copy.IdxOffset = static_cast<unsigned>(out.IdxBuffer.Size);
    for (unsigned i = 0; i < cmd.ElemCount; ++i)
      out.IdxBuffer.push_back(static_cast<ImDrawIdx>(list.IdxBuffer[static_cast<int>(cmd.IdxOffset + i)] - shift));
    out.CmdBuffer.push_back(copy);
  }
}

ImDrawList& next_tail(Spliced& s) {
  if (s.tails_used == s.tails.size()) s.tails.push_back(std::make_unique<ImDrawList>(ImGui::GetDrawListSharedData()));
  return *s.tails[s.tails_used++];
}

void splice_kept_layers(ImDrawData& data) {
  Spliced& s = spliced_for(ImGui::GetCurrentContext());
  // Cleared before the early return, so a frame without layers does not answer with the stamps of
  // an earlier one.
  s.stamps.clear();
  s.tails_used = 0;
  bool any = false;
  for (int n = 0; n < data.CmdListsCount && !any; ++n)
    for (const ImDrawCmd& cmd : data.CmdLists[n]->CmdBuffer) any = any || is_marker(cmd);
  if (!any) return;
  s.order.resize(0);
  for (int n = 0; n < data.CmdListsCount; ++n) {
    ImDrawList& list = *data.CmdLists[n];
    s.order.push_back(&list);
    int first_marker = -1;
    for (int c = 0; c < list.CmdBuffer.Size; ++c) {
      const ImDrawCmd& cmd = list.CmdBuffer[c];
      if (!is_marker(cmd)) continue;
      if (first_marker < 0) first_marker = c;
      const auto& layer = *static_cast<const KeptLayer*>(cmd.UserCallbackData);
      // A layer that drew nothing gets no place in the order, but its marker still cuts the
      // window's list.
      if (layer.list().CmdBuffer.Size > 0) {
        s.order.push_back(const_cast<ImDrawList*>(&layer.list()));
        s.stamps.push_back({&layer.list(), layer.stamp()});
      }
      int end = c + 1;
      while (end < list.CmdBuffer.Size && !is_marker(list.CmdBuffer[end])) ++end;
      // Each marker takes a tail, even when the next marker follows at once and the tail stays
      // empty.
      ImDrawList& tail = next_tail(s);
      // The pieces go on naming the window they were cut from.
      tail._OwnerName = list._OwnerName;
      copy_commands(list, c + 1, end, tail);
      if (tail.CmdBuffer.Size > 0) s.order.push_back(&tail);
    }
    if (first_marker < 0) continue;
    // What comes before the first layer stays in the window's own list.
    const auto [lo, hi] = vertex_range(list, 0, first_marker);
    int indices = 0;
    for (int c = 0; c < first_marker; ++c)
      indices = std::max(indices, static_cast<int>(list.CmdBuffer[c].IdxOffset + list.CmdBuffer[c].ElemCount));
    // Cut only now, because the tails were copied out of these same buffers. The vertices are kept
    // from 0 and not from lo, so the remaining commands need no new offsets.
    list.CmdBuffer.resize(first_marker);
    list.VtxBuffer.resize(lo < hi ? static_cast<int>(hi) : 0);
    list.IdxBuffer.resize(indices);
  }
  data.CmdLists = s.order.Data;
  data.CmdListsCount = s.order.Size;
  // Counted again for the new set of lists, since renderers size their buffers by these totals.
  data.TotalVtxCount = data.TotalIdxCount = 0;
  for (ImDrawList* list : s.order) {
    data.TotalVtxCount += list->VtxBuffer.Size;
    data.TotalIdxCount += list->IdxBuffer.Size;
  }
}

}  // namespace

KeptLayer::KeptLayer() : list_(nullptr) {}
KeptLayer::~KeptLayer() { delete list_; }

void KeptLayer::draw(ImDrawList& into, Key key, const std::function<void(ImDrawList&)>& build) {
  ImDrawListSharedData* shared = ImGui::GetDrawListSharedData();
  const ImDrawCmdHeader& at = into._CmdHeader;
  // The built vertices depend on all of this, so it joins the caller's key: another clip rectangle
  // or font size forces a rebuild. Whatever else `build` reads must already be in the key the
  // caller passes.
  key.add(shared).add(at.ClipRect).add(at.TextureId).add(into.Flags).add(into._FringeScale);
  key.add(shared->TexUvWhitePixel).add(shared->Font).add(shared->FontSize).add(shared->CurveTessellationTol);
  key.add(shared->CircleSegmentMaxError).add(shared->ClipRectFullscreen);
  if (shared->TexUvLines)
    for (int i = 0; i <= IM_DRAWLIST_TEX_LINES_WIDTH_MAX; ++i) key.add(shared->TexUvLines[i]);
  if (!key_ || *key_ != key) {
    // A draw list stays bound to the shared data it was made with, so other shared data needs a
    // new list.
    if (!list_ || list_->_Data != shared) {
      delete list_;
      list_ = new ImDrawList(shared);
    }
    ImDrawList& dl = *list_;
    dl._ResetForNewFrame();
    dl.Flags = into.Flags;
    dl._FringeScale = into._FringeScale;
    dl.PushClipRect({at.ClipRect.x, at.ClipRect.y}, {at.ClipRect.z, at.ClipRect.w});
    dl.PushTextureID(at.TextureId);
    build(dl);
    // Takes off the trailing empty command, so a build that draws nothing leaves a list the splice
    // can skip.
    dl._PopUnusedDrawCmd();
    key_ = std::move(key);
    stamp_ = ++last_stamp;
  }
  // Set on every draw and not only on a rebuild, since the owner's name is not among the values
  // added to the key.
  list_->_OwnerName = into._OwnerName;
  into.AddCallback(&kept_layer_marker, this);
}

void render_draw_data() {
  // Must come first: the draw data that the splice rearranges is put together here.
  ImGui::Render();
  splice_kept_layers(*ImGui::GetDrawData());
}

// Knows only the layers placed by the current context's last splice. An equal stamp for the same
// list means its contents were not rebuilt; a window's own list gives nullopt.
std::optional<std::uint64_t> kept_layer_stamp(const ImDrawList& list) {
  for (const auto& [kept, stamp] : spliced_for(ImGui::GetCurrentContext()).stamps)
    if (kept == &list) return stamp;
  return std::nullopt;
}

}  // namespace zub::editor::ui
