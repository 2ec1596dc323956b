// SPDX-License-Identifier: MIT
// What the processor offers the pixel loops. Asked for once, when a loop first needs it, so
// that a process that loads the library pays nothing for it at start-up (asking the processor
// takes microseconds in a virtual machine).
#ifndef KQBITMAPIO_READERS_CPU_FEATURES_H
#define KQBITMAPIO_READERS_CPU_FEATURES_H

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define KQ_X86_FEATURES 1
#endif

namespace kq {

#if defined(KQ_X86_FEATURES)
bool HasSsse3();
bool HasAvx2();
// AVX-512 byte and word instructions on 256-bit vectors with masks, and BMI2, with the system
// keeping the vector and mask registers.
bool HasAvx512BwVlBmi2();
#endif

}  // namespace kq

#endif  // KQBITMAPIO_READERS_CPU_FEATURES_H
