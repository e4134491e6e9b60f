#include "graphics/loadsave.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "graphics/filetypes.h"
#include "kit/codec_table.h"
#include "kit/depth.h"
#include "kit/kitfile.h"
#include "graphics/picture_memory.h"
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

// A picture over VELK_MAX_PIXELS, or one whose reading and conversion take more than the run's
// memory bound (`bytes` against `bound`, 0: none, which comes from `boundSource`) is refused with
// its size and the limit; "" when it is within.
std::string PictureTooLarge(const char* name, int width, int length, uint64_t bytes, uint64_t bound,
                            const std::string& boundSource) {
  const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(length);
  const char* set = std::getenv("VELK_MAX_PIXELS");
  if (set && *set) {
    char* end = nullptr;
    const unsigned long long limit = std::strtoull(set, &end, 10);
    if (end && *end == 0 && limit > 0 && pixels > limit)
      return Format("%s is %dx%d, %llu pixels: more than VELK_MAX_PIXELS (%llu).", name, width, length,
                    static_cast<unsigned long long>(pixels), limit);
  }
  if (bound == 0 || bytes <= bound) return "";
  return Format("%s is %dx%d, %llu MB: more than the %llu MB a picture may take %s.", name, width, length,
                static_cast<unsigned long long>(bytes >> 20), static_cast<unsigned long long>(bound >> 20),
                boundSource.c_str());
}

// What the job's picture takes, from its header and its file.
uint64_t JobPictureBytes(const PictureJob& job, const char* name, int16_t type) {
  PictureSource source;
  source.width = job.info.iWidth;
  source.length = job.info.iLength;
  source.bitsPerPixel = job.info.iBitsPerPixel;
  source.type = type;
  struct stat st;
  if (stat(name, &st) == 0 && st.st_size > 0) source.fileBytes = static_cast<uint64_t>(st.st_size);
  if (type == kJpg) {
    std::vector<uint8_t> head;
    uint64_t size = 0;
    if (kit::ReadFileHead(name, 64 << 10, &head, &size) == 0)
      source.progressive = JpegIsProgressive(head.data(), head.size());
  }
  return PictureBytes(source, job.targetType);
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
  // What the picture takes (its alpha plane too, where its format can carry one) is reckoned and
  // reserved before anything is: of the memory the run's jobs share, waiting for the jobs before it to give back enough. The image is reserved at the
  // depth the loader holds the file in (a 4-bit file in 8 bits, a 16- or 32-bit one in 24); a
  // depth of none keeps the header's own number for the message.
  const uint64_t bound = job.memory ? job.memory->bound() : RunMemoryBound();
  const std::string boundSource = job.memory ? job.memory->source() : RunMemoryBoundSource();
  const int holding = kit::HoldingDepth(header.iBitsPerPixel);
  if (holding != 0 && header.iWidth > 0 && header.iLength > 0) {
    const uint64_t bytes = JobPictureBytes(job, name, *type);
    std::string refusal = PictureTooLarge(name, header.iWidth, header.iLength, bytes, bound, boundSource);
    if (!refusal.empty()) {
      report.Error(refusal);
      return -1;
    }
    if (job.memory) job.held.Take(job.memory, bytes);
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
