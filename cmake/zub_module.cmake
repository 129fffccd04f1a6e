# zub_module(NAME [GPU_TESTS] [DEPS module...] [LIBS library...] [TEST_LIBS library...])
#
# Declares the library of one engine module from the folder it is called in (static, or
# shared in sanitizer builds, see ZUB_LIBRARY_KIND in the root CMakeLists.txt):
# include/ is its public interface, src/**.cpp its sources, tests/*_test.cpp one test
# program each (NAME_FILE). DEPS are other zub modules, LIBS outside libraries that
# users of the module see too, TEST_LIBS what only the tests link. GPU_TESTS marks
# tests that load the Vulkan driver: the loader unloads the driver before the
# leak check, so LeakSanitizer cannot tell the driver's own allocations from ours
# and is switched off for them in sanitizer builds (GPU memory has its own leak
# report, which the tests check).
function(zub_module name)
  cmake_parse_arguments(ZM "GPU_TESTS" "" "DEPS;LIBS;TEST_LIBS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  if(srcs)
    add_library(${name} ${ZUB_LIBRARY_KIND} ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                       PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ZM_DEPS} ${ZM_LIBS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(${name} INTERFACE ${ZM_DEPS} ${ZM_LIBS})
  endif()

  if(ZUB_TESTS)
    # One test program per test file, so a test file that does not build yet
    # does not hold back the others of the module.
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
    foreach(test ${tests})
      get_filename_component(stem ${test} NAME_WE)
      set(exe ${name}_${stem})
      add_executable(${exe} ${test})
      target_include_directories(${exe} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src
                                                ${CMAKE_CURRENT_SOURCE_DIR}/tests)
      target_link_libraries(${exe} PRIVATE ${name} ${ZM_TEST_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
      target_compile_definitions(${exe} PRIVATE
        ZUB_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
        ZUB_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        ZUB_BINARY_DIR="${CMAKE_BINARY_DIR}")
      set(props "")
      if(ZUB_SANITIZE AND ZM_GPU_TESTS)
        list(APPEND props ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
      elseif(ZUB_SANITIZE)
        list(APPEND props ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tools/lsan.supp")
      endif()
      # Tests that run the whole editor window take turns: each drives a full editor on
      # the software device, and their frame counts and waits assume no second one.
      file(READ ${test} test_source)
      if(test_source MATCHES "run_on_own_display|xvfb-run")
        list(APPEND props RESOURCE_LOCK xvfb_run)
      endif()
      set(env "")
      if(props)
        set(env PROPERTIES ${props})
      endif()
      gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST
                           WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} ${env})
    endforeach()
  endif()
endfunction()
