# SPDX-License-Identifier: MIT
# Cross-build of the 32-bit Windows DLL; tests run under wine.
set(KQ_MINGW_TARGET i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
