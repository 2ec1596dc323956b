// SPDX-License-Identifier: MIT
// The picture the engine was given, written as a PNM file (a PBM for a bitmap, a PGM for grey
// levels, a PPM for colour), so that what Ocrad saw can be looked at or compared.
#ifndef OCR_HOST_PNM_FILE_H
#define OCR_HOST_PNM_FILE_H

#include <string>

#include "engine_picture.h"

namespace ocrhost {

// False, with the system's reason, when the file cannot be written whole.
bool WritePnm(const EnginePicture& picture, const std::string& path, std::string* why);

}  // namespace ocrhost

#endif  // OCR_HOST_PNM_FILE_H
