# Programs the shell's tests start: a stand-in MCP server and a probe that runs the
# player-window start from wherever it is copied.
if(ZUB_TESTS)
  add_executable(zub_mcp_stub ${CMAKE_CURRENT_LIST_DIR}/mcp_stub.cpp)
  target_link_libraries(zub_mcp_stub PRIVATE Boost::headers Threads::Threads)
  add_executable(zub_player_window_probe ${CMAKE_CURRENT_LIST_DIR}/player_window_probe.cpp)
  target_link_libraries(zub_player_window_probe PRIVATE zub_editor_shell)
  foreach(test mcp_server_test player_window_test native_code_window_test)
    if(TARGET zub_editor_shell_${test})
      add_dependencies(zub_editor_shell_${test} zub_mcp_stub zub_player_window_probe)
      target_compile_definitions(zub_editor_shell_${test} PRIVATE
        ZUB_MCP_STUB="$<TARGET_FILE:zub_mcp_stub>"
        ZUB_PLAYER_PROBE="$<TARGET_FILE:zub_player_window_probe>")
    endif()
  endforeach()
endif()

# A native Torvel editor library that the native host's tests load.
if(ZUB_TESTS)
  add_library(zub_native_editor_stub MODULE ${CMAKE_CURRENT_LIST_DIR}/native_editor_stub.cpp)
  foreach(test native_code_window_test mcp_server_test)
    if(TARGET zub_editor_shell_${test})
      target_link_libraries(zub_editor_shell_${test} PRIVATE zub_torvel_test_support)
    endif()
  endforeach()
  if(TARGET zub_editor_shell_native_torvel_host_test)
    add_dependencies(zub_editor_shell_native_torvel_host_test zub_native_editor_stub)
    target_link_libraries(zub_editor_shell_native_torvel_host_test PRIVATE zub_torvel_test_support)
    target_compile_definitions(zub_editor_shell_native_torvel_host_test PRIVATE
      ZUB_NATIVE_EDITOR_STUB="$<TARGET_FILE:zub_native_editor_stub>")
  endif()
endif()

# Closes a window as a window manager does, for the tests of closing the real windows.
if(ZUB_TESTS)
  add_executable(zub_wm_close ${CMAKE_CURRENT_LIST_DIR}/wm_close.cpp)
  target_link_libraries(zub_wm_close PRIVATE X11)
  # What the X server takes from all its clients: the events sent and the windows destroyed.
  add_executable(zub_x_requests ${CMAKE_CURRENT_LIST_DIR}/x_requests.cpp)
  target_link_libraries(zub_x_requests PRIVATE X11 Xtst)
  foreach(test window_close_test real_endings_test window_actions_test)
    if(TARGET zub_editor_shell_${test})
      add_dependencies(zub_editor_shell_${test} zub_wm_close zub_x_requests)
      target_compile_definitions(zub_editor_shell_${test} PRIVATE ZUB_WM_CLOSE="$<TARGET_FILE:zub_wm_close>"
                                 ZUB_X_REQUESTS="$<TARGET_FILE:zub_x_requests>")
    endif()
  endforeach()
endif()
