# The immediate-mode UI toolkit (Dear ImGui, Debian's static build with its FreeType
# glyph builder): shapes, tessellator and font atlas of the interface painter.
find_path(ZUB_IMGUI_INCLUDE_DIR imgui.h PATH_SUFFIXES imgui REQUIRED)
find_library(ZUB_IMGUI_LIBRARY NAMES libimgui.a imgui REQUIRED)
find_package(Freetype REQUIRED)
if(NOT TARGET zub_imgui)
  add_library(zub_imgui INTERFACE)
  target_include_directories(zub_imgui SYSTEM INTERFACE ${ZUB_IMGUI_INCLUDE_DIR})
  target_link_libraries(zub_imgui INTERFACE ${ZUB_IMGUI_LIBRARY} Freetype::Freetype ${ZUB_STB_LIBRARY})
endif()
