# The fuzz build (ZUB_FUZZ=ON, in a build folder of its own). GCC builds everything with
# AddressSanitizer, UndefinedBehaviorSanitizer and coverage callbacks; clang cannot build
# this code against GCC's standard library, so libFuzzer's engine comes prebuilt from the
# compiler-rt package and fuzz/coverage.cpp turns GCC's callbacks into its counters.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  message(FATAL_ERROR "ZUB_FUZZ needs GCC (its -fsanitize-coverage=trace-pc)")
endif()

# Built before the flags below, so the callbacks do not call themselves.
add_library(zub_fuzz_coverage STATIC ${CMAKE_SOURCE_DIR}/fuzz/coverage.cpp)

add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer
                    -fsanitize-coverage=trace-pc,trace-cmp)
add_link_options(-fsanitize=address,undefined)
# Every program of this build calls the callbacks, so every program gets them.
link_libraries(zub_fuzz_coverage)

# The engine's archive also defines __sanitizer_cov_trace_pc (as a stub that refuses
# GCC's coverage); a copy with that symbol weakened lets ours win.
file(GLOB zub_fuzz_engines /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a)
if(NOT zub_fuzz_engines)
  message(FATAL_ERROR "ZUB_FUZZ needs libFuzzer's engine: install libclang-rt-14-dev")
endif()
list(SORT zub_fuzz_engines COMPARE NATURAL ORDER DESCENDING)
list(GET zub_fuzz_engines 0 ZUB_FUZZ_ENGINE_ARCHIVE)
find_program(ZUB_OBJCOPY objcopy REQUIRED)
set(ZUB_FUZZ_ENGINE ${CMAKE_BINARY_DIR}/fuzz/libzub_fuzz_engine.a)
add_custom_command(OUTPUT ${ZUB_FUZZ_ENGINE}
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/fuzz
                   COMMAND ${ZUB_OBJCOPY} --weaken-symbol=__sanitizer_cov_trace_pc
                           ${ZUB_FUZZ_ENGINE_ARCHIVE} ${ZUB_FUZZ_ENGINE}
                   DEPENDS ${ZUB_FUZZ_ENGINE_ARCHIVE}
                   COMMENT "Weakening the fuzz engine's trace-pc stub")
add_custom_target(zub_fuzz_engine_archive DEPENDS ${ZUB_FUZZ_ENGINE})
add_library(zub_fuzz_engine INTERFACE)
add_dependencies(zub_fuzz_engine zub_fuzz_engine_archive)
target_link_libraries(zub_fuzz_engine INTERFACE ${ZUB_FUZZ_ENGINE} pthread dl m)
