# Embeds the interface fonts in the program, so a game's text looks the same on
# every machine: the font files of Debian's fonts-inter and fonts-jetbrains-mono
# become byte arrays of a generated source in the build folder.
set(zub_xui_font_entries
  "inter_regular=opentype/inter/Inter-Regular.otf"
  "inter_medium=opentype/inter/Inter-Medium.otf"
  "inter_semibold=opentype/inter/Inter-SemiBold.otf"
  "jetbrains_mono_regular=truetype/jetbrains-mono/JetBrainsMono-Regular.ttf")
set(zub_xui_font_args "")
foreach(entry ${zub_xui_font_entries})
  string(REPLACE "=" ";" parts "${entry}")
  list(GET parts 0 font_name)
  list(GET parts 1 font_rel)
  find_file(ZUB_FONT_${font_name} ${font_rel} PATHS /usr/share/fonts /usr/local/share/fonts NO_DEFAULT_PATH)
  if(NOT ZUB_FONT_${font_name})
    message(FATAL_ERROR "font ${font_rel} not found: run tools/install-deps.sh (fonts-inter, fonts-jetbrains-mono)")
  endif()
  list(APPEND zub_xui_font_args "${font_name}=${ZUB_FONT_${font_name}}")
endforeach()

zub_embed_files(zub_xui embedded_fonts
  HEADER zub/xui/fonts.hpp NAMESPACE zub::xui TABLE embedded_fonts TYPE EmbeddedFont
  COMMENT "Embedding interface fonts" FILES ${zub_xui_font_args})
