// Graphic file types and image information: the type of a file is decided by its name alone.
#pragma once

#include <cstdint>

#include "kit/codec_table.h"

namespace velk {

// The lower-cased extension after the first '.', at most 3 characters (buffer of 4 or more).
void GetFileExt(char* extension, const char* name);
int16_t GetFileType(const char* extension);
// Fills ImageInfo from the file's header; the type is stored before the file is touched.
int GetImageInfo(const char* name, int16_t* type);

}  // namespace velk
