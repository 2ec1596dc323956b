// SPDX-License-Identifier: MIT
// GNU Ocrad's library as this host uses it: one engine for every page, set as the ocrad command
// sets itself (the binarization threshold found from each picture, text in UTF-8) and its text
// laid out as the command prints it (each line, and an empty line after each block of text).
#ifndef OCR_HOST_OCRAD_ENGINE_H
#define OCR_HOST_OCRAD_ENGINE_H

#include <string>

#include "engine_picture.h"

struct OCRAD_Descriptor;

namespace ocrhost {

class OcradEngine {
  public:
    OcradEngine();
    ~OcradEngine();
    OcradEngine(const OcradEngine&) = delete;
    OcradEngine& operator=(const OcradEngine&) = delete;

    bool Ready() const { return engine_ != nullptr; }

    // The text of the picture; false, with the engine's reason, when it refuses it.
    bool Recognise(const EnginePicture& picture, std::string* text, std::string* why);

  private:
    std::string Failure(const char* step) const;

    OCRAD_Descriptor* engine_ = nullptr;
};

}  // namespace ocrhost

#endif  // OCR_HOST_OCRAD_ENGINE_H
