# SPDX-License-Identifier: MIT
# The fuzz targets, each by its name (fuzz_NAME.cpp holds LLVMFuzzerTestOneInput), its other
# sources and what it links. The file that includes this one defines
#   kq_fuzz_target(NAME [SOURCES source...] LIBRARIES library...)
# fuzz/CMakeLists.txt as libFuzzer programs, fuzz/regressions.cmake as the replay of the
# target's regression fixtures in the tests' builds.
kq_fuzz_target(information LIBRARIES kqbitmapio_static)
kq_fuzz_target(read LIBRARIES kqbitmapio)
kq_fuzz_target(rle LIBRARIES kqbitmapio_static)
kq_fuzz_target(survey LIBRARIES kq_findings_core)
# kqbmp's source readers, its info and check commands, and its packing read back through the
# library.
kq_fuzz_target(tool_pack LIBRARIES kqbmp_core)
kq_fuzz_target(tool_info
  SOURCES ${CMAKE_SOURCE_DIR}/tools/kqbmp/commands/info_command.cpp
          ${CMAKE_SOURCE_DIR}/tools/kqbmp/commands/check_command.cpp
  LIBRARIES kqbmp_core)
kq_fuzz_target(tool_roundtrip LIBRARIES kqbmp_core)
