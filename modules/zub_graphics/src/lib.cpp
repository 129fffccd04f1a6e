// The graphics device: loader, instance, GPU choice, logical device, allocator.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "zub/core/log.hpp"
#include "zub/core/text.hpp"
#include "zub/graphics/allocator.hpp"
#include "zub/graphics/gfx.hpp"
#include "zub/platform/platform.hpp"

namespace zub::graphics {

namespace {

// A Vulkan version is packed as major << 22 | minor << 12 | patch, so plain integer comparison
// orders versions. 1.3.0 packs to 4206592 and 1.2.198 to 4202694, so a 1.2 loader or GPU compares
// as too old whatever its patch number.
constexpr uint32_t vulkan_1_3 = VK_MAKE_API_VERSION(0, 1, 3, 0);
constexpr const char* validation_layer = "VK_LAYER_KHRONOS_validation";

// Process-wide totals, shared by all Gfx objects and not reset by destroy_gfx(). They are atomic
// because Vulkan runs the debug callback on whichever thread made the offending call.
std::atomic<uint64_t> validation_errors{0};
std::atomic<uint64_t> validation_warnings{0};

auto logger() { return zub::log::get("zub_graphics"); }

// Bytes up to the first NUL as UTF-8, invalid sequences replaced; empty without a NUL.
std::string utf8_lossy(const char* bytes, size_t capacity) {
  const void* nul = std::memchr(bytes, 0, capacity);
  if (!nul) return {};
  // The call is qualified because an unqualified utf8_lossy would name this function rather than
  // the one in zub.
  return zub::utf8_lossy(std::string_view(bytes, static_cast<const char*>(nul) - bytes));
}

// Vulkan calls this from inside other Vulkan calls once create_gfx() has registered it. Each
// message is counted before it is logged, and the error bit is tested first.
VKAPI_ATTR VkBool32 VKAPI_CALL vulkan_debug_callback(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                                     VkDebugUtilsMessageTypeFlagsEXT,
                                                     const VkDebugUtilsMessengerCallbackDataEXT* data, void*) {
  // The capacity includes the terminator, since utf8_lossy() returns an empty string when it finds
  // no NUL within the capacity.
  std::string text = (data && data->pMessage) ? utf8_lossy(data->pMessage, std::strlen(data->pMessage) + 1)
                                              : std::string("<no message>");
  if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT) {
    validation_errors.fetch_add(1);
    logger()->error("vulkan: {}", text);
  } else if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT) {
    validation_warnings.fetch_add(1);
    logger()->warn("vulkan: {}", text);
  } else {
    logger()->debug("vulkan: {}", text);
  }
  // VK_FALSE lets the Vulkan call that triggered the message go on; VK_TRUE would make it fail
  // with a validation error.
  return VK_FALSE;
}

bool has_extension(const std::vector<VkExtensionProperties>& list, const char* name) {
  return std::any_of(list.begin(), list.end(),
                     [&](const VkExtensionProperties& e) { return std::strcmp(e.extensionName, name) == 0; });
}

// Uses Vulkan's two-call pattern: the first call yields the count, the second fills a list of that
// size. create_gfx() repeats the pattern for instance extensions, layers and GPUs.
Result<std::vector<VkExtensionProperties>> device_extensions(VkPhysicalDevice device) {
  uint32_t count = 0;
  if (VkResult r = vkEnumerateDeviceExtensionProperties(device, nullptr, &count, nullptr); r != VK_SUCCESS)
    return std::unexpected(vk_error(r));
  std::vector<VkExtensionProperties> list(count);
  // Only negative results are errors here. VK_INCOMPLETE is positive and means the set grew
  // between the two calls; the entries that did fit are still usable.
  if (VkResult r = vkEnumerateDeviceExtensionProperties(device, nullptr, &count, list.data()); r < 0)
    return std::unexpected(vk_error(r));
  // The second call writes back how many entries it filled, which can be fewer than the first call
  // announced, so the blank tail is cut off.
  list.resize(count);
  return list;
}

