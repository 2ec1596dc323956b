# SPDX-License-Identifier: MIT
# kq_runtime_libraries(OUT): every shared library the project builds (the library, its Win32
# subset where Windows is not, and any other run-time library added beside them), found by
# walking the build's folders. Install rules, the Debian run-time package and the Python wheel
# take their libraries from this list, so a new shared library reaches all of them by being
# defined before cmake/install.cmake is included. The tests, fuzz targets and benchmark are
# added after it and are never in the list.
function(kq_runtime_libraries out)
  set(found)
  set(folders ${CMAKE_SOURCE_DIR})
  while(folders)
    list(POP_FRONT folders folder)
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "SHARED_LIBRARY")
        list(APPEND found ${target})
      endif()
    endforeach()
    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${subfolders})
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()
