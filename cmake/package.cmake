# Release packages, made by CPack from what `cmake --install` puts in place:
#   Linux:   cmake --build build/native --target package
#            -> kqbitmapio_<version>_<arch>.deb and kqbitmapio_<version>_<arch>.tar.gz
#   Windows: cmake --build build/win32 (or build/win64) --target package
#            -> kqbitmapio-<version>-win32.zip (or -win64.zip)
set(CPACK_PACKAGE_NAME kqbitmapio)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "kqbitmapio")
set(CPACK_PACKAGE_CONTACT "kqbitmapio maintainers <maintainers@kqbitmapio.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "page-image loading library: BMP files and page containers into global memory blocks")
set(CPACK_PACKAGE_DESCRIPTION
    "kqbitmapio reads plain BMP files and page containers (an 11-byte page mark before each\n\
complete BMP file), answers an information query and decodes one page into bilevel rows or a\n\
packed DIB in global memory blocks that the host owns. The package holds the library, its Win32\n\
subset libkqwin32, the headers, the kqbmp tool, pkg-config and CMake files and the documents.")
# Release binaries carry no debug information.
set(CPACK_STRIP_FILES ON)
set(CPACK_VERBATIM_VARIABLES ON)

if(WIN32)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_PACKAGE_FILE_NAME kqbitmapio-${PROJECT_VERSION}-win64)
  else()
    set(CPACK_PACKAGE_FILE_NAME kqbitmapio-${PROJECT_VERSION}-win32)
  endif()
  set(CPACK_GENERATOR ZIP)
else()
  find_program(KQ_DPKG dpkg)
  if(KQ_DPKG)
    execute_process(COMMAND ${KQ_DPKG} --print-architecture OUTPUT_VARIABLE KQ_DEB_ARCH
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
  else()
    set(KQ_DEB_ARCH ${CMAKE_SYSTEM_PROCESSOR})
  endif()
  set(CPACK_PACKAGE_FILE_NAME kqbitmapio_${PROJECT_VERSION}_${KQ_DEB_ARCH})
  set(CPACK_GENERATOR DEB TGZ)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${KQ_DEB_ARCH})
  set(CPACK_DEBIAN_PACKAGE_SECTION libs)
  # dpkg-shlibdeps states the run-time dependencies of every binary in the package (the C and
  # C++ run-times now, and whatever libraries kqbmp links later); libkqwin32 is the package's
  # own, found through the binaries' run path.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The Python package needs only python3; numpy and Pillow only for to_numpy, to_pil and the
  # plugin.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "python3")
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "python3-numpy, python3-pil")
  # A shlibs file for packages built against ours; with it come the maintainer scripts that run
  # ldconfig, so that the loader's cache knows the libraries in /usr/lib.
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
endif()
include(CPack)
