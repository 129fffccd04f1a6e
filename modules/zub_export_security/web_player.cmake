# The web player's page script, web/zub.js, embedded in the library at build time.
set(zub_web_script ${CMAKE_CURRENT_SOURCE_DIR}/web/zub.js)
set(zub_web_script_source ${CMAKE_CURRENT_BINARY_DIR}/generated/web_player_script_bytes.cpp)
add_custom_command(
  OUTPUT ${zub_web_script_source}
  COMMAND ${CMAKE_COMMAND} "-DINPUT=${zub_web_script}" "-DOUTPUT=${zub_web_script_source}"
          -P ${CMAKE_CURRENT_SOURCE_DIR}/web/embed_script.cmake
  DEPENDS ${zub_web_script} ${CMAKE_CURRENT_SOURCE_DIR}/web/embed_script.cmake
  COMMENT "Embedding the web player page script"
  VERBATIM)
target_sources(zub_export_security PRIVATE ${zub_web_script_source})
if(TARGET zub_export_security_web_player_script_test)
  target_compile_definitions(zub_export_security_web_player_script_test PRIVATE
    ZUB_WEB_SCRIPT="${zub_web_script}")
endif()
