// SPDX-License-Identifier: MIT
#include "pixels/source_acceptance.h"

namespace kqbmp {

bool SourceAccepts(const SourceChoices& choices, bool transparent, unsigned sampleBits,
                   std::string* why) {
    // Flattening deals with both obstacles, so nothing else is asked. Otherwise transparency comes
    // first: a transparent 16-bit page gets that reason alone.
    if (choices.flatten) return true;
    if (transparent) {
        *why = kTransparencyRefusal;
        return false;
    }
    if (sampleBits >= 16) {
        *why = "its samples are 16 bits; --flatten reduces them to 8";
        return false;
    }
    return true;
}

}  // namespace kqbmp
