// The one translation unit that holds volk's function pointers, built with the
// window-system surface functions the swapchain code uses.
#define VK_USE_PLATFORM_XLIB_KHR
#define VK_USE_PLATFORM_XCB_KHR
#define VK_NO_PROTOTYPES
#define VOLK_IMPLEMENTATION
#include <volk.h>
