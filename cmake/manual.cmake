# SPDX-License-Identifier: MIT
# The manual pages, written in scdoc (docs/man/*.scd) and turned into roff when the project is
# built, compressed as Debian installs them: kqbmp(1) goes with the tool, kqbitmapio(3) with the
# development files.
find_program(KQ_SCDOC scdoc REQUIRED)
find_program(KQ_GZIP gzip REQUIRED)

set(KQ_MANUAL_PAGES)
foreach(page kqbmp.1:tool kqbitmapio.3:development)
  string(REPLACE ":" ";" page ${page})
  list(GET page 0 name)
  list(GET page 1 component)
  string(REGEX REPLACE ".*\\." "" section ${name})
  set(source ${CMAKE_BINARY_DIR}/man/${name}.scd)
  set(page ${CMAKE_BINARY_DIR}/man/${name}.gz)
  configure_file(${CMAKE_SOURCE_DIR}/docs/man/${name}.scd ${source} @ONLY)
  add_custom_command(OUTPUT ${page}
    COMMAND sh -c "\"$0\" <\"$1\" | \"$2\" -9n >\"$3\"" ${KQ_SCDOC} ${source} ${KQ_GZIP} ${page}
    DEPENDS ${source} COMMENT "Manual page ${name}" VERBATIM)
  list(APPEND KQ_MANUAL_PAGES ${page})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${component})
endforeach()
add_custom_target(manual ALL DEPENDS ${KQ_MANUAL_PAGES})
