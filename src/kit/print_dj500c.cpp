// The HP DeskJet 500C: PCL raster graphics in black, or in cyan, magenta and yellow planes.
#include <new>

#include "kit/print.h"
#include "kit/print_pcl.h"

namespace velk::kit {

int printimagedj500c(int mode, int dpi, imgdes* image, const PrintArea& area, int frame,
                     PrintProgress progress) {
  using namespace printing;
  if (!image) return kBadSize;
  mode = EffectiveMode(*image, mode);
  if (!Accepts({75, 100, 150, 300}, dpi) || mode < 0 || mode > 3) return kBadResolution;
  if (int check = CheckImage(image); check != kOk) return check;
  if (image->bpp == 24 && mode < 2) return kBadDepth;  // black and white takes palette images only
  Geometry geometry;
  if (int check = AreaToDots(area, dpi, frame, &geometry); check != kOk) return check;
  try {
    return SendPcl(*image, geometry, mode, frame, dpi, progress, true);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
}

}  // namespace velk::kit
