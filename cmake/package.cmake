# SPDX-License-Identifier: MIT
# Release packages, made by CPack from the install components (cmake/install.cmake):
#   Linux:   cmake --build build/native --target package
#            -> libkqbitmapio1_<version>_<arch>.deb, libkqbitmapio-dev_..., kqbmp_...,
#               python3-kqbitmapio_..., kqbitmapio-gdk-pixbuf_... (where it is built), and
#               kqbitmapio_<version>_<arch>.tar.gz of them all
#   Windows: cmake --build build/win32 (or build/win64) --target package
#            -> kqbitmapio-<version>-win32.zip (or -win64.zip), with the Python wheel
set(CPACK_PACKAGE_NAME kqbitmapio)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "kqbitmapio")
set(CPACK_PACKAGE_CONTACT "${KQ_MAINTAINER}")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
# Release binaries carry no debug information.
set(CPACK_STRIP_FILES ON)
set(CPACK_VERBATIM_VARIABLES ON)
# Only the components named here are packaged; tools/check-release.sh compares the packages
# with the whole install, so that a file of no component cannot go missing unseen.
set(CPACK_COMPONENTS_ALL ${KQ_COMPONENTS})

# The binaries are stripped with the build's one time stamp (KQ_SOURCE_DATE_EPOCH).
configure_file(${CMAKE_SOURCE_DIR}/cmake/cpack_project.cmake.in
               ${CMAKE_BINARY_DIR}/CPackProjectConfig.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackProjectConfig.cmake)

if(WIN32)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_PACKAGE_FILE_NAME kqbitmapio-${PROJECT_VERSION}-win64)
  else()
    set(CPACK_PACKAGE_FILE_NAME kqbitmapio-${PROJECT_VERSION}-win32)
  endif()
  set(CPACK_GENERATOR ZIP)
  include(CPack)
  return()
endif()

find_program(KQ_DPKG dpkg REQUIRED)
execute_process(COMMAND ${KQ_DPKG} --print-architecture OUTPUT_VARIABLE KQ_DEB_ARCH
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(CPACK_PACKAGE_FILE_NAME kqbitmapio_${PROJECT_VERSION}_${KQ_DEB_ARCH})
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${KQ_DEB_ARCH})
set(CPACK_DEBIAN_PACKAGE_SOURCE kqbitmapio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Each package's description: its first line the synopsis. Every package but the run-time one
# depends on that one at this very version.
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(KQ_ABOUT "kqbitmapio reads plain BMP files and page containers (an 11-byte page mark
before each complete BMP file), answers an information query and decodes
one page into bilevel rows or a packed DIB in global memory blocks that the
host owns, reporting progress by window message or callback.")

# The run-time libraries. No CPack shlibs and no dpkg-shlibdeps here: either would add
# maintainer scripts that call ldconfig, where Debian wants the ldconfig trigger, and CPack's
# dpkg-shlibdeps takes whatever the machine has installed of our own packages for the
# libraries' packages. The shlibs and the trigger are control files of our own
# (cmake/debian.cmake), and the dependencies of every package with binaries are asked of
# dpkg-shlibdeps when the packages are made (cmake/cpack_project.cmake.in).
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${KQ_PACKAGE_runtime})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA
    ${CMAKE_BINARY_DIR}/debian/shlibs ${CMAKE_BINARY_DIR}/debian/triggers)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "BMP and page container loading library
${KQ_ABOUT}

This package holds the shared libraries: libkqbitmapio, libkqwin32 (its
layer of the Win32 calls it needs) and libkqfindings (where its reading of a
page differs from what the file means).")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME ${KQ_PACKAGE_development})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "BMP and page container loading library (development files)
${KQ_ABOUT}

This package holds the headers, the pkg-config and CMake files, the manual
page kqbitmapio(3) and the documents for building hosts against the
library.")

# kqbmp's dependencies from its binary (cmake/cpack_project.cmake.in); our libraries are
# stated through the component's dependency on the run-time package.
set(CPACK_DEBIAN_TOOL_PACKAGE_NAME ${KQ_PACKAGE_tool})
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_TOOL_DESCRIPTION "show, read, extract and pack BMP files and page containers
${KQ_ABOUT}

This package holds kqbmp, which shows what such files hold, turns their
pages into PNG, TIFF, BMP or PBM pictures, and packs pictures into page
containers.")

# numpy and Pillow only for Page.to_numpy, Page.to_pil and the Pillow plugin.
set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME ${KQ_PACKAGE_python})
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3:any")
set(CPACK_DEBIAN_PYTHON_PACKAGE_SUGGESTS "python3-numpy, python3-pil")
set(CPACK_DEBIAN_PYTHON_DESCRIPTION "BMP and page container loading library (Python 3)
${KQ_ABOUT}

This package holds the Python 3 package kqbitmapio over the library, with
a Pillow plugin that opens page containers.")

if(TARGET kqbitmapio_pixbuf_loader)
  include(${CMAKE_SOURCE_DIR}/desktop/gdk-pixbuf/package.cmake)
endif()

include(CPack)
cpack_add_component(runtime DISPLAY_NAME "Run-time libraries" REQUIRED)
cpack_add_component(development DISPLAY_NAME "Development files" DEPENDS runtime)
cpack_add_component(tool DISPLAY_NAME "kqbmp" DEPENDS runtime)
cpack_add_component(python DISPLAY_NAME "Python package" DEPENDS runtime)
if(TARGET kqbitmapio_pixbuf_loader)
  cpack_add_component(gdk_pixbuf DISPLAY_NAME "GdkPixbuf loader" DEPENDS runtime)
endif()
