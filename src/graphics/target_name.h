// The name a conversion gives the file it writes: the source's whole name up to its last dot, then
// the target type's extension (photo.2024.01.jpg -> photo.2024.01.tga, IMG_0001.JPG -> IMG_0001.tga,
// scan -> scan.tga). A name that begins with its only dot (".hidden") keeps it, as a dot file's
// name is no extension.
#pragma once

#include <cstdint>
#include <string>

namespace velk {

// In the source's folder.
std::string ConversionTargetName(const std::string& source, int16_t type);

}  // namespace velk
