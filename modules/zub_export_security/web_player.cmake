# The web player's page script, web/zub.js, embedded in the library at build time.
set(zub_web_script ${CMAKE_CURRENT_SOURCE_DIR}/web/zub.js)
zub_embed_files(zub_export_security web_player_script_bytes
  HEADER web_player_script_bytes.hpp NAMESPACE zub::export_security
  COMMENT "Embedding the web player page script" FILES "web_player_script_bytes=${zub_web_script}")
if(TARGET zub_export_security_web_player_script_test)
  target_compile_definitions(zub_export_security_web_player_script_test PRIVATE
    ZUB_WEB_SCRIPT="${zub_web_script}")
endif()
