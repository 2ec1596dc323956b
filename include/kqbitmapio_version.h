// SPDX-License-Identifier: MIT
/* The library's version: one place for the header, the build and the DLL's version resource. */
#ifndef KQBITMAPIO_VERSION_H
#define KQBITMAPIO_VERSION_H

#define KQBITMAPIO_VERSION_MAJOR 1
#define KQBITMAPIO_VERSION_MINOR 0
#define KQBITMAPIO_VERSION_PATCH 0
#define KQBITMAPIO_VERSION_STRING "1.0.0"
/* MAJOR * 10000 + MINOR * 100 + PATCH, for #if comparisons. */
#define KQBITMAPIO_VERSION 10000

#endif /* KQBITMAPIO_VERSION_H */
