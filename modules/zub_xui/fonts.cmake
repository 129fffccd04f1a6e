# Embeds the interface fonts in the program, so a game's text looks the same on
# every machine: the font files of Debian's fonts-inter and fonts-jetbrains-mono
# become byte arrays of a generated source in the build folder.
set(zub_xui_font_entries
  "inter_regular=opentype/inter/Inter-Regular.otf"
  "inter_medium=opentype/inter/Inter-Medium.otf"
  "inter_semibold=opentype/inter/Inter-SemiBold.otf"
  "jetbrains_mono_regular=truetype/jetbrains-mono/JetBrainsMono-Regular.ttf")
set(zub_xui_font_args "")
set(zub_xui_font_files "")
foreach(entry ${zub_xui_font_entries})
  string(REPLACE "=" ";" parts "${entry}")
  list(GET parts 0 font_name)
  list(GET parts 1 font_rel)
  find_file(ZUB_FONT_${font_name} ${font_rel} PATHS /usr/share/fonts /usr/local/share/fonts NO_DEFAULT_PATH)
  if(NOT ZUB_FONT_${font_name})
    message(FATAL_ERROR "font ${font_rel} not found: run tools/install-deps.sh (fonts-inter, fonts-jetbrains-mono)")
  endif()
  list(APPEND zub_xui_font_args "${font_name}=${ZUB_FONT_${font_name}}")
  list(APPEND zub_xui_font_files "${ZUB_FONT_${font_name}}")
endforeach()

set(zub_xui_fonts_source ${CMAKE_CURRENT_BINARY_DIR}/generated/embedded_fonts.cpp)
string(REPLACE ";" "|" zub_xui_font_arg_text "${zub_xui_font_args}")
add_custom_command(
  OUTPUT ${zub_xui_fonts_source}
  COMMAND ${CMAKE_COMMAND} "-DOUTPUT=${zub_xui_fonts_source}" "-DFONTS=${zub_xui_font_arg_text}"
          -P ${CMAKE_CURRENT_SOURCE_DIR}/embed_fonts.cmake
  DEPENDS ${zub_xui_font_files} ${CMAKE_CURRENT_SOURCE_DIR}/embed_fonts.cmake
  COMMENT "Embedding interface fonts"
  VERBATIM)
target_sources(zub_xui PRIVATE ${zub_xui_fonts_source})
