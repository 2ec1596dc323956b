// SPDX-License-Identifier: MIT
// The sentence of each reason a reader refuses a page for (see page_verdicts.h), with the
// header's own values in it.
#ifndef KQBITMAPIO_FINDINGS_REFUSAL_TEXT_H
#define KQBITMAPIO_FINDINGS_REFUSAL_TEXT_H

#include <string>

#include "bmp_format.h"
#include "page_verdicts.h"

namespace kqf {

std::string RefusalSentence(kq::Refusal reason, const kq::BitmapInfoHeader& info);

}  // namespace kqf

#endif  // KQBITMAPIO_FINDINGS_REFUSAL_TEXT_H
