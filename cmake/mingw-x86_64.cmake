# SPDX-License-Identifier: MIT
# Cross-build of the 64-bit Windows DLL; tests run under 64-bit wine.
set(KQ_MINGW_TARGET x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
# Debian's wine64 package puts its loader here rather than on PATH.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
