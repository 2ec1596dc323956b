# What `cmake --install` puts in place: the DLL or shared library with its import library, the
# public headers, kqbmp, the documents, a CMake package (find_package(kqbitmapio) gives
# kqbitmapio::kqbitmapio) and, where Windows is not, a pkg-config file.
include(CMakePackageConfigHelpers)

set(KQ_INSTALL_TARGETS kqbitmapio kqfindings kqbmp)
set(KQ_INSTALL_HEADERS include/kqbitmapio.h include/kqbitmapio_version.h)
if(NOT WIN32)
  list(APPEND KQ_INSTALL_TARGETS kqwin32)
  list(APPEND KQ_INSTALL_HEADERS src/platform/kqwin32.h)
endif()

install(TARGETS ${KQ_INSTALL_TARGETS} EXPORT kqbitmapioTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${KQ_INSTALL_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# The documents; on Windows also the definition file, the import library for Microsoft's linker
# and the notes on linking, at the top where a host's developer looks first.
file(GLOB KQ_INSTALL_DOCS ${CMAKE_SOURCE_DIR}/docs/*.md)
install(FILES README.md ${KQ_INSTALL_DOCS} DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(WIN32)
  install(FILES ${KQ_EXPORTS_DEF} ${CMAKE_SOURCE_DIR}/docs/windows/README.txt DESTINATION .)
  install(FILES ${CMAKE_BINARY_DIR}/kqbitmapio.lib DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()

set(KQ_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/kqbitmapio)
install(EXPORT kqbitmapioTargets NAMESPACE kqbitmapio:: DESTINATION ${KQ_CMAKE_DIR})
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/kqbitmapioConfig.cmake.in
  ${CMAKE_BINARY_DIR}/kqbitmapioConfig.cmake INSTALL_DESTINATION ${KQ_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/kqbitmapioConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/kqbitmapioConfig.cmake
              ${CMAKE_BINARY_DIR}/kqbitmapioConfigVersion.cmake
        DESTINATION ${KQ_CMAKE_DIR})

if(NOT WIN32)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/kqbitmapio.pc.in ${CMAKE_BINARY_DIR}/kqbitmapio.pc
                 @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/kqbitmapio.pc
          DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endif()

# Installed binaries find the library of their own tree, wherever the prefix is: the library
# finds libkqwin32 beside itself, kqbmp the libraries in the tree's library folder.
if(NOT WIN32)
  set_target_properties(kqbitmapio kqfindings PROPERTIES INSTALL_RPATH "$ORIGIN")
  set_target_properties(kqbmp PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
endif()

include(${CMAKE_SOURCE_DIR}/cmake/python.cmake)
