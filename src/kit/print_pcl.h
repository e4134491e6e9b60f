// PCL raster graphics, shared by the laser and the DeskJet 500C operations.
#pragma once

#include "kit/print_raster.h"

namespace velk::kit::printing {

// Sends the picture as one raster graphic at the top-left of the area: reset, resolution, (on the
// DeskJet) the plane count, width, position, PackBits rows, end of graphics. No form feed: the
// page is ejected by whoever ends the job. Returns 0 or -18.
int SendPcl(const imgdes& image, const Geometry& geometry, int mode, int frame, int dpi,
            PrintProgress progress, bool deskjet);

}  // namespace velk::kit::printing
