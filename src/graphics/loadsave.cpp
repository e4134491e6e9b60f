#include "graphics/loadsave.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "graphics/filetypes.h"
#include "kit/codec_table.h"
#include "kit/depth.h"
#include "platform/format.h"
#include "state/globals.h"
#include "ui/reporter.h"
#include "ui/messages.h"

namespace velk {
namespace {

// The message for a loader's failure (never -4: that one is the file-open message).
std::string LoadFailure(int code, const char* name) {
  switch (code) {
    case kit::kNoMemory: return Format("Not enough conventional memory to load %s.", name);
    case kit::kBadDepth: return "Bits/pixel must be 1, 8, or 24.";
    case kit::kBadSize: return Format("%s has a bad length or width.", name);
    default: break;
  }
  for (const kit::Codec& codec : kit::Codecs())
    for (int bad : codec.loadBadCodes)
      if (bad != 0 && bad == code) return Format(codec.loadInvalidText, name);
  return NoMemoryText(name);
}

// A picture may take at most a quarter of the memory the machine has free, or VELK_MAX_PIXELS
// pixels when that is set; the refusal of one over it names its size and the limit ("" when it
// is within). An alpha plane counts with the colours.
std::string PictureTooLarge(const char* name, int width, int length, int bpp, bool alpha = false) {
  const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(length);
  const char* set = std::getenv("VELK_MAX_PIXELS");
  if (set && *set) {
    char* end = nullptr;
    const unsigned long long limit = std::strtoull(set, &end, 10);
    if (end && *end == 0 && limit > 0) {
      if (pixels <= limit) return "";
      return Format("%s is %dx%d, %llu pixels: more than VELK_MAX_PIXELS (%llu).", name, width, length,
                    static_cast<unsigned long long>(pixels), limit);
    }
  }
  const uint64_t free = kit::FreeMemoryBytes();
  const uint64_t bytes = (static_cast<uint64_t>(kit::RowBytes(width, bpp)) + (alpha ? static_cast<uint64_t>(width) : 0)) *
                        static_cast<uint64_t>(length);
  if (free == 0 || bytes <= free / 4) return "";
  return Format("%s is %dx%d, %llu MB: more than the %llu MB a picture may take (a quarter of the free memory).",
                name, width, length, static_cast<unsigned long long>(bytes >> 20),
                static_cast<unsigned long long>((free / 4) >> 20));
}

}  // namespace

int AllocateImage(kit::imgdes* image, int16_t width, int16_t length, int16_t bitsPerPixel) {
  if (kit::xmallocimage(image, width, length, bitsPerPixel) == 0) return 0;
  if (kit::emallocimage(image, width, length, bitsPerPixel) == 0) return 0;
  if (kit::cmallocimage(image, width, length, bitsPerPixel) == 0) return 0;
  return kit::fmallocimage(image, width, length, bitsPerPixel);
}

int LoadImage(const char* name, int16_t* type, kit::imgdes* image) {
  PictureJob job(CurrentReporter());
  job.info = ImageInfo;
  int rc = LoadImage(job, name, type, image);
  ImageInfo = job.info;
  return rc;
}

int LoadImage(PictureJob& job, const char* name, int16_t* type, kit::imgdes* image) {
  Reporter& report = *job.reporter;
  const ImageInfoRecord& header = job.info;
  int info = GetImageInfo(job, name, type);
  // A file that cannot be opened is reported as such at once, whatever job.info still holds from
  // the file examined before (otherwise a missing file could be called a bad size).
  if (info == kit::kOpenError) {
    CantOpen(report, name);
    return -1;
  }
  if (info == kit::kUnknownType) {  // no reader is the file's
    report.Error(Format(kit::UnknownTypeText(), name));
    return -1;
  }
  // The image is reserved at the depth the loader holds the file in (a 4-bit file in 8 bits, a
  // 16- or 32-bit one in 24); a depth of none keeps the header's own number for the message.
  const int holding = kit::HoldingDepth(header.iBitsPerPixel);
  if (holding != 0 && header.iWidth > 0 && header.iLength > 0) {
    std::string refusal = PictureTooLarge(name, header.iWidth, header.iLength, holding);
    if (!refusal.empty()) {
      report.Error(refusal);
      return -1;
    }
  }
  int reserved = AllocateImage(image, header.iWidth, header.iLength,
                               static_cast<int16_t>(holding != 0 ? holding : header.iBitsPerPixel));
  if (reserved != 0) {
    if (reserved == kit::kBadDepth) {
      char text[80];
      std::snprintf(text, sizeof text, "Bits/pixel must be 1, 8, or 24.I(This file is %d.)",
                    header.iBitsPerPixel);
      report.Error(text);
    } else if (reserved == kit::kBadSize) {
      report.Error(Format("%s has a bad length or width.", name));
    } else {
      report.Error("Not enough memory to load image.");
    }
    return -1;
  }
  int loaded = kit::CodecOf(*type).load(name, image);
  // A picture with transparency takes its alpha plane besides: it is refused when the two
  // together are over the limit.
  if ((loaded == 0 || loaded == kit::kCutShort) && image->alpha) {
    std::string refusal = PictureTooLarge(name, image->width, image->length, image->bpp, true);
    if (!refusal.empty()) {
      kit::freeimage(image);
      report.Error(refusal);
      return -1;
    }
  }
  if (loaded == 0) return 0;
  if (loaded == kit::kCutShort) {
    if (job.showCutShort) {
      report.Info(Format("%s is cut short; shown as far as it goes.", name), 1);
      return 0;
    }
    kit::freeimage(image);
    report.Error(Format("%s is cut short.", name));
    return -1;
  }
  if (loaded == kit::kOpenError) {
    CantOpen(report, name);
    kit::freeimage(image);
    return -1;
  }
  std::string message = LoadFailure(loaded, name);
  kit::freeimage(image);
  report.Error(message);
  return -1;
}

int SaveImage(int16_t targetType, const char* name, kit::imgdes* image, int quality) {
  const kit::Codec* codec = kit::FindCodec(targetType);
  return codec ? codec->save(name, image, quality) : kit::kUnknownType;
}

}  // namespace velk
