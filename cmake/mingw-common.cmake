# SPDX-License-Identifier: MIT
# What both Windows cross-builds share, for the target KQ_MINGW_TARGET (i686-w64-mingw32 or
# x86_64-w64-mingw32): Debian's mingw-w64 of the posix thread model, which has std::mutex, and
# the run-time linked statically, so that the DLL needs nothing beside the system's own DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${KQ_MINGW_TARGET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KQ_MINGW_TARGET}-g++-posix)
set(CMAKE_RC_COMPILER ${KQ_MINGW_TARGET}-windres)
set(CMAKE_DLLTOOL ${KQ_MINGW_TARGET}-dlltool)
set(CMAKE_FIND_ROOT_PATH /usr/${KQ_MINGW_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
