// Window surface and swapchain: two frame slots, rebuilt lazily when stale.
#define VK_USE_PLATFORM_XLIB_KHR
#define VK_USE_PLATFORM_XCB_KHR
#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include "zub/graphics/swapchain.hpp"
#undef None
#undef Bool

#include <algorithm>
#include <limits>

#include "zub/core/log.hpp"

namespace zub::graphics {

namespace {

auto logger() { return zub::log::get("zub_graphics::swapchain"); }

// Asks for the count, then the list, and starts over when the driver answers VK_INCOMPLETE, which
// means the list grew between the two calls. An empty list is returned as success, so the caller
// has to test for it.
Result<std::vector<VkSurfaceFormatKHR>> surface_formats(const Gfx& gfx, VkSurfaceKHR surface) {
  std::vector<VkSurfaceFormatKHR> formats;
  VkResult r;
  do {
    uint32_t count = 0;
    r = vkGetPhysicalDeviceSurfaceFormatsKHR(gfx.physical_device, surface, &count, nullptr);
    if (r != VK_SUCCESS) return std::unexpected(vk_error(r));
    formats.resize(count);
    r = vkGetPhysicalDeviceSurfaceFormatsKHR(gfx.physical_device, surface, &count, formats.data());
    // The second call writes back how many entries it filled, so a list that shrank in between
    // loses its unused tail here.
    formats.resize(count);
  } while (r == VK_INCOMPLETE);
  if (r != VK_SUCCESS) return std::unexpected(vk_error(r));
  return formats;
}

}  // namespace

// Prefers an 8-bit sRGB format in the non-linear sRGB colour space, in either channel order:
// whichever the surface lists first wins, not BGRA over RGBA. Without such a pair the surface's
// first format is taken as it is, so callers can't assume sRGB encoding. Gives nullopt only for an
// empty list.
std::optional<VkSurfaceFormatKHR> choose_surface_format(std::span<const VkSurfaceFormatKHR> formats) {
  if (formats.empty()) return std::nullopt;
  for (const auto& f : formats)
    if ((f.format == VK_FORMAT_B8G8R8A8_SRGB || f.format == VK_FORMAT_R8G8B8A8_SRGB) &&
        f.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR)
      return f;
  return formats.front();
}

// With vsync off, mailbox is tried before immediate, since it replaces the queued image without
// tearing. FIFO is the fallback because Vulkan requires every presentable surface to offer it,
// which also makes it the answer for an empty list.
VkPresentModeKHR choose_present_mode(bool vsync, std::span<const VkPresentModeKHR> modes) {
  if (vsync || modes.empty()) return VK_PRESENT_MODE_FIFO_KHR;
  for (VkPresentModeKHR wanted : {VK_PRESENT_MODE_MAILBOX_KHR, VK_PRESENT_MODE_IMMEDIATE_KHR})
    if (std::find(modes.begin(), modes.end(), wanted) != modes.end()) return wanted;
  return VK_PRESENT_MODE_FIFO_KHR;
}

// Walks a preference list and takes the first mode the surface supports. With transparent set and
// only OPAQUE and INHERIT supported, the result is INHERIT, because plain opaque comes last in
// that list. The opaque list runs the other way, keeping the blending modes for last.
VkCompositeAlphaFlagBitsKHR choose_composite_alpha(bool transparent, VkCompositeAlphaFlagsKHR supported) {
  const VkCompositeAlphaFlagBitsKHR see_through[] = {
      VK_COMPOSITE_ALPHA_PRE_MULTIPLIED_BIT_KHR, VK_COMPOSITE_ALPHA_POST_MULTIPLIED_BIT_KHR,
      VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR, VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR};
  const VkCompositeAlphaFlagBitsKHR opaque[] = {
      VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR, VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR,
      VK_COMPOSITE_ALPHA_PRE_MULTIPLIED_BIT_KHR, VK_COMPOSITE_ALPHA_POST_MULTIPLIED_BIT_KHR};
  for (VkCompositeAlphaFlagBitsKHR bit : transparent ? see_through : opaque)
    if (supported & bit) return bit;
  return VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
}

// One image above the minimum, so that acquiring is less likely to wait on the presentation
// engine. A maxImageCount of 0 means no upper limit and must not enter the min: a minimum of 2
// gives 3 with a maximum of 0 or 8, but 2 with a maximum of 2.
uint32_t choose_image_count(const VkSurfaceCapabilitiesKHR& caps) {
  uint32_t count = caps.minImageCount + 1;
  if (caps.maxImageCount != 0) count = std::min(count, caps.maxImageCount);
  return count;
}

// A current width of 0xFFFFFFFF is Vulkan's sign that the swapchain decides the window's size;
// only then does the requested size count. Otherwise the surface's own extent wins, even when it
// is zero. With limits of 1 to 4096, a requested width of 5000 becomes 4096 and 0 becomes 1.
Extent choose_extent(const VkSurfaceCapabilitiesKHR& caps, uint32_t width, uint32_t height) {
  if (caps.currentExtent.width != std::numeric_limits<uint32_t>::max())
    return {caps.currentExtent.width, caps.currentExtent.height};
  // A surface whose minimum exceeds its maximum gets its maximum.
  auto clamp = [](uint32_t v, uint32_t lo, uint32_t hi) { return std::min(std::max(v, lo), hi); };
  return {clamp(width, caps.minImageExtent.width, caps.maxImageExtent.width),
          clamp(height, caps.minImageExtent.height, caps.maxImageExtent.height)};
}

// On success the caller owns the surface. One the queue family can't present to is destroyed here
// before the error is returned.
Result<VkSurfaceKHR> create_surface(const Gfx& gfx, const WindowHandle& window) {
  if (!gfx.surface_functions) return fail("Gfx was created without a display");
  VkSurfaceKHR surface = VK_NULL_HANDLE;
  // This starting value is what a window kind without a case below returns as its error.
  VkResult r = VK_ERROR_EXTENSION_NOT_PRESENT;
  switch (window.kind) {
    case DisplayKind::Xlib: {
      VkXlibSurfaceCreateInfoKHR info{VK_STRUCTURE_TYPE_XLIB_SURFACE_CREATE_INFO_KHR};
      info.dpy = static_cast<Display*>(window.display);
      info.window = static_cast<::Window>(window.window);
      r = vkCreateXlibSurfaceKHR(gfx.instance, &info, nullptr, &surface);
      break;
    }
    case DisplayKind::Xcb: {
      VkXcbSurfaceCreateInfoKHR info{VK_STRUCTURE_TYPE_XCB_SURFACE_CREATE_INFO_KHR};
      info.connection = static_cast<xcb_connection_t*>(window.display);
      info.window = static_cast<xcb_window_t>(window.window);
      r = vkCreateXcbSurfaceKHR(gfx.instance, &info, nullptr, &surface);
      break;
    }
    default: break;  // this build has no surface function for the other window systems
  }
  if (r != VK_SUCCESS) return std::unexpected(vk_error(r));
  VkBool32 supported = VK_FALSE;
  r = vkGetPhysicalDeviceSurfaceSupportKHR(gfx.physical_device, gfx.queue_family, surface, &supported);
  if (r != VK_SUCCESS || !supported) {
    vkDestroySurfaceKHR(gfx.instance, surface, nullptr);
    if (r != VK_SUCCESS) return std::unexpected(vk_error(r));
    return fail("the selected GPU queue cannot present to this window");
  }
  return surface;
}

// Makes the parts that outlive a rebuild (command pool, two command buffers, fences,
// image-available semaphores) and then the first swapchain through create_swapchain. On success
// the result holds the surface, and destroy_swapchain will destroy it; on failure the surface
// stays with the caller.
Result<Swapchain> new_swapchain(const Gfx& gfx, VkSurfaceKHR surface, uint32_t width, uint32_t height, bool vsync,
                                bool transparent) {
  if (!gfx.surface_functions) return fail("Gfx has no surface support");
  auto formats = surface_formats(gfx, surface);
  if (!formats) return std::unexpected(formats.error());
  auto chosen = choose_surface_format(*formats);
  if (!chosen) return fail("surface reports no formats");

  Swapchain sc;
  VkCommandPoolCreateInfo pci{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
  // acquire_frame resets each slot's command buffer by itself, which Vulkan allows only for a pool
  // made with this flag.
  pci.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
  pci.queueFamilyIndex = gfx.queue_family;
  if (VkResult r = vkCreateCommandPool(gfx.device, &pci, nullptr, &sc.command_pool); r != VK_SUCCESS)
    return std::unexpected(vk_error(r));
  // From here on a failure releases what was made, but never the caller's surface.
  auto release = [&](VkResult r) -> Result<Swapchain> {
    sc.surface = VK_NULL_HANDLE;
    destroy_swapchain(sc, gfx);
    return std::unexpected(vk_error(r));
  };
  VkCommandBuffer buffers[2];
  VkCommandBufferAllocateInfo ai{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
  ai.commandPool = sc.command_pool;
  ai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
  ai.commandBufferCount = 2;
  if (VkResult r = vkAllocateCommandBuffers(gfx.device, &ai, buffers); r != VK_SUCCESS) return release(r);
  for (int i = 0; i < 2; ++i) {
    FrameSlot& slot = sc.frames[i];
    slot.command_buffer = buffers[i];
    VkFenceCreateInfo fi{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
    // Fences start signalled so that the first acquire of each slot, with no earlier submit behind
    // it, doesn't wait for ever.
    fi.flags = VK_FENCE_CREATE_SIGNALED_BIT;
    if (VkResult r = vkCreateFence(gfx.device, &fi, nullptr, &slot.fence); r != VK_SUCCESS) return release(r);
    VkSemaphoreCreateInfo si{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
    if (VkResult r = vkCreateSemaphore(gfx.device, &si, nullptr, &slot.image_available); r != VK_SUCCESS)
      return release(r);
  }
  sc.surface = surface;
  sc.extent = {width, height};
  // The requested size is kept apart from extent, which each rebuild overwrites with the size
  // really used.
  sc.requested_width = width;
  sc.requested_height = height;
  sc.format = chosen->format;
  sc.vsync = vsync;
  sc.transparent = transparent;
  sc.stale = true;
  if (auto made = create_swapchain(sc, gfx, chosen->colorSpace); !made) {
    // Clearing the surface first keeps destroy_swapchain from destroying what the caller still
    // owns.
    sc.surface = VK_NULL_HANDLE;
    destroy_swapchain(sc, gfx);
    return std::unexpected(made.error());
  }
  return sc;
}

// Builds the swapchain, its views and one semaphore per image, replacing any earlier set. The
// device must be idle when an earlier set exists, since its views and semaphores are destroyed
// here; acquire_frame waits for that before calling. Success doesn't prove there is a swapchain to
// draw to: the caller must check stale as well.
Result<void> create_swapchain(Swapchain& sc, const Gfx& gfx, VkColorSpaceKHR color_space) {
  if (!gfx.surface_functions) throw std::logic_error("swapchain on a Gfx made without a display");
  if (!gfx.swapchain_functions) return fail("Gfx has no swapchain support");
  VkSurfaceCapabilitiesKHR caps;
  if (VkResult r = vkGetPhysicalDeviceSurfaceCapabilitiesKHR(gfx.physical_device, sc.surface, &caps); r != VK_SUCCESS)
    return std::unexpected(vk_error(r));
  Extent extent = choose_extent(caps, sc.requested_width, sc.requested_height);
  // A minimised window can report a zero extent, which Vulkan doesn't accept for a swapchain. This
  // counts as success with stale left set, so each later acquire tries again until the window has
  // a size.
  if (extent.width == 0 || extent.height == 0) {
    sc.stale = true;
    return {};
  }
  uint32_t count = 0;
  if (VkResult r = vkGetPhysicalDeviceSurfacePresentModesKHR(gfx.physical_device, sc.surface, &count, nullptr);
      r != VK_SUCCESS)
    return std::unexpected(vk_error(r));
  std::vector<VkPresentModeKHR> modes(count);
  // Only negative results are errors. VK_INCOMPLETE is positive and passes: a partial list of
  // modes is enough to choose from, as FIFO needs no entry in it.
  if (VkResult r = vkGetPhysicalDeviceSurfacePresentModesKHR(gfx.physical_device, sc.surface, &count, modes.data());
      r < 0)
    return std::unexpected(vk_error(r));
  modes.resize(count);
  VkPresentModeKHR mode = choose_present_mode(sc.vsync, modes);

  VkSwapchainCreateInfoKHR info{VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR};
  info.surface = sc.surface;
  info.minImageCount = choose_image_count(caps);
  info.imageFormat = sc.format;
  info.imageColorSpace = color_space;
  info.imageExtent = {extent.width, extent.height};
  info.imageArrayLayers = 1;
  // TRANSFER_SRC lets a drawn image be copied out as well as shown.
  info.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
  info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
  info.preTransform = caps.currentTransform;
  info.compositeAlpha = choose_composite_alpha(sc.transparent, caps.supportedCompositeAlpha);
  info.presentMode = mode;
  info.clipped = VK_TRUE;
  // Null on the first build. On a rebuild, naming the old swapchain lets the driver hand over its
  // resources while both exist; it still has to be destroyed separately, below.
  info.oldSwapchain = sc.handle;
  VkSwapchainKHR handle = VK_NULL_HANDLE;
  if (VkResult r = vkCreateSwapchainKHR(gfx.device, &info, nullptr, &handle); r != VK_SUCCESS)
    return std::unexpected(vk_error(r));

  // The old views go before the swapchain that owns their images, and only once the new swapchain
  // exists.
  destroy_swapchain_views(sc, gfx);
  if (sc.handle) vkDestroySwapchainKHR(gfx.device, sc.handle, nullptr);
  sc.handle = handle;
  sc.extent = extent;
  sc.present_mode = mode;
  if (VkResult r = vkGetSwapchainImagesKHR(gfx.device, handle, &count, nullptr); r != VK_SUCCESS)
    return std::unexpected(vk_error(r));
  sc.images.resize(count);
  if (VkResult r = vkGetSwapchainImagesKHR(gfx.device, handle, &count, sc.images.data()); r < 0)
    return std::unexpected(vk_error(r));
  sc.images.resize(count);
  for (VkImage image : sc.images) {
    VkImageViewCreateInfo vci{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    vci.image = image;
    vci.viewType = VK_IMAGE_VIEW_TYPE_2D;
    vci.format = sc.format;
    vci.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    VkImageView view = VK_NULL_HANDLE;
    if (VkResult r = vkCreateImageView(gfx.device, &vci, nullptr, &view); r != VK_SUCCESS)
      return std::unexpected(vk_error(r));
    // Each handle is stored as soon as it is made, so when a later one fails,
    // destroy_swapchain_views still finds those already created.
    sc.image_views.push_back(view);
    VkSemaphoreCreateInfo si{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
    VkSemaphore semaphore = VK_NULL_HANDLE;
    if (VkResult r = vkCreateSemaphore(gfx.device, &si, nullptr, &semaphore); r != VK_SUCCESS)
      return std::unexpected(vk_error(r));
    // These semaphores are indexed by image, not by frame slot: a present may still be waiting on
    // one after the slot's fence has signalled, and only getting the same image again shows that
    // it is done.
    sc.render_finished.push_back(semaphore);
  }
  // Cleared only after everything has succeeded, so a rebuild that fails part way is tried again
  // by the next acquire.
  sc.stale = false;
  logger()->debug("swapchain {}x{} {} {}", extent.width, extent.height, format_name(sc.format),
                  present_mode_name(mode));
  return {};
}

namespace {

// The wait for a frame slot's fence, in short steps that ask `keep_waiting` between
// them; false when it gave up.
Result<bool> wait_for_slot(Swapchain& sc, const Gfx& gfx, VkFence fence) {
  constexpr uint64_t step_ns = 50'000'000;
  for (;;) {
    // Without keep_waiting the wait has no practical limit, so the timeout branch that calls it is
    // reached only when it is set. With it, the callback is asked about every 50 ms.
    VkResult r = vkWaitForFences(gfx.device, 1, &fence, VK_TRUE, sc.keep_waiting ? step_ns : UINT64_MAX);
    if (r == VK_SUCCESS) return true;
    if (r != VK_TIMEOUT) return std::unexpected(vk_error(r));
    if (!sc.keep_waiting()) {
      sc.gave_up = true;
      return false;
    }
  }
}

}  // namespace

// Rebuilds if stale, waits for the slot's previous submit, acquires an image and opens the slot's
// command buffer with the image ready as a colour attachment. An empty optional means no frame
// this time, not an error: the window has no area, the swapchain was out of date, or the wait was
// given up, which gave_up tells apart. A returned frame must go to present_frame, which ends and
// submits the command buffer.
Result<std::optional<AcquiredFrame>> acquire_frame(Swapchain& sc, const Gfx& gfx) {
  sc.gave_up = false;
  if (sc.stale) {
    vkDeviceWaitIdle(gfx.device);
    auto formats = surface_formats(gfx, sc.surface);
    if (!formats) return std::unexpected(formats.error());
    // The colour space is looked up again by format, the first match winning; this value stands if
    // the surface no longer lists the format.
    VkColorSpaceKHR space = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
    for (const auto& f : *formats)
      if (f.format == sc.format) {
        space = f.colorSpace;
        break;
      }
    if (auto made = create_swapchain(sc, gfx, space); !made) return std::unexpected(made.error());
    // Still stale after a successful rebuild means the surface has zero size.
    if (sc.stale) return std::optional<AcquiredFrame>{};
  }
  if (!gfx.swapchain_functions) throw std::logic_error("acquire_frame on a Gfx without swapchain support");
  FrameSlot& slot = sc.frames[sc.frame_slot];
  auto waited = wait_for_slot(sc, gfx, slot.fence);
  if (!waited) return std::unexpected(waited.error());
  if (!*waited) return std::optional<AcquiredFrame>{};
  uint32_t index = 0;
  VkResult r = vkAcquireNextImageKHR(gfx.device, sc.handle, UINT64_MAX, slot.image_available, VK_NULL_HANDLE, &index);
  // No image was acquired, and the fence hasn't been reset yet, so the next acquire passes its
  // wait at once and rebuilds.
  if (r == VK_ERROR_OUT_OF_DATE_KHR) {
    sc.stale = true;
    return std::optional<AcquiredFrame>{};
  }
  // A suboptimal image was still acquired and can be drawn and presented; the rebuild waits for
  // the next acquire.
  if (r == VK_SUBOPTIMAL_KHR) sc.stale = true;
  else if (r != VK_SUCCESS) return std::unexpected(vk_error(r));

  if (VkResult rr = vkResetFences(gfx.device, 1, &slot.fence); rr != VK_SUCCESS) return std::unexpected(vk_error(rr));
  if (VkResult rr = vkResetCommandBuffer(slot.command_buffer, 0); rr != VK_SUCCESS)
    return std::unexpected(vk_error(rr));
  VkCommandBufferBeginInfo bi{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
  bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
  if (VkResult rr = vkBeginCommandBuffer(slot.command_buffer, &bi); rr != VK_SUCCESS)
    return std::unexpected(vk_error(rr));
  // Starting from UNDEFINED discards the image's old contents, so the frame must clear or redraw
  // all it needs. The source stage equals the stage at which present_frame's submit waits for
  // image_available, which keeps the layout change from running before the image is free.
  image_barrier(gfx, slot.command_buffer, sc.images[index], VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
                VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, 0,
                VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT);
  return std::optional<AcquiredFrame>(AcquiredFrame{slot.command_buffer, sc.frame_slot, sc.images[index],
                                                    sc.image_views[index], sc.extent, index, sc.format});
}

// Closes the command buffer, submits it and queues the image for display, then switches to the
// other slot. The submit waits on image_available, signals the image's render_finished for the
// present to wait on, and signals the slot's fence for the next acquire of that slot.
Result<void> present_frame(Swapchain& sc, const Gfx& gfx, const AcquiredFrame& frame) {
  if (!gfx.swapchain_functions) throw std::logic_error("present_frame on a Gfx without swapchain support");
  FrameSlot& slot = sc.frames[frame.frame_slot];
  // The acquire reset the slot's fence and signalled its image-available semaphore; a
  // frame that is never submitted must still consume the one and signal the other, or
  // the next acquire of this slot would wait for ever.
  auto unblock_slot = [&] {
    VkPipelineStageFlags stage = VK_PIPELINE_STAGE_ALL_COMMANDS_BIT;
    VkSubmitInfo empty{VK_STRUCTURE_TYPE_SUBMIT_INFO};
    empty.waitSemaphoreCount = 1;
    empty.pWaitSemaphores = &slot.image_available;
    empty.pWaitDstStageMask = &stage;
    vkQueueSubmit(gfx.queue, 1, &empty, slot.fence);
  };
  image_barrier(gfx, frame.command_buffer, frame.image, VK_IMAGE_ASPECT_COLOR_BIT,
                VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR,
                VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
                VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0);
  if (VkResult r = vkEndCommandBuffer(frame.command_buffer); r != VK_SUCCESS) {
    unblock_slot();
    return std::unexpected(vk_error(r));
  }
  // Only colour output waits for the image; earlier stages such as vertex work may start before it
  // is available.
  VkPipelineStageFlags wait_stage = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
  VkSubmitInfo si{VK_STRUCTURE_TYPE_SUBMIT_INFO};
  si.waitSemaphoreCount = 1;
  si.pWaitSemaphores = &slot.image_available;
  si.pWaitDstStageMask = &wait_stage;
  si.commandBufferCount = 1;
  si.pCommandBuffers = &frame.command_buffer;
  si.signalSemaphoreCount = 1;
  si.pSignalSemaphores = &sc.render_finished[frame.image_index];
  if (VkResult r = vkQueueSubmit(gfx.queue, 1, &si, slot.fence); r != VK_SUCCESS) {
    unblock_slot();
    return std::unexpected(vk_error(r));
  }
  // A software device's present waits for the drawing without end: the wait is made
  // here first, where it can be given up. (A GPU's present returns at once.)
  if (gfx.software && sc.keep_waiting) {
    auto waited = wait_for_slot(sc, gfx, slot.fence);
    if (!waited) return std::unexpected(waited.error());
    if (!*waited) {
      // The image stays acquired and its semaphore signalled: only a new swapchain,
      // made after the device is done, can be used again.
      sc.stale = true;
      // The slot was submitted and its fence will signal in time, so the slots alternate as after
      // a normal present. The caller sees success, with gave_up set.
      sc.frame_slot = sc.frame_slot == 0 ? 1 : 0;
      return {};
    }
  }
  VkPresentInfoKHR pi{VK_STRUCTURE_TYPE_PRESENT_INFO_KHR};
  pi.waitSemaphoreCount = 1;
  pi.pWaitSemaphores = &sc.render_finished[frame.image_index];
  pi.swapchainCount = 1;
  pi.pSwapchains = &sc.handle;
  pi.pImageIndices = &frame.image_index;
  VkResult r = vkQueuePresentKHR(gfx.queue, &pi);
  // Both results only mean the swapchain no longer fits the window. They are reported as success
  // and the next acquire rebuilds.
  if (r == VK_SUBOPTIMAL_KHR || r == VK_ERROR_OUT_OF_DATE_KHR) sc.stale = true;
  else if (r != VK_SUCCESS) return std::unexpected(vk_error(r));
  sc.frame_slot = sc.frame_slot == 0 ? 1 : 0;
  return {};
}

// Needs the device to have finished with these objects. The images are only forgotten, not
// destroyed, because they belong to the swapchain.
void destroy_swapchain_views(Swapchain& sc, const Gfx& gfx) {
  for (VkImageView view : sc.image_views) vkDestroyImageView(gfx.device, view, nullptr);
  for (VkSemaphore s : sc.render_finished) vkDestroySemaphore(gfx.device, s, nullptr);
  sc.image_views.clear();
  sc.render_finished.clear();
  sc.images.clear();
}

// Also handles a half-built Swapchain, since handles that were never made are null and skipped.
// The order matters: views go before the swapchain, and the swapchain before its surface. Each
// handle is cleared afterwards, so a second call destroys nothing twice.
void destroy_swapchain(Swapchain& sc, const Gfx& gfx) {
  vkDeviceWaitIdle(gfx.device);
  destroy_swapchain_views(sc, gfx);
  for (FrameSlot& slot : sc.frames) {
    if (slot.fence) vkDestroyFence(gfx.device, slot.fence, nullptr);
    if (slot.image_available) vkDestroySemaphore(gfx.device, slot.image_available, nullptr);
    slot = FrameSlot{};
  }
  // Destroying the pool frees both slots' command buffers with it.
  if (sc.command_pool) vkDestroyCommandPool(gfx.device, sc.command_pool, nullptr);
  sc.command_pool = VK_NULL_HANDLE;
  if (sc.handle && gfx.swapchain_functions) vkDestroySwapchainKHR(gfx.device, sc.handle, nullptr);
  sc.handle = VK_NULL_HANDLE;
  if (sc.surface && gfx.surface_functions) vkDestroySurfaceKHR(gfx.instance, sc.surface, nullptr);
  sc.surface = VK_NULL_HANDLE;
}

}  // namespace zub::graphics
