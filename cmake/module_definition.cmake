# SPDX-License-Identifier: MIT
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
#
# The import library for Microsoft's linker (kqbitmapio.lib) comes from LLVM's dlltool, which
# writes the short import members that Microsoft's own lib.exe writes. binutils' dlltool writes
# each import as a small object file without the safe-exception-handler mark, and a 32-bit image
# linked with /SAFESEH (Visual Studio's default for x86 projects) refuses such objects.
#   KQ_EXPORTS_DEF          the definition file the DLL is linked with
#   KQ_STDCALL_DECORATION   whether the functions carry the decoration (32-bit)
#   KQ_DLLTOOL_FLAGS        dlltool's arguments before -l LIBRARY (binutils and LLVM alike)
#   KQ_LLVM_DLLTOOL         LLVM's dlltool
#   KQ_DLLTOOL_MACHINE      its -m argument
find_program(KQ_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(KQ_STDCALL_DECORATION ON)
  set(KQ_EXPORTS_DEF ${CMAKE_SOURCE_DIR}/exports.def)
  set(KQ_DLLTOOL_FLAGS -d ${KQ_EXPORTS_DEF} -D kqbitmapio.dll -k)
  set(KQ_DLLTOOL_MACHINE i386)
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
  set(KQ_DLLTOOL_FLAGS -d ${KQ_EXPORTS_DEF} -D kqbitmapio.dll)
  set(KQ_DLLTOOL_MACHINE i386:x86-64)
endif()
