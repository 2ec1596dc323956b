# SPDX-License-Identifier: MIT
# The Python package kqbitmapio, installed where Debian keeps pure-Python modules. It finds
# the library of the same install tree through the relative path written into _install.py.
# The wheel, with the library inside it, is cmake/wheel.cmake.
set(KQ_PYTHON_INSTALL_DIR lib/python3/dist-packages
    CACHE STRING "Where the Python package goes, relative to the install prefix")

if(WIN32)
  set(KQ_PYTHON_LIBRARY_DIR ${CMAKE_INSTALL_BINDIR})
  set(KQ_PYTHON_LIBRARY_FILE kqbitmapio.dll)
else()
  set(KQ_PYTHON_LIBRARY_DIR ${CMAKE_INSTALL_LIBDIR})
  set(KQ_PYTHON_LIBRARY_FILE libkqbitmapio.so.${PROJECT_VERSION_MAJOR})
endif()
if(IS_ABSOLUTE "${KQ_PYTHON_LIBRARY_DIR}")
  set(KQ_PYTHON_LIBRARY_RELATIVE "${KQ_PYTHON_LIBRARY_DIR}/${KQ_PYTHON_LIBRARY_FILE}")
elseif(IS_ABSOLUTE "${KQ_PYTHON_INSTALL_DIR}")
  # A package folder outside the prefix finds the library under the prefix configured.
  file(RELATIVE_PATH KQ_PYTHON_LIBRARY_RELATIVE ${KQ_PYTHON_INSTALL_DIR}/kqbitmapio
       ${CMAKE_INSTALL_PREFIX}/${KQ_PYTHON_LIBRARY_DIR}/${KQ_PYTHON_LIBRARY_FILE})
else()
  # Both folders under one made-up prefix: the path between them holds for every prefix.
  file(RELATIVE_PATH KQ_PYTHON_LIBRARY_RELATIVE /prefix/${KQ_PYTHON_INSTALL_DIR}/kqbitmapio
       /prefix/${KQ_PYTHON_LIBRARY_DIR}/${KQ_PYTHON_LIBRARY_FILE})
endif()
configure_file(${CMAKE_SOURCE_DIR}/python/kqbitmapio/_install.py.in
               ${CMAKE_BINARY_DIR}/python/_install.py @ONLY)

install(DIRECTORY ${CMAKE_SOURCE_DIR}/python/kqbitmapio
        DESTINATION ${KQ_PYTHON_INSTALL_DIR} COMPONENT python
        FILES_MATCHING PATTERN "*.py" PATTERN "py.typed"
        PATTERN "__pycache__" EXCLUDE)
install(FILES ${CMAKE_BINARY_DIR}/python/_install.py
        DESTINATION ${KQ_PYTHON_INSTALL_DIR}/kqbitmapio COMPONENT python)

include(${CMAKE_SOURCE_DIR}/cmake/wheel.cmake)
