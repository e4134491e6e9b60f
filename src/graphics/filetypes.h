// Image information: the header of a graphic file read into ImageInfo (or a job's information).
// A file's type comes from its name, by kit::FileTypeOf (kit/codec_table.h).
#pragma once

#include <cstdint>

#include "kit/codec_table.h"

namespace velk {

// Fills ImageInfo from the file's header; the type is stored before the file is touched
// (kNoType, with the result kit::kUnknownType, for a name of no known type).
int GetImageInfo(const char* name, int16_t* type);

}  // namespace velk
