# SPDX-License-Identifier: MIT
# What `cmake --install` puts in place, in the components the Debian packages are made of:
#   runtime      the shared libraries (the DLL on Windows)           -> libkqbitmapio1
#   development  headers, .so links, import libraries, pkg-config and CMake files, the C
#                interface's manual page and the documents            -> libkqbitmapio-dev
#   tool         kqbmp, its manual page and bash completion           -> kqbmp
#   python       the Python package kqbitmapio                        -> python3-kqbitmapio
#   gdk_pixbuf   the GdkPixbuf loader, MIME type and thumbnailer of page containers, where
#                desktop/gdk-pixbuf builds it                         -> kqbitmapio-gdk-pixbuf
# find_package(kqbitmapio) gives kqbitmapio::kqbitmapio. Where Windows is not, each package's
# folder under share/doc holds its copyright and changelog (cmake/debian.cmake).
include(CMakePackageConfigHelpers)
include(${CMAKE_SOURCE_DIR}/cmake/runtime_libraries.cmake)

set(KQ_MAINTAINER "kqbitmapio maintainers <maintainers@kqbitmapio.invalid>")
# The packages' binaries and the wheel's are stripped with one time stamp (a PE file's header
# holds the time it was stripped at), so that the wheel's DLL is the zip's own, byte for byte,
# and a build is the same every time: SOURCE_DATE_EPOCH when it is set, else the date of the
# newest version in CHANGELOG.md.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(KQ_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  execute_process(COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/packaging/debian/changelog.py
                          --epoch ${CMAKE_SOURCE_DIR}/CHANGELOG.md
                  OUTPUT_VARIABLE KQ_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/CHANGELOG.md)
endif()
set(KQ_COMPONENTS runtime development tool python)
set(KQ_PACKAGE_runtime libkqbitmapio${PROJECT_VERSION_MAJOR})
set(KQ_PACKAGE_development libkqbitmapio-dev)
set(KQ_PACKAGE_tool kqbmp)
set(KQ_PACKAGE_python python3-kqbitmapio)
if(TARGET kqbitmapio_pixbuf_loader)
  list(APPEND KQ_COMPONENTS gdk_pixbuf)
  set(KQ_PACKAGE_gdk_pixbuf kqbitmapio-gdk-pixbuf)
endif()

kq_runtime_libraries(KQ_RUNTIME_LIBRARIES)
set(KQ_INSTALL_HEADERS include/kqbitmapio.h include/kqbitmapio_version.h src/findings/kqfindings.h)
if(NOT WIN32)
  list(APPEND KQ_INSTALL_HEADERS src/platform/kqwin32.h)
endif()

install(TARGETS ${KQ_RUNTIME_LIBRARIES} EXPORT kqbitmapioTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime
          NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(TARGETS kqbmp RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
install(FILES ${KQ_INSTALL_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        COMPONENT development)

# The documents go with the development files. On Windows, where the zip is one folder for
# everyone, they keep the project's own folder, with the licence and the changelog; on
# Windows also the definition file, the import library for Microsoft's linker and the notes
# on linking, at the top where a host's developer looks first.
file(GLOB KQ_INSTALL_DOCS ${CMAKE_SOURCE_DIR}/docs/*.md)
if(WIN32)
  set(KQ_DOCUMENTS_DIR ${CMAKE_INSTALL_DOCDIR})
  install(FILES CHANGELOG.md DESTINATION ${KQ_DOCUMENTS_DIR} COMPONENT development)
  install(FILES LICENSE ${KQ_EXPORTS_DEF} ${CMAKE_SOURCE_DIR}/docs/windows/README.txt
          DESTINATION . COMPONENT development)
  install(FILES ${CMAKE_BINARY_DIR}/kqbitmapio.lib DESTINATION ${CMAKE_INSTALL_LIBDIR}
          COMPONENT development)
else()
  set(KQ_DOCUMENTS_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${KQ_PACKAGE_development})
endif()
install(FILES README.md ${KQ_INSTALL_DOCS} DESTINATION ${KQ_DOCUMENTS_DIR}
        COMPONENT development)
if(NOT WIN32)
  # kqbmp's manual page sends its readers to the layout that pack writes: it comes with the tool.
  install(FILES ${CMAKE_SOURCE_DIR}/docs/container-format.md
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${KQ_PACKAGE_tool} COMPONENT tool)
endif()

set(KQ_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/kqbitmapio)
install(EXPORT kqbitmapioTargets NAMESPACE kqbitmapio:: DESTINATION ${KQ_CMAKE_DIR}
        COMPONENT development)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/kqbitmapioConfig.cmake.in
  ${CMAKE_BINARY_DIR}/kqbitmapioConfig.cmake INSTALL_DESTINATION ${KQ_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/kqbitmapioConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/kqbitmapioConfig.cmake
              ${CMAKE_BINARY_DIR}/kqbitmapioConfigVersion.cmake
        DESTINATION ${KQ_CMAKE_DIR} COMPONENT development)

if(NOT WIN32)
  # The prefix from the .pc file's own folder, so that the tree may move.
  file(RELATIVE_PATH KQ_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
  string(REGEX REPLACE "/$" "" KQ_PC_TO_PREFIX "${KQ_PC_TO_PREFIX}")
  configure_file(${CMAKE_SOURCE_DIR}/cmake/kqbitmapio.pc.in ${CMAKE_BINARY_DIR}/kqbitmapio.pc
                 @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/kqbitmapio.pc
          DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/bash-completion/kqbmp
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions COMPONENT tool)
endif()

# Installed binaries find the libraries of their own tree, wherever the prefix is: each
# library those beside it, kqbmp the ones in the tree's library folder.
if(NOT WIN32)
  set_target_properties(${KQ_RUNTIME_LIBRARIES} PROPERTIES INSTALL_RPATH "$ORIGIN")
  set_target_properties(kqbmp PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
endif()

include(${CMAKE_SOURCE_DIR}/cmake/manual.cmake)
include(${CMAKE_SOURCE_DIR}/cmake/python.cmake)
if(NOT WIN32)
  include(${CMAKE_SOURCE_DIR}/cmake/debian.cmake)
endif()
