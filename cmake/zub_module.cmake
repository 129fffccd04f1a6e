# zub_module(NAME [DEPS module...] [LIBS library...] [TEST_LIBS library...])
#
# Declares the static library of one engine module from the folder it is called in:
# include/ is its public interface, src/**.cpp its sources, tests/*_test.cpp one test
# program named NAME_tests. DEPS are other zub modules, LIBS outside libraries that
# users of the module see too, TEST_LIBS what only the tests link.
function(zub_module name)
  cmake_parse_arguments(ZM "" "" "DEPS;LIBS;TEST_LIBS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                       PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ZM_DEPS} ${ZM_LIBS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(${name} INTERFACE ${ZM_DEPS} ${ZM_LIBS})
  endif()

  if(ZUB_TESTS)
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
    if(tests)
      add_executable(${name}_tests ${tests})
      target_include_directories(${name}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src
                                                      ${CMAKE_CURRENT_SOURCE_DIR}/tests)
      target_link_libraries(${name}_tests PRIVATE ${name} ${ZM_TEST_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
      target_compile_definitions(${name}_tests PRIVATE
        ZUB_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
        ZUB_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        ZUB_BINARY_DIR="${CMAKE_BINARY_DIR}")
      gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST
                           WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    endif()
  endif()
endfunction()