// A higher rank is preferred. CPU devices and unrecognised types share rank 0, so they are taken
// only when no real or virtual GPU qualifies.
uint32_t device_rank(VkPhysicalDeviceType type) {
  switch (type) {
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: return 3;
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: return 2;
    case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU: return 1;
    default: return 0;
  }
}

}  // namespace

// Each flag bit has the value of the sample count it stands for, so the AND leaves the counts
// usable for colour and depth together. Colour 1|4 with depth 1|2|4 gives 4; colour 1|2|8 with
// depth 1|2|4 gives 2. Counts above 4 are ignored, and 1 is the fallback even when nothing is
// shared.
uint32_t pick_sample_count(VkSampleCountFlags color, VkSampleCountFlags depth) {
  VkSampleCountFlags common = color & depth;
  if (common & VK_SAMPLE_COUNT_4_BIT) return 4;
  if (common & VK_SAMPLE_COUNT_2_BIT) return 2;
  return 1;
}

// Returns an index into `candidates`, or nothing when none qualifies. It makes no Vulkan calls and
// works purely on the records that create_gfx() collected.
std::optional<size_t> choose_device(std::span<const DeviceCandidate> candidates, bool presenting) {
  std::optional<size_t> best;
  for (size_t i = 0; i < candidates.size(); ++i) {
    const DeviceCandidate& c = candidates[i];
    // The swapchain extension matters only when presenting; a headless caller can use a device
    // without it. Skipping devices without a graphics family is what lets create_gfx() dereference
    // graphics_family on the chosen one.
    if (c.api_version < vulkan_1_3 || (presenting && !c.has_swapchain) || !c.graphics_family) continue;
    // The strict comparison keeps the earlier device on a tie. For integrated 1.3, discrete 1.2,
    // discrete 1.3, discrete 1.3 the result is index 2: index 0 is taken first, 1 is too old, 2
    // outranks 0, and 3 merely equals 2.
    if (!best || device_rank(c.type) > device_rank(candidates[*best].type)) best = i;
  }
  return best;
}

uint64_t validation_error_count() { return validation_errors.load(); }
uint64_t validation_warning_count() { return validation_warnings.load(); }

// The match is exact and case-sensitive: an unset variable, "TRUE" and "yes" all count as not
// requested.
bool validation_requested(const std::optional<std::string>& value) {
  return value && (*value == "1" || *value == "true");
}

// Gives the generic surface extension followed by the one for the window system. The strings are
// literals, so the pointers stay valid for the life of the program.
std::optional<std::pair<const char*, const char*>> surface_extensions(DisplayKind kind) {
  switch (kind) {
    case DisplayKind::Windows: return std::pair{"VK_KHR_surface", "VK_KHR_win32_surface"};
    case DisplayKind::Xlib: return std::pair{"VK_KHR_surface", "VK_KHR_xlib_surface"};
    case DisplayKind::Xcb: return std::pair{"VK_KHR_surface", "VK_KHR_xcb_surface"};
    case DisplayKind::Wayland: return std::pair{"VK_KHR_surface", "VK_KHR_wayland_surface"};
    case DisplayKind::Android: return std::pair{"VK_KHR_surface", "VK_KHR_android_surface"};
    // Both Apple window systems go through the same Metal surface extension.
    case DisplayKind::AppKit:
    case DisplayKind::UIKit: return std::pair{"VK_KHR_surface", "VK_EXT_metal_surface"};
    // There is no surface extension to offer for this kind, and create_gfx() turns the empty
    // result into VK_ERROR_EXTENSION_NOT_PRESENT.
    case DisplayKind::Other: break;
  }
  return std::nullopt;
}

// Also runs on the early returns of create_gfx(), so destroy_gfx() has to cope with an object that
// is only partly built.
Gfx::~Gfx() { destroy_gfx(*this); }

