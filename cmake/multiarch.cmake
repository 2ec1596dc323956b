# SPDX-License-Identifier: MIT
# The library folder of a Debian system is the multiarch one (lib/x86_64-linux-gnu), which
# GNUInstallDirs picks only for the prefix /usr. Every install tree here takes it, whatever its
# prefix, so that a tree and the packages made from it have one layout; dpkg-architecture names
# the folder. A library folder given on the command line is kept; the plain "lib" that
# GNUInstallDirs left in the cache of an older build folder is not.
if(NOT WIN32)
  get_property(KQ_LIBDIR_HELP CACHE CMAKE_INSTALL_LIBDIR PROPERTY HELPSTRING)
  find_program(KQ_DPKG_ARCHITECTURE dpkg-architecture)
  if(KQ_DPKG_ARCHITECTURE AND (NOT DEFINED CMAKE_INSTALL_LIBDIR OR
                               KQ_LIBDIR_HELP STREQUAL "Object code libraries (lib)"))
    execute_process(COMMAND ${KQ_DPKG_ARCHITECTURE} -qDEB_HOST_MULTIARCH
                    OUTPUT_VARIABLE KQ_MULTIARCH OUTPUT_STRIP_TRAILING_WHITESPACE
                    ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
    set(CMAKE_INSTALL_LIBDIR lib/${KQ_MULTIARCH} CACHE PATH
        "Object code libraries (multiarch, from dpkg-architecture)" FORCE)
  endif()
endif()
