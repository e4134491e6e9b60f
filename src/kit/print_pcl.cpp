#include "kit/print_pcl.h"

namespace velk::kit::printing {

int SendPcl(const imgdes& image, const Geometry& geometry, int mode, int frame, int dpi,
            PrintProgress progress, bool deskjet) {
  Raster raster(image, geometry, mode, frame);
  const int planes = raster.Planes();
  const int rowDots = geometry.left + geometry.width;
  const size_t rowBytes = static_cast<size_t>(rowDots + 7) / 8;
  std::vector<std::vector<uint8_t>> dots;
  std::vector<uint8_t> row(rowBytes), packed;
  packed.reserve(rowBytes + rowBytes / 128 + 2);

  Output out;
  out.Text("\x1b" "E");                              // reset
  out.Text(Command("*t", dpi, 'R'));                 // resolution
  if (deskjet) out.Text(Command("*r", planes == 3 ? -3 : 1, 'U'));  // CMY planes, or black only
  out.Text(Command("*r", rowDots, 'S'));             // raster width
  out.Text(Command("*p", 0, 'X'));                   // top-left corner of the printable page
  out.Text(Command("*p", 0, 'Y'));
  out.Text(Command("*b", 2, 'M'));                   // PackBits rows
  out.Text(Command("*r", 1, 'A'));                   // start graphics at the cursor
  if (geometry.top > 0) out.Text(Command("*b", geometry.top, 'Y'));  // blank rows above the area

  Progress count(progress, geometry.height);
  count.Start();
  int sent = 0;
  while (!count.Stopped() && !out.Failed() && raster.NextRow(&dots)) {
    for (int p = 0; p < planes; ++p) {
      std::fill(row.begin(), row.end(), 0);
      PlaceDots(dots[static_cast<size_t>(p)].data(), geometry.width, geometry.left, row.data());
      packed.clear();
      PackBits(row.data(), TrimmedSize(row.data(), rowBytes), &packed);
      // Every plane but the last is sent with V, the last with W, which ends the row.
      out.Text(Command("*b", static_cast<long>(packed.size()), p + 1 < planes ? 'V' : 'W'));
      out.Bytes(packed.data(), packed.size());
    }
    count.RowsSent(++sent);
  }
  out.Text("\x1b*rB");                               // end graphics
  return out.Finish();
}

}  // namespace velk::kit::printing
