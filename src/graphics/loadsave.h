// Reserving memory for images, loading graphic files into them with the user's messages, and the
// one saver call of each format.
#pragma once

#include <cstdint>

#include "graphics/job.h"
#include "kit/image.h"

namespace velk {

// Tries extended, expanded, conventional and then disk memory. 0, or the disk allocator's code.
int AllocateImage(kit::imgdes* image, int16_t width, int16_t length, int16_t bitsPerPixel);

// Reads the file's header into ImageInfo and its type into *type, reserves the image and loads it.
// 0: the caller owns the image and releases it with freeimage. -1: the failure has been reported
// and nothing is reserved.
int LoadImage(const char* name, int16_t* type, kit::imgdes* image);
// The same for one job: its header information goes to job.info and its messages to job.reporter.
int LoadImage(PictureJob& job, const char* name, int16_t* type, kit::imgdes* image);

// Writes `image` as a file of `targetType` with that format's options; the kit's code, 0 on success.
int SaveImage(int16_t targetType, const char* name, kit::imgdes* image, int quality);

}  // namespace velk
