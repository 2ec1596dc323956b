# The DLL's module definition and the dlltool arguments that make its import libraries.
#
# exports.def names the stdcall functions with their 32-bit decoration (GetImageInf@12), which
# the 32-bit linker needs to find them; --kill-at then exports them plain, and dlltool -k makes
# an import library whose decorated symbols (what a stdcall caller references, from mingw's or
# Microsoft's compiler alike) import the plain names.
#
# On x64 there is one calling convention and no decoration: the functions are plain symbols, so
# the 64-bit build exports from a copy of exports.def with the @N suffixes removed and the
# ordinals kept. That copy is the definition file a 64-bit host sees.
#   KQ_EXPORTS_DEF          the definition file the DLL is linked with
#   KQ_STDCALL_DECORATION   whether the functions carry the decoration (32-bit)
#   KQ_DLLTOOL_FLAGS        dlltool's arguments before -l LIBRARY
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(KQ_STDCALL_DECORATION ON)
  set(KQ_EXPORTS_DEF ${CMAKE_SOURCE_DIR}/exports.def)
  set(KQ_DLLTOOL_FLAGS -d ${KQ_EXPORTS_DEF} -D kqbitmapio.dll -k)
else()
  set(KQ_STDCALL_DECORATION OFF)
  set(KQ_EXPORTS_DEF ${CMAKE_BINARY_DIR}/exports.def)
  file(STRINGS ${CMAKE_SOURCE_DIR}/exports.def kq_def_lines)
  set(kq_def "; kqbitmapio.dll exports (64-bit): plain names with fixed ordinals.\n")
  foreach(kq_line IN LISTS kq_def_lines)
    if(NOT kq_line MATCHES "^;")
      string(REGEX REPLACE "^( +[A-Za-z_][A-Za-z0-9_]*)@[0-9]+ " "\\1 " kq_line "${kq_line}")
      string(APPEND kq_def "${kq_line}\n")
    endif()
  endforeach()
  file(CONFIGURE OUTPUT ${KQ_EXPORTS_DEF} CONTENT "${kq_def}" @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/exports.def)
  set(KQ_DLLTOOL_FLAGS -d ${KQ_EXPORTS_DEF} -D kqbitmapio.dll -m i386:x86-64)
endif()
