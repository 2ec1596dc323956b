// SPDX-License-Identifier: MIT
/* The few Windows types the library's header names, declared as the platform's windows.h
   declares them, for a host compiled for the *-pc-windows-msvc targets without the platform's
   headers (mingw's are not written for that compiler). */
#ifndef KQBITMAPIO_TEST_MSVC_WINDOWS_H
#define KQBITMAPIO_TEST_MSVC_WINDOWS_H

#include <stddef.h> /* wchar_t: the compiler's own header, no run-time library */

#define WINAPI __stdcall
typedef int BOOL;
typedef long LONG;
typedef unsigned short WORD;
typedef unsigned long DWORD;
typedef void* HANDLE;
typedef HANDLE HGLOBAL;
typedef HANDLE HWND;
typedef const char* LPCSTR;
typedef const wchar_t* LPCWSTR;

#endif