// Tears down in reverse order of creation: command pool, allocator, device, messenger, instance.
// Each handle is tested first and cleared afterwards, so a half-built Gfx works, and so does an
// explicit call followed by the destructor.
void destroy_gfx(Gfx& gfx) {
  if (gfx.device) {
    // Objects may not be destroyed while the GPU still uses them, so all submitted work has to
    // finish before the pool and the device go.
    vkDeviceWaitIdle(gfx.device);
    if (gfx.command_pool) vkDestroyCommandPool(gfx.device, gfx.command_pool, nullptr);
    gfx.command_pool = VK_NULL_HANDLE;
  }
  if (gfx.allocator) {
    // Only the sole owner may run the allocator's destructor here, while the device still exists.
    // If somebody else holds a reference, resetting this one would merely postpone the destructor
    // until after vkDestroyDevice.
    if (gfx.allocator.use_count() == 1) {
      gfx.allocator.reset();
    } else {
      logger()->warn("GPU allocator still shared at shutdown; leaking it");
      // Kept alive for good: its blocks belong to a device that is about to go away.
      new std::shared_ptr<GpuAllocator>(std::move(gfx.allocator));
      gfx.allocator.reset();
    }
  }
  if (gfx.device) vkDestroyDevice(gfx.device, nullptr);
  gfx.device = VK_NULL_HANDLE;
  // The messenger is a child of the instance and must be destroyed before it. Destroying it after
  // the device lets messages about the device teardown still reach the callback.
  if (gfx.debug_messenger) vkDestroyDebugUtilsMessengerEXT(gfx.instance, *gfx.debug_messenger, nullptr);
  gfx.debug_messenger.reset();
  if (gfx.instance) vkDestroyInstance(gfx.instance, nullptr);
  gfx.instance = VK_NULL_HANDLE;
}

