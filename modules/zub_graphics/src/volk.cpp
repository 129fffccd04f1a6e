// The one translation unit that holds volk's function pointers, built with the
// window-system surface functions the swapchain code uses.
#define VK_USE_PLATFORM_XLIB_KHR
#define VK_USE_PLATFORM_XCB_KHR
#define VK_NO_PROTOTYPES
// The pointers are used from other modules and their tests, which in sanitizer builds are
// other shared libraries and programs: volk would hide them.
#define VOLK_DEFAULT_VISIBILITY
#define VOLK_IMPLEMENTATION
#include <volk.h>
