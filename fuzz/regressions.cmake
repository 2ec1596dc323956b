# SPDX-License-Identifier: MIT
# The inputs the fuzz targets found (tests/fuzz-regressions/NAME/), replayed by ctest in the
# tests' builds, each through its target's code with a plain main (fuzz/replay_main.cpp) and
# the target's limits (fuzz/limits.txt), for the targets that have such inputs. The targets use
# the Win32 layer's test hooks and POSIX files: this is where the layer is, not Windows.
function(kq_fuzz_target name)
  set(fixtures ${CMAKE_SOURCE_DIR}/tests/fuzz-regressions/${name})
  if(NOT IS_DIRECTORY ${fixtures})
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 KQ "" "" "SOURCES;LIBRARIES")
  set(program fuzz_${name}_replay)
  add_executable(${program} ${CMAKE_SOURCE_DIR}/fuzz/fuzz_${name}.cpp
                            ${CMAKE_SOURCE_DIR}/fuzz/replay_main.cpp ${KQ_SOURCES})
  # The hooks' library first, so that it stands in front of kqwin32's global memory.
  target_link_libraries(${program} PRIVATE kqwin32_testing ${KQ_LIBRARIES})
  kq_our_code(${program})
  file(STRINGS ${CMAKE_SOURCE_DIR}/fuzz/limits.txt limits REGEX "^${name} ")
  string(REGEX REPLACE "^${name} +" "" limits "${limits}")
  separate_arguments(limits UNIX_COMMAND "${limits}")
  set(test fuzz_regressions_${name})
  add_test(NAME ${test} COMMAND ${program} ${limits} ${fixtures})
  set_tests_properties(${test} PROPERTIES TIMEOUT 300)
  if(KQ_SANITIZE)
    # The sanitizer's allocator holds the allocation limit.
    target_compile_definitions(${program} PRIVATE KQ_REPLAY_SANITIZED)
    string(REGEX MATCH "-malloc_limit_mb=([0-9]+)" limit "${limits}")
    set_tests_properties(${test} PROPERTIES ENVIRONMENT_MODIFICATION
      "ASAN_OPTIONS=string_append::max_allocation_size_mb=${CMAKE_MATCH_1}:allocator_may_return_null=0")
  elseif(KQ_THREAD_SANITIZE)
    target_compile_definitions(${program} PRIVATE KQ_REPLAY_SANITIZED)
  endif()
endfunction()
include(${CMAKE_SOURCE_DIR}/fuzz/targets.cmake)
