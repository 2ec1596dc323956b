# SPDX-License-Identifier: MIT
# The Python wheel: the package kqbitmapio with the run-time libraries inside it, packed
# offline by Debian's setuptools and wheel (python3 -m build --no-isolation) into
#   build/PRESET/kqbitmapio-<version>-py3-none-<platform>.whl
# for linux_x86_64 (or the machine's own), win32 and win_amd64. The Windows zips carry theirs.
# Sanitizer and fuzzing builds make none: their libraries need their instrumentation's
# run-time.
if(KQ_SANITIZE OR KQ_THREAD_SANITIZE OR KQ_FUZZ)
  set(KQ_WHEEL_DEFAULT OFF)
else()
  set(KQ_WHEEL_DEFAULT ON)
endif()
option(KQ_WHEEL "Build the Python wheel" ${KQ_WHEEL_DEFAULT})
if(NOT KQ_WHEEL)
  return()
endif()

# Debian's Python, which has the build modules (tools/setup.sh installs them).
find_program(KQ_WHEEL_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
execute_process(COMMAND ${KQ_WHEEL_PYTHON} -c "import build, setuptools, wheel"
                RESULT_VARIABLE KQ_WHEEL_MODULES OUTPUT_QUIET ERROR_QUIET)
if(NOT KQ_WHEEL_MODULES EQUAL 0)
  message(FATAL_ERROR "The wheel needs python3-build, python3-setuptools and python3-wheel "
                      "(tools/setup.sh installs them), or -DKQ_WHEEL=OFF")
endif()

if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(KQ_WHEEL_PLATFORM win_amd64)
elseif(WIN32)
  set(KQ_WHEEL_PLATFORM win32)
else()
  execute_process(COMMAND ${KQ_WHEEL_PYTHON} -c "import sysconfig; print(sysconfig.get_platform())"
                  OUTPUT_VARIABLE KQ_WHEEL_PLATFORM OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX REPLACE "[-.]" "_" KQ_WHEEL_PLATFORM "${KQ_WHEEL_PLATFORM}")
endif()
set(KQ_WHEEL_FILE ${CMAKE_BINARY_DIR}/kqbitmapio-${PROJECT_VERSION}-py3-none-${KQ_WHEEL_PLATFORM}.whl)

# Inside the wheel the library lies beside the package's modules.
set(KQ_PYTHON_LIBRARY_RELATIVE ${KQ_PYTHON_LIBRARY_FILE})
configure_file(${CMAKE_SOURCE_DIR}/python/kqbitmapio/_install.py.in
               ${CMAKE_BINARY_DIR}/wheel/_install.py @ONLY)

# Each run-time library by the name it is loaded by: its soname, or the DLL's own name.
set(KQ_WHEEL_LIBRARIES)
foreach(library IN LISTS KQ_RUNTIME_LIBRARIES)
  if(WIN32)
    list(APPEND KQ_WHEEL_LIBRARIES "${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${library}>")
  else()
    list(APPEND KQ_WHEEL_LIBRARIES "${CMAKE_INSTALL_LIBDIR}/$<TARGET_SONAME_FILE_NAME:${library}>")
  endif()
endforeach()
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/wheel/settings.cmake CONTENT "\
set(KQ_SOURCE_DIR \"${CMAKE_SOURCE_DIR}\")
set(KQ_BINARY_DIR \"${CMAKE_BINARY_DIR}\")
set(KQ_PYTHON \"${KQ_WHEEL_PYTHON}\")
set(KQ_PLATFORM \"${KQ_WHEEL_PLATFORM}\")
set(KQ_WHEEL \"${KQ_WHEEL_FILE}\")
set(KQ_LIBRARIES \"${KQ_WHEEL_LIBRARIES}\")
set(KQ_SOURCE_DATE_EPOCH \"${KQ_SOURCE_DATE_EPOCH}\")
")

file(GLOB KQ_PYTHON_SOURCES ${CMAKE_SOURCE_DIR}/python/kqbitmapio/*.py)
add_custom_command(OUTPUT ${KQ_WHEEL_FILE}
  COMMAND ${CMAKE_COMMAND} -DKQ_SETTINGS=${CMAKE_BINARY_DIR}/wheel/settings.cmake
          -P ${CMAKE_SOURCE_DIR}/cmake/wheel_build.cmake
  DEPENDS ${KQ_RUNTIME_LIBRARIES} ${KQ_PYTHON_SOURCES} ${CMAKE_BINARY_DIR}/wheel/_install.py
          ${CMAKE_BINARY_DIR}/wheel/settings.cmake
          ${CMAKE_SOURCE_DIR}/python/pyproject.toml ${CMAKE_SOURCE_DIR}/cmake/wheel_build.cmake
          ${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_SOURCE_DIR}/README.md
  COMMENT "Python wheel ${KQ_WHEEL_FILE}" VERBATIM)
add_custom_target(wheel ALL DEPENDS ${KQ_WHEEL_FILE})
# The staged install of the run-time component takes every file of it, the Debian changelog
# too where Windows is not (cmake/debian.cmake, included after this file). A dependency's
# target is looked up when the build system is generated, so naming it here holds whatever the
# order of inclusion, and a name that is never defined stops the configuration.
if(NOT WIN32)
  add_dependencies(wheel debian_changelog)
endif()

if(WIN32)
  install(FILES ${KQ_WHEEL_FILE} DESTINATION python COMPONENT python)
endif()