Result<std::unique_ptr<Gfx>> create_gfx(std::optional<DisplayKind> display, std::string_view application_name) {
  // 1. The loader.
  if (VkResult r = volkInitialize(); r != VK_SUCCESS)
    return fail("cannot load the Vulkan loader (libvulkan.so.1 / vulkan-1.dll): {}", vk_result_name(r));

  // 2. Loader version.
  uint32_t loader_version = VK_MAKE_API_VERSION(0, 1, 0, 0);
  // This entry point is fetched by hand with a null instance, because no instance exists yet.
  auto enumerate_version = reinterpret_cast<PFN_vkEnumerateInstanceVersion>(
      vkGetInstanceProcAddr(VK_NULL_HANDLE, "vkEnumerateInstanceVersion"));
  // A Vulkan 1.0 loader does not have the function. loader_version then keeps its starting value
  // of 1.0 and the next check reports that version.
  if (enumerate_version) {
    if (VkResult r = enumerate_version(&loader_version); r != VK_SUCCESS) return std::unexpected(vk_error(r));
  }
  if (loader_version < vulkan_1_3)
    return fail("Zub needs Vulkan 1.3, but the installed loader is {}.{}", loader_version >> 22,
                (loader_version >> 12) & 0x3FF);

  // 3. Instance extensions and layers.
  uint32_t count = 0;
  if (VkResult r = vkEnumerateInstanceExtensionProperties(nullptr, &count, nullptr); r != VK_SUCCESS)
    return std::unexpected(vk_error(r));
  std::vector<VkExtensionProperties> instance_exts(count);
  // VK_INCOMPLETE is accepted here and in the layer and GPU queries below, for the same reason as
  // in device_extensions().
  if (VkResult r = vkEnumerateInstanceExtensionProperties(nullptr, &count, instance_exts.data()); r < 0)
    return std::unexpected(vk_error(r));
  instance_exts.resize(count);
  if (VkResult r = vkEnumerateInstanceLayerProperties(&count, nullptr); r != VK_SUCCESS)
    return std::unexpected(vk_error(r));
  std::vector<VkLayerProperties> layers(count);
  if (VkResult r = vkEnumerateInstanceLayerProperties(&count, layers.data()); r < 0)
    return std::unexpected(vk_error(r));
  layers.resize(count);

  // 4. Validation.
  bool validation = false;
  // A missing layer costs a warning, not the device: naming a layer that is not installed would
  // make vkCreateInstance fail.
  if (validation_requested(zub::platform::env("ZUB_VALIDATION"))) {
    validation = std::any_of(layers.begin(), layers.end(),
                             [](const VkLayerProperties& l) { return std::strcmp(l.layerName, validation_layer) == 0; });
    if (!validation) logger()->warn("Vulkan validation layer not installed; continuing without it");
  }

  // 5. Instance extensions to ask for.
  std::vector<const char*> extensions;
  // An absent display means headless use. It leaves out the surface extensions here, the swapchain
  // requirement in the GPU choice, and the swapchain extension on the device. The pair is not
  // looked up in instance_exts, so a system without it fails at vkCreateInstance.
  if (display) {
    auto pair = surface_extensions(*display);
    if (!pair) return std::unexpected(vk_error(VK_ERROR_EXTENSION_NOT_PRESENT));
    extensions.push_back(pair->first);
    extensions.push_back(pair->second);
  }
  bool want_messenger = false;
  // The debug-utils extension is requested only along with the layer. want_messenger records that
  // it was enabled, because vkCreateDebugUtilsMessengerEXT may not be called otherwise.
  if (validation && has_extension(instance_exts, VK_EXT_DEBUG_UTILS_EXTENSION_NAME)) {
    extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
    want_messenger = true;
  }
  VkInstanceCreateFlags instance_flags = 0;
  // The loader hides drivers that implement Vulkan only in part, such as those layered over Metal,
  // unless both the extension and the flag are given. The flag is invalid without the extension,
  // so the two are set together.
  if (has_extension(instance_exts, "VK_KHR_portability_enumeration")) {
    extensions.push_back("VK_KHR_portability_enumeration");
    instance_flags |= 0x00000001;  // VK_INSTANCE_CREATE_ENUMERATE_PORTABILITY_BIT_KHR
  }
  if (has_extension(instance_exts, VK_KHR_GET_PHYSICAL_DEVICE_PROPERTIES_2_EXTENSION_NAME))
    extensions.push_back(VK_KHR_GET_PHYSICAL_DEVICE_PROPERTIES_2_EXTENSION_NAME);

  // 6. Instance.
  std::string app_name(application_name);
  // Vulkan reads the name as a C string, which would end at an embedded NUL. Such a name is
  // replaced by an empty one rather than passed on truncated.
  if (app_name.find('\0') != std::string::npos) app_name.clear();
  VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
  // This pointer refers into app_name, which therefore has to stay alive and unchanged until
  // vkCreateInstance returns.
  app.pApplicationName = app_name.c_str();
  app.applicationVersion = 0;
  app.pEngineName = "Zub";
  app.engineVersion = 1;
  app.apiVersion = vulkan_1_3;
  VkInstanceCreateInfo ici{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
  ici.flags = instance_flags;
  ici.pApplicationInfo = &app;
  ici.enabledLayerCount = validation ? 1 : 0;
  // The address of the single layer name serves as an array of length one.
  ici.ppEnabledLayerNames = validation ? &validation_layer : nullptr;
  ici.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
  ici.ppEnabledExtensionNames = extensions.data();

  // The object exists before the first handle, so from here on an early return destroys whatever
  // has been stored in it so far.
  auto gfx = std::make_unique<Gfx>();
  if (VkResult r = vkCreateInstance(&ici, nullptr, &gfx->instance); r != VK_SUCCESS) {
    // The output handle is not defined after a failure. It is cleared so that the destructor does
    // not try to destroy it.
    gfx->instance = VK_NULL_HANDLE;
    return std::unexpected(vk_error(r).context("creating Vulkan instance"));
  }
  // Fills in the instance-level functions only. Device-level functions must not be called before
  // volkLoadDevice() below.
  volkLoadInstanceOnly(gfx->instance);
  gfx->surface_functions = display.has_value();

  // 7. Debug messenger.
  if (want_messenger) {
    VkDebugUtilsMessengerCreateInfoEXT mci{VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT};
    // Informational and verbose messages are not subscribed to, so the callback hears of warnings
    // and errors.
    mci.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    mci.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                      VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
    mci.pfnUserCallback = vulkan_debug_callback;
    VkDebugUtilsMessengerEXT messenger = VK_NULL_HANDLE;
    if (VkResult r = vkCreateDebugUtilsMessengerEXT(gfx->instance, &mci, nullptr, &messenger); r != VK_SUCCESS)
      return std::unexpected(vk_error(r));
    // Stored only after success, since destroy_gfx() destroys whatever this optional holds.
    gfx->debug_messenger = messenger;
    logger()->info("Vulkan validation enabled");
  }

  // 8. GPU choice.
  if (VkResult r = vkEnumeratePhysicalDevices(gfx->instance, &count, nullptr); r != VK_SUCCESS)
    return std::unexpected(vk_error(r));
  std::vector<VkPhysicalDevice> devices(count);
  if (VkResult r = vkEnumeratePhysicalDevices(gfx->instance, &count, devices.data()); r < 0)
    return std::unexpected(vk_error(r));
  devices.resize(count);
  std::vector<DeviceCandidate> candidates;
  // Describes each GPU in a plain record for choose_device() to compare.
  for (VkPhysicalDevice candidate : devices) {
    DeviceCandidate c;
    VkPhysicalDeviceProperties props;
    vkGetPhysicalDeviceProperties(candidate, &props);
    c.api_version = props.apiVersion;
    c.type = props.deviceType;
    // Older devices are rejected anyway, so they are not queried further and a failing query on
    // one of them cannot stop the start-up.
    if (c.api_version >= vulkan_1_3) {
      auto exts = device_extensions(candidate);
      if (!exts) return std::unexpected(exts.error());
      c.has_swapchain = has_extension(*exts, VK_KHR_SWAPCHAIN_EXTENSION_NAME);
      uint32_t family_count = 0;
      vkGetPhysicalDeviceQueueFamilyProperties(candidate, &family_count, nullptr);
      std::vector<VkQueueFamilyProperties> families(family_count);
      vkGetPhysicalDeviceQueueFamilyProperties(candidate, &family_count, families.data());
      // The loop ends at the first family with graphics support. With families transfer,
      // graphics|compute, graphics, the result is 1.
      for (uint32_t i = 0; i < family_count && !c.graphics_family; ++i)
        if (families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) c.graphics_family = i;
    }
    // Rejected devices are added too. This keeps candidates[i] describing devices[i], which the
    // lookup through `chosen` relies on.
    candidates.push_back(c);
  }
  auto chosen = choose_device(candidates, display.has_value());
  if (!chosen) return fail("no GPU with Vulkan 1.3 and graphics support was found");
  gfx->physical_device = devices[*chosen];
  gfx->queue_family = *candidates[*chosen].graphics_family;

  // 9. The chosen device.
  VkPhysicalDeviceProperties props;
  vkGetPhysicalDeviceProperties(gfx->physical_device, &props);
  gfx->device_name = utf8_lossy(props.deviceName, sizeof(props.deviceName));
  gfx->api_version = props.apiVersion;
  // A CPU device is a software rasteriser; it can be chosen when nothing better qualifies.
  gfx->software = props.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU;
  logger()->info("GPU: {} (Vulkan {}.{})", gfx->device_name, (props.apiVersion >> 22) & 0x7F,
                 (props.apiVersion >> 12) & 0x3FF);

  // 10. Device extensions.
  auto exts = device_extensions(gfx->physical_device);
  if (!exts) return std::unexpected(exts.error());
  std::vector<const char*> device_exts;
  // No lookup is needed: with a display, choose_device() accepts only devices that offer this
  // extension.
  if (display) device_exts.push_back(VK_KHR_SWAPCHAIN_EXTENSION_NAME);
  // Vulkan requires this extension to be enabled whenever a device lists it.
  if (has_extension(*exts, "VK_KHR_portability_subset")) device_exts.push_back("VK_KHR_portability_subset");
  bool has_as = has_extension(*exts, VK_KHR_ACCELERATION_STRUCTURE_EXTENSION_NAME);
  bool has_rq = has_extension(*exts, VK_KHR_RAY_QUERY_EXTENSION_NAME);
  bool has_rt = has_extension(*exts, VK_KHR_RAY_TRACING_PIPELINE_EXTENSION_NAME);
  bool has_dho = has_extension(*exts, VK_KHR_DEFERRED_HOST_OPERATIONS_EXTENSION_NAME);

  // 11. Optional ray-tracing facilities, all or nothing.
  VkPhysicalDeviceRayQueryFeaturesKHR rq_features{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_QUERY_FEATURES_KHR};
  VkPhysicalDeviceDescriptorIndexingFeatures di_features{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DESCRIPTOR_INDEXING_FEATURES};
  VkPhysicalDeviceBufferDeviceAddressFeatures bda_features{
      VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_BUFFER_DEVICE_ADDRESS_FEATURES};
  VkPhysicalDeviceAccelerationStructureFeaturesKHR as_features{
      VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ACCELERATION_STRUCTURE_FEATURES_KHR};
  VkPhysicalDeviceRayTracingPipelineFeaturesKHR rt_features{
      VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_TRACING_PIPELINE_FEATURES_KHR};
  // Links the query structures as features2 -> rq -> di -> bda -> as -> rt, so that one call fills
  // them all. They start zeroed, so a feature the driver does not report reads as false.
  rq_features.pNext = &di_features;
  di_features.pNext = &bda_features;
  bda_features.pNext = &as_features;
  as_features.pNext = &rt_features;
  VkPhysicalDeviceFeatures2 features2{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2};
  features2.pNext = &rq_features;
  vkGetPhysicalDeviceFeatures2(gfx->physical_device, &features2);
  // The two groups are judged separately, and either can be present alone: a GPU with ray queries
  // but no ray pipeline extension gets rq_available without rt_available. need_as covers what both
  // build on, acceleration structures and buffer device addresses.
  bool rt_available = has_as && has_rt && has_dho && as_features.accelerationStructure &&
                      bda_features.bufferDeviceAddress && rt_features.rayTracingPipeline;
  bool rq_available = has_as && has_rq && as_features.accelerationStructure && bda_features.bufferDeviceAddress &&
                      rq_features.rayQuery && di_features.descriptorBindingPartiallyBound;
  bool need_as = rt_available || rq_available;

  // 12. Ray-tracing properties and extensions.
  if (need_as) {
    VkPhysicalDeviceAccelerationStructurePropertiesKHR as_props{
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ACCELERATION_STRUCTURE_PROPERTIES_KHR};
    VkPhysicalDeviceRayTracingPipelinePropertiesKHR rt_props{
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_TRACING_PIPELINE_PROPERTIES_KHR};
    rt_props.pNext = &as_props;
    VkPhysicalDeviceProperties2 props2{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2};
    props2.pNext = &rt_props;
    vkGetPhysicalDeviceProperties2(gfx->physical_device, &props2);
    // An alignment of 0 would break rounding arithmetic, so 1, meaning no constraint, is the
    // minimum. The ray pipeline values can be 0 when only ray queries are available, because
    // rt_props starts zeroed.
    gfx->scratch_alignment = std::max<uint64_t>(as_props.minAccelerationStructureScratchOffsetAlignment, 1);
    gfx->shader_group_handle_size = rt_props.shaderGroupHandleSize;
    gfx->shader_group_handle_alignment = std::max<uint32_t>(rt_props.shaderGroupHandleAlignment, 1);
    gfx->shader_group_base_alignment = std::max<uint32_t>(rt_props.shaderGroupBaseAlignment, 1);
    gfx->max_ray_recursion_depth = rt_props.maxRayRecursionDepth;
    device_exts.push_back(VK_KHR_ACCELERATION_STRUCTURE_EXTENSION_NAME);
  }
  if (rt_available) {
    device_exts.push_back(VK_KHR_RAY_TRACING_PIPELINE_EXTENSION_NAME);
    device_exts.push_back(VK_KHR_DEFERRED_HOST_OPERATIONS_EXTENSION_NAME);
  }
  if (rq_available) device_exts.push_back(VK_KHR_RAY_QUERY_EXTENSION_NAME);

  // 13. Enabled features.
  VkPhysicalDeviceFeatures supported;
  vkGetPhysicalDeviceFeatures(gfx->physical_device, &supported);
  // Everything starts off and just these four are switched on, and only where supported, since
  // requesting an unsupported feature makes vkCreateDevice fail. A pipeline that needs another
  // core feature needs it added here.
  VkPhysicalDeviceFeatures enabled{};
  enabled.geometryShader = supported.geometryShader;
  enabled.depthClamp = supported.depthClamp;
  enabled.fillModeNonSolid = supported.fillModeNonSolid;
  enabled.samplerAnisotropy = supported.samplerAnisotropy;
  gfx->geometry_shader = supported.geometryShader;
  gfx->depth_clamp = supported.depthClamp;
  gfx->fill_mode_non_solid = supported.fillModeNonSolid;

  // Support is read into one structure and requests go into another, so features the device merely
  // offers are not enabled by accident.
  VkPhysicalDeviceVulkan13Features v13_supported{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
  VkPhysicalDeviceFeatures2 core13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2};
  core13.pNext = &v13_supported;
  vkGetPhysicalDeviceFeatures2(gfx->physical_device, &core13);
  VkPhysicalDeviceVulkan13Features v13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
  // Needs no support check: Vulkan 1.3 makes dynamic rendering mandatory and choose_device()
  // accepts nothing older. create_graphics_pipeline() depends on it, as it names attachment
  // formats instead of a render pass.
  v13.dynamicRendering = VK_TRUE;
  // Material shaders read only some of what the built-in vertex stages write.
  v13.maintenance4 = v13_supported.maintenance4;
  VkPhysicalDeviceAccelerationStructureFeaturesKHR as_on{
      VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ACCELERATION_STRUCTURE_FEATURES_KHR};
  VkPhysicalDeviceBufferDeviceAddressFeatures bda_on{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_BUFFER_DEVICE_ADDRESS_FEATURES};
  VkPhysicalDeviceRayTracingPipelineFeaturesKHR rt_on{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_TRACING_PIPELINE_FEATURES_KHR};
  VkPhysicalDeviceRayQueryFeaturesKHR rq_on{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_QUERY_FEATURES_KHR};
  VkPhysicalDeviceDescriptorIndexingFeatures di_on{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DESCRIPTOR_INDEXING_FEATURES};
  // `tail` points at the pNext slot to fill next, and chain() writes a structure's address there
  // and moves on to that structure's own slot. With both ray groups the list is v13 -> as -> bda
  // -> rt -> rq -> di; with neither, v13 stands alone. The structures are locals of this function,
  // so they outlive vkCreateDevice.
  void** tail = &v13.pNext;
  auto chain = [&](auto& s) {
    *tail = &s;
    tail = &s.pNext;
  };
  if (need_as) {
    as_on.accelerationStructure = VK_TRUE;
    bda_on.bufferDeviceAddress = VK_TRUE;
    chain(as_on);
    chain(bda_on);
    if (rt_available) {
      rt_on.rayTracingPipeline = VK_TRUE;
      chain(rt_on);
    }
    if (rq_available) {
      rq_on.rayQuery = VK_TRUE;
      di_on.descriptorBindingPartiallyBound = VK_TRUE;
      chain(rq_on);
      chain(di_on);
    }
  }
  gfx->ray_tracing_pipeline = rt_available;
  gfx->ray_query = rq_available;

  // 14. Device.
  float priority = 1.0f;
  VkDeviceQueueCreateInfo qci{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
  qci.queueFamilyIndex = gfx->queue_family;
  qci.queueCount = 1;
  qci.pQueuePriorities = &priority;
  VkDeviceCreateInfo dci{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
  dci.pNext = &v13;
  dci.queueCreateInfoCount = 1;
  dci.pQueueCreateInfos = &qci;
  dci.enabledExtensionCount = static_cast<uint32_t>(device_exts.size());
  dci.ppEnabledExtensionNames = device_exts.data();
  // Core features travel through this pointer, so a VkPhysicalDeviceFeatures2 may not also appear
  // in the pNext chain.
  dci.pEnabledFeatures = &enabled;
  if (VkResult r = vkCreateDevice(gfx->physical_device, &dci, nullptr, &gfx->device); r != VK_SUCCESS) {
    gfx->device = VK_NULL_HANDLE;
    return std::unexpected(vk_error(r).context("creating Vulkan device"));
  }
  // From here on device functions can be called. The allocator and the command pool below depend
  // on it.
  volkLoadDevice(gfx->device);
  vkGetDeviceQueue(gfx->device, gfx->queue_family, 0, &gfx->queue);
  gfx->swapchain_functions = display.has_value();

  // 15. Allocator.
  AllocatorSettings settings;
  // Follows the bufferDeviceAddress feature enabled above: memory may be allocated for device
  // addresses only when that feature is on.
  settings.buffer_device_address = need_as;
  gfx->allocator = std::make_shared<GpuAllocator>(gfx->physical_device, gfx->device, settings);

  // 16. One-shot command pool.
  VkCommandPoolCreateInfo pci{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
  // Command buffers from this pool are short-lived and can be reset or freed one by one, which
  // suits submit_now().
  pci.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT | VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
  pci.queueFamilyIndex = gfx->queue_family;
  if (VkResult r = vkCreateCommandPool(gfx->device, &pci, nullptr, &gfx->command_pool); r != VK_SUCCESS) {
    gfx->command_pool = VK_NULL_HANDLE;
    gfx->allocator.reset();
    return std::unexpected(vk_error(r));
  }

  // 17. Depth/stencil format.
  for (VkFormat f : {VK_FORMAT_D32_SFLOAT_S8_UINT, VK_FORMAT_D24_UNORM_S8_UINT, VK_FORMAT_D16_UNORM_S8_UINT}) {
    VkFormatProperties fp;
    vkGetPhysicalDeviceFormatProperties(gfx->physical_device, f, &fp);
    // The first usable format wins, in the listed order of preference. If none can be a
    // depth/stencil attachment, the optional stays empty and the log says "none".
    if (fp.optimalTilingFeatures & VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT) {
      gfx->depth_stencil_format = f;
      break;
    }
  }

  // 18. Limits.
  gfx->sample_count =
      pick_sample_count(props.limits.framebufferColorSampleCounts, props.limits.framebufferDepthSampleCounts);
  // A period of 0 tells callers that timestamps are not supported on all graphics and compute
  // queues.
  gfx->timestamp_period = props.limits.timestampComputeAndGraphics ? props.limits.timestampPeriod : 0.0f;
  logger()->debug("capabilities: {} samples, depth/stencil {}, non-solid fill {}, ray pipelines {}, ray queries {}",
                  gfx->sample_count,
                  gfx->depth_stencil_format ? format_name(*gfx->depth_stencil_format) : std::string("none"),
                  gfx->fill_mode_non_solid, gfx->ray_tracing_pipeline, gfx->ray_query);
  return gfx;
}

// Records one layout transition into `cmd` without submitting anything. Work in src_stage
// finishes, and its src_access writes become available, before dst_stage may touch the image with
// dst_access.
void image_barrier(const Gfx&, VkCommandBuffer cmd, VkImage image, VkImageAspectFlags aspect,
                   VkImageLayout old_layout, VkImageLayout new_layout, VkPipelineStageFlags src_stage,
                   VkAccessFlags src_access, VkPipelineStageFlags dst_stage, VkAccessFlags dst_access) {
  VkImageMemoryBarrier barrier{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
  barrier.srcAccessMask = src_access;
  barrier.dstAccessMask = dst_access;
  barrier.oldLayout = old_layout;
  barrier.newLayout = new_layout;
  // Both queue families are ignored because the image stays with the same queue family; no
  // ownership transfer takes place.
  barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  barrier.image = image;
  // Covers mip level 0 and array layer 0 only. Other levels or layers keep their old layout.
  barrier.subresourceRange = {aspect, 0, 1, 0, 1};
  vkCmdPipelineBarrier(cmd, src_stage, dst_stage, 0, 0, nullptr, 0, nullptr, 1, &barrier);
}

}  // namespace zub::graphics
