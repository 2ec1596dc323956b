# SPDX-License-Identifier: MIT
# The Debian side of the install (where Windows is not): every package's copyright (the
# machine-readable format, from LICENSE) and changelog (from CHANGELOG.md) in its folder under
# share/doc, and the control files of the run-time package: its shlibs and its ldconfig
# trigger.

# copyright: the licence text below "Copyright ...", one space in, blank lines as " .".
file(READ ${CMAKE_SOURCE_DIR}/LICENSE KQ_LICENSE)
string(FIND "${KQ_LICENSE}" "Permission is hereby granted" KQ_LICENSE_START)
string(SUBSTRING "${KQ_LICENSE}" ${KQ_LICENSE_START} -1 KQ_LICENSE)
string(STRIP "${KQ_LICENSE}" KQ_LICENSE)
string(REPLACE "\n\n" "\n.\n" KQ_LICENSE "${KQ_LICENSE}")
string(REPLACE "\n" "\n " KQ_LICENSE "${KQ_LICENSE}")
set(KQ_COPYRIGHT ${CMAKE_BINARY_DIR}/debian/copyright)
file(WRITE ${KQ_COPYRIGHT} "\
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: kqbitmapio
Upstream-Contact: ${KQ_MAINTAINER}

Files: *
Copyright: 2026 the kqbitmapio authors
License: Expat
Comment: The MIT licence (SPDX-License-Identifier: MIT), which this format calls Expat.

License: Expat
 ${KQ_LICENSE}
")

set(KQ_CHANGELOG ${CMAKE_BINARY_DIR}/debian/changelog.gz)
add_custom_command(OUTPUT ${KQ_CHANGELOG}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/packaging/debian/changelog.py
          ${CMAKE_SOURCE_DIR}/CHANGELOG.md kqbitmapio ${KQ_MAINTAINER} ${KQ_CHANGELOG}
  DEPENDS ${CMAKE_SOURCE_DIR}/CHANGELOG.md ${CMAKE_SOURCE_DIR}/packaging/debian/changelog.py
  COMMENT "Debian changelog from CHANGELOG.md" VERBATIM)
add_custom_target(debian_changelog ALL DEPENDS ${KQ_CHANGELOG})

# A native package's changelog is changelog.gz (Debian policy 12.7).
foreach(component IN LISTS KQ_COMPONENTS)
  install(FILES ${KQ_COPYRIGHT} ${KQ_CHANGELOG}
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${KQ_PACKAGE_${component}}
          COMPONENT ${component})
endforeach()

# All run-time libraries share one package, as policy 8.1 allows for libraries of one source
# whose sonames always change together: each soname's number is the project's major version.
set(KQ_SHLIBS)
foreach(library IN LISTS KQ_RUNTIME_LIBRARIES)
  get_target_property(soversion ${library} SOVERSION)
  if(NOT soversion STREQUAL PROJECT_VERSION_MAJOR)
    message(FATAL_ERROR "${library}: SOVERSION ${soversion}; the run-time libraries of "
                        "${KQ_PACKAGE_runtime} are versioned ${PROJECT_VERSION_MAJOR} together")
  endif()
  get_target_property(name ${library} OUTPUT_NAME)
  if(NOT name)
    set(name ${library})
  endif()
  string(APPEND KQ_SHLIBS
         "lib${name} ${soversion} ${KQ_PACKAGE_runtime} (>= ${PROJECT_VERSION})\n")
endforeach()
file(WRITE ${CMAKE_BINARY_DIR}/debian/shlibs "${KQ_SHLIBS}")
file(WRITE ${CMAKE_BINARY_DIR}/debian/triggers "activate-noawait ldconfig\n")
# The binaries of each package with binaries, as built, for dpkg-shlibdeps when the packages
# are made (cmake/cpack_project.cmake.in): the run-time libraries, kqbmp, and the GdkPixbuf
# loader where it is built.
set(KQ_SHLIBDEPS_COMPONENTS runtime tool)
set(KQ_SHLIBDEPS_FILES_runtime)
foreach(library IN LISTS KQ_RUNTIME_LIBRARIES)
  list(APPEND KQ_SHLIBDEPS_FILES_runtime "$<TARGET_FILE:${library}>")
endforeach()
set(KQ_SHLIBDEPS_FILES_tool "$<TARGET_FILE:kqbmp>")
if(TARGET kqbitmapio_pixbuf_loader)
  list(APPEND KQ_SHLIBDEPS_COMPONENTS gdk_pixbuf)
  set(KQ_SHLIBDEPS_FILES_gdk_pixbuf "$<TARGET_FILE:kqbitmapio_pixbuf_loader>")
endif()
set(KQ_SHLIBDEPS_SETTINGS "set(KQ_SHLIBDEPS_COMPONENTS \"${KQ_SHLIBDEPS_COMPONENTS}\")\n")
foreach(component IN LISTS KQ_SHLIBDEPS_COMPONENTS)
  string(APPEND KQ_SHLIBDEPS_SETTINGS
         "set(KQ_SHLIBDEPS_FILES_${component} \"${KQ_SHLIBDEPS_FILES_${component}}\")\n")
endforeach()
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/debian/shlibdeps-files.cmake
     CONTENT "${KQ_SHLIBDEPS_SETTINGS}")
