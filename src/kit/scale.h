// A picture made smaller to fit a screen, keeping its depth: true colour by the mean of the
// pixels each new pixel covers, palette and 1-bit pictures by the pixel at its centre (their
// palette stays as it is).
#pragma once

#include "kit/image.h"

namespace velk::kit {

// Writes `source` scaled into `target`, which has the new size and the source's depth. 0, or
// kBadSize when the depths differ or a size is zero.
int ScaleImage(const imgdes& source, imgdes* target);

}  // namespace velk::kit
