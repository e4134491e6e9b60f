// Pictures stored sideways or mirrored, as cameras write them, turned upright.
//
// An orientation is the number a camera or scanner records (the EXIF and TIFF Orientation tag):
// 1 upright, 2 mirrored left to right, 3 turned half round, 4 mirrored top to bottom, 5 mirrored
// along the main diagonal, 6 to be turned a quarter clockwise, 7 mirrored along the other diagonal,
// 8 to be turned a quarter anticlockwise. Any other number is taken for 1. Orientations 5 to 8
// swap the picture's width and length.
#pragma once

#include <cstdint>
#include <vector>

#include "kit/bytes.h"
#include "kit/image.h"

namespace velk::kit {

// 1 to 8; anything else becomes 1.
int ValidOrientation(long orientation);

// True for orientations 5 to 8 (the upright picture's width is the stored length).
bool SwapsAxes(int orientation);

// The orientation recorded in an EXIF block: the payload of a JPEG APP1 marker, starting with
// "Exif\0\0" and then a TIFF header and its first directory. 1 when there is no such block, no
// Orientation entry, or the block is damaged. Only the first directory is read and every offset
// and count is checked against the block, so no block can make it read outside or loop.
int ExifOrientation(Bytes app1);

// Writes the upright form of `stored` (1, 8 or 24 bits) into `upright`, which has the same depth
// and the upright size (width and length swapped for orientations 5 to 8). The palette is copied.
// 0, or kBadSize when the sizes or depths do not match.
int OrientImage(const imgdes& stored, int orientation, imgdes* upright);

// The same for the alpha plane of `stored`: `upright` is given one (0, kNoMemory or kBadSize).
int OrientAlpha(const imgdes& stored, int orientation, imgdes* upright);

// The same for a buffer of red, green, blue pixels, top row first; width and height become the
// upright ones.
void OrientRgb(std::vector<uint8_t>* rgb, int* width, int* height, int orientation);

}  // namespace velk::kit
