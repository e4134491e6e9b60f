// Laser printers with HP PCL raster graphics.
#include <new>

#include "kit/print.h"
#include "kit/print_pcl.h"

namespace velk::kit {

int printimagelaser(int mode, int dpi, imgdes* image, const PrintArea& area, int frame,
                    PrintProgress progress) {
  using namespace printing;
  if (!image) return kBadSize;
  // Comes before the mode test, so a 1-bit image passed with mode 3 prints with mode 1 instead of
  // being refused.
  mode = EffectiveMode(*image, mode);
  if (!Accepts({75, 100, 150, 200, 300, 600, 1200}, dpi) || (mode != 0 && mode != 1)) return kBadResolution;
  if (int check = CheckImage(image); check != kOk) return check;
  if (image->bpp == 24) return kBadDepth;
  Geometry geometry;
  if (int check = AreaToDots(area, dpi, frame, &geometry); check != kOk) return check;
  try {
    // False leaves out the plane-count command. Modes 0 and 1 give one plane, so each row is a
    // single W transfer.
    return SendPcl(*image, geometry, mode, frame, dpi, progress, false);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
}

}  // namespace velk::kit
