/*
 * Turns an image and a print area into rows of printer dots and carries the resulting bytes to the
 * printer. A print operation first calls CheckImage and AreaToDots, whose limits the later
 * divisions and array sizes rely on. Raster then averages image pixels into ink values, halftones
 * them and draws the frame, one printed row for each NextRow call. The caller shifts those dots
 * with PlaceDots, packs them if its printer takes PackBits, writes them through Output and reports
 * to Progress, whose stop flag it must poll.
 */
#include "kit/print_raster.h"

#include <algorithm>
#include <cstring>

#include "platform/printer.h"

namespace velk::kit::printing {

int AreaToDots(const PrintArea& area, int dpi, int frame, Geometry* geometry) {
  if (area.left < 0 || area.top < 0 || frame < 0) return kBadSize;
  // Both edges belong to the area, hence the + 1: left 0 and right 999 make 1000 thousandths,
  // which is 300 dots at 300 dpi.
  long width = static_cast<long>(area.right) - area.left + 1;    // thousandths of an inch
  long height = static_cast<long>(area.bottom) - area.top + 1;
  if (width <= 0 || height <= 0 || width > 8000 || height > 11000) return kBadSize;
  Geometry g;
  g.left = static_cast<int>(area.left * static_cast<long>(dpi) / 1000);
  g.top = static_cast<int>(area.top * static_cast<long>(dpi) / 1000);
  g.width = static_cast<int>(width * dpi / 1000);
  g.height = static_cast<int>(height * dpi / 1000);
  // The divisions drop fractions, so a tiny area can vanish: 5 thousandths at 180 dpi give 0 dots.
  // Raster and Progress divide by these sizes.
  if (g.width <= 0 || g.height <= 0 || g.width < frame || g.height < frame) return kBadSize;
  *geometry = g;
  return kOk;
}

bool Accepts(std::initializer_list<int> accepted, int dpi) {
  return std::find(accepted.begin(), accepted.end(), dpi) != accepted.end();
}

int EffectiveMode(const imgdes& image, int mode) { return image.bpp == 1 ? 1 : mode; }

int CheckImage(const imgdes* image) {
  if (!image || !image->ibuff || image->width <= 0 || image->length <= 0) return kBadSize;
  if (image->bpp != 1 && image->bpp != 8 && image->bpp != 24) return kBadDepth;
  // With a shorter stride, SourceRow would read beyond the row.
  if (image->bytesPerRow < kit::RowBytes(image->width, image->bpp)) return kBadSize;
  return kOk;
}

// ---- Raster ----

namespace {

// The weights add up to 1000 and the 500 rounds to nearest: pure red has luminance 76 and so ink
// 179, while white gives 0.
uint8_t Darkness(const Rgb& c) {
  int luminance = (299 * c.r + 587 * c.g + 114 * c.b + 500) / 1000;
  return static_cast<uint8_t>(255 - luminance);
}

}  // namespace

// The image is kept by reference and read during NextRow, so it must outlive the Raster.
Raster::Raster(const imgdes& image, const Geometry& geometry, int mode, int frame)
    : image_(image), geometry_(geometry), frame_(frame), planes_(mode >= 2 ? 3 : 1),
      rowBytes_((geometry.width + 7) / 8) {
  const int64_t sourceWidth = image.width, width = geometry.width;
  columnStart_.resize(static_cast<size_t>(width));
  columnEnd_.resize(static_cast<size_t>(width));
  for (int64_t x = 0; x < width; ++x) {
    int64_t start = x * sourceWidth / width;
    // Enlarging still needs one image column per dot, or the average would divide by zero.
    // Shrinking 10 columns to 4 gives spans of 2, 3, 2 and 3.
    int64_t end = std::max(start + 1, (x + 1) * sourceWidth / width);
    columnStart_[static_cast<size_t>(x)] = static_cast<int>(start);
    columnEnd_[static_cast<size_t>(x)] = static_cast<int>(end);
  }
  source_.resize(static_cast<size_t>(image.width) * planes_);
  sums_.resize(static_cast<size_t>(image.width) * planes_);
  ink_.resize(static_cast<size_t>(geometry.width));
  HalftoneMethod method = (mode == 1 || mode == 2) ? HalftoneMethod::kOrdered : HalftoneMethod::kErrorDiffusion;
  for (int p = 0; p < planes_; ++p) halftoners_.push_back(std::make_unique<Halftoner>(method, geometry.width));
}

void Raster::SourceRow(int y, uint8_t* values) const {
  const uint8_t* row = image_.Row(y);
  const int w = image_.width;
  auto put = [&](int x, const Rgb& c) {
    if (planes_ == 1) {
      values[x] = Darkness(c);
    } else {
      values[3 * x] = static_cast<uint8_t>(255 - c.r);      // cyan takes away red
      values[3 * x + 1] = static_cast<uint8_t>(255 - c.g);  // magenta takes away green
      values[3 * x + 2] = static_cast<uint8_t>(255 - c.b);  // yellow takes away blue
    }
  };
  switch (image_.bpp) {
    case 1:
      for (int x = 0; x < w; ++x) put(x, image_.palette[(row[x >> 3] >> (7 - (x & 7))) & 1]);
      break;
    case 8:
      for (int x = 0; x < w; ++x) put(x, image_.palette[row[x]]);
      break;
    default:
      for (int x = 0; x < w; ++x) put(x, Rgb{row[3 * x], row[3 * x + 1], row[3 * x + 2]});
      break;
  }
}

bool Raster::NextRow(std::vector<std::vector<uint8_t>>* planes) {
  if (row_ >= geometry_.height) return false;
  const int64_t sourceLength = image_.length, height = geometry_.height;
  int first = static_cast<int>(row_ * sourceLength / height);
  int last = static_cast<int>(std::max<int64_t>(first + 1, (row_ + 1) * sourceLength / height));
  // In an enlarged picture neighbouring printed rows share image rows: 100 rows on 300 dots use
  // each one three times. The sums are then reused, but halftoning still runs for every printed
  // row.
  if (first != cachedFirst_ || last != cachedLast_) {
    std::fill(sums_.begin(), sums_.end(), 0u);
    for (int y = first; y < last; ++y) {
      SourceRow(y, source_.data());
      for (size_t i = 0; i < sums_.size(); ++i) sums_[i] += source_[i];
    }
    cachedFirst_ = first;
    cachedLast_ = last;
  }
  const uint32_t rows = static_cast<uint32_t>(last - first);
  planes->resize(static_cast<size_t>(planes_));
  for (int p = 0; p < planes_; ++p) {
    for (int x = 0; x < geometry_.width; ++x) {
      int start = columnStart_[static_cast<size_t>(x)], end = columnEnd_[static_cast<size_t>(x)];
      uint64_t total = 0;
      for (int s = start; s < end; ++s) total += sums_[static_cast<size_t>(s) * planes_ + p];
      uint64_t count = static_cast<uint64_t>(rows) * static_cast<uint64_t>(end - start);
      // Half the count is added to round to nearest: four values totalling 45 give 47 / 4 = 11.
      ink_[static_cast<size_t>(x)] = static_cast<uint8_t>((total + count / 2) / count);
    }
    std::vector<uint8_t>& dots = (*planes)[static_cast<size_t>(p)];
    dots.assign(static_cast<size_t>(rowBytes_), 0);
    halftoners_[static_cast<size_t>(p)]->Row(ink_.data(), dots.data());
    // Drawn after halftoning so that it stays solid. With height 100 and frame 3, rows 0 to 2 and
    // 97 to 99 are filled, and the others get 3 dots at each side. AreaToDots has refused a frame
    // wider than the area, so no index is negative.
    if (frame_ > 0) {
      auto set = [&](int x) { dots[static_cast<size_t>(x >> 3)] |= static_cast<uint8_t>(0x80 >> (x & 7)); };
      if (row_ < frame_ || row_ >= geometry_.height - frame_) {
        for (int x = 0; x < geometry_.width; ++x) set(x);
      } else {
        for (int x = 0; x < frame_; ++x) set(x);
        for (int x = geometry_.width - frame_; x < geometry_.width; ++x) set(x);
      }
    }
  }
  ++row_;
  return true;
}

// ---- Progress ----

Progress::Progress(PrintProgress callback, int rows) : callback_(callback), rows_(rows) {}

void Progress::Start() { Call(10); }

// One call may pass several tenths, and each gets its callback: 24 of 100 rows reach tenth 2,
// giving 20 and 30. A stop request ends the loop at once.
void Progress::RowsSent(int rows) {
  int64_t reached = static_cast<int64_t>(rows) * 10 / rows_;
  while (!stopped_ && tenths_ < reached && tenths_ < 10) {
    ++tenths_;
    Call(10 * (tenths_ + 1));
  }
}

void Progress::Call(int value) {
  if (!stopped_ && callback_ && callback_(value) == 1) stopped_ = true;
}

// ---- Bytes ----

void PackBits(const uint8_t* data, size_t size, std::vector<uint8_t>* out) {
  // Looks for three equal bytes within the data, so an equal pair at the very end goes out as a
  // literal.
  auto runAt = [&](size_t i) { return i + 2 < size && data[i] == data[i + 1] && data[i] == data[i + 2]; };
  size_t i = 0;
  while (i < size) {
    if (runAt(i)) {
      // Three or more equal bytes: one repeat, -(count - 1) as a signed byte.
      size_t run = 3;
      while (i + run < size && run < 128 && data[i + run] == data[i]) ++run;
      out->push_back(static_cast<uint8_t>(257 - run));
      out->push_back(data[i]);
      i += run;
      continue;
    }
    // Literal bytes up to the next run of three (pairs are cheaper left in the literal).
    size_t start = i;
    while (i < size && i - start < 128 && !runAt(i)) ++i;
    // The bytes AA AA AA 01 02 become FE AA 01 01 02. A literal holds at least one byte, because a
    // run at its start was taken above.
    out->push_back(static_cast<uint8_t>(i - start - 1));
    out->insert(out->end(), data + start, data + i);
  }
}

// A blank row gives 0, for which PackBits appends nothing.
size_t TrimmedSize(const uint8_t* row, size_t size) {
  while (size > 0 && row[size - 1] == 0) --size;
  return size;
}

void PlaceDots(const uint8_t* from, int bits, int offset, uint8_t* to) {
  // On a byte boundary whole bytes are copied, replacing what was there; the loop below only adds
  // bits.
  if (offset % 8 == 0) {
    std::memcpy(to + offset / 8, from, static_cast<size_t>((bits + 7) / 8));
    return;
  }
  for (int x = 0; x < bits; ++x)
    if (from[x >> 3] & (0x80 >> (x & 7))) {
      // With offset 10, dot 0 goes to byte 1 as 0x20.
      int at = x + offset;
      to[at >> 3] |= static_cast<uint8_t>(0x80 >> (at & 7));
    }
}

void Output::Bytes(const void* data, size_t size) {
  // After one refused write the rest of the job is dropped, so callers may test Failed() once per
  // row or band.
  if (failed_ || size == 0) return;
  if (!platform::PrinterWrite(data, size)) failed_ = true;
}

int Output::Finish() {
  // A job that has already failed is not flushed.
  if (!failed_ && !platform::PrinterFlush()) failed_ = true;
  return failed_ ? kPrinterError : kOk;
}

std::string Command(const char* group, long number, char terminator) {
  return std::string("\x1b") + group + std::to_string(number) + terminator;
}

}  // namespace velk::kit::printing
