// SPDX-License-Identifier: MIT
// Which source pages pack takes as they are: none with transparency and none with 16-bit
// samples, unless --flatten lays them over white and reduces them to 8 bits. Every source
// reader (BMP, PNG, TIFF, PNM, and WIC's on Windows) asks here.
#ifndef KQBMP_SOURCE_ACCEPTANCE_H
#define KQBMP_SOURCE_ACCEPTANCE_H

#include <string>

#include "pixels/picture.h"

namespace kqbmp {

// Why a source with transparent pixels is refused without --flatten, for the readers that
// find out only once the pixels are decoded (a transparent colour that no pixel may use).
constexpr const char* kTransparencyRefusal = "it has transparency; --flatten lays it over white";

// True when the choices take a page whose samples are `sampleBits` wide and which has
// transparency (`transparent`); otherwise false, with the reason and the option that takes it.
bool SourceAccepts(const SourceChoices& choices, bool transparent, unsigned sampleBits,
                   std::string* why);

}  // namespace kqbmp

#endif  // KQBMP_SOURCE_ACCEPTANCE_H
