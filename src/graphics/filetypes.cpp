// A graphic file's header information; its type is decided by its name alone.
#include "graphics/filetypes.h"

#include <cstdint>

#include "graphics/job.h"
#include "kit/codec_table.h"
#include "state/globals.h"

namespace velk {

int GetImageInfo(PictureJob& job, const char* name, int16_t* type) {
  // The type comes from the name before the file is touched, so it holds even when reading fails.
  *type = kit::FileTypeOf(name);
  const kit::Codec* codec = kit::FindCodec(*type);
  if (codec == nullptr) return kit::kUnknownType;

  kit::FileInfo info;
  int rc = codec->info(name, &info);
  if (rc != 0) return rc;  // the previous file's values stay
  // A size beyond the signed 16-bit fields is held as -1, which every allocation refuses; cut to
  // 16 bits, 70,000 would pass for 4,464.
  auto held = [](int v) { return v < INT16_MIN || v > INT16_MAX ? int16_t{-1} : static_cast<int16_t>(v); };
  job.info.iBitsPerPixel = static_cast<int16_t>(info.bpp);
  job.info.iLength = held(info.length);
  job.info.iWidth = held(info.width);
  job.infoRead = true;
  return 0;
}

int GetImageInfo(const char* name, int16_t* type) {
  PictureJob job(CurrentReporter());
  job.info = ImageInfo;
  int rc = GetImageInfo(job, name, type);
  ImageInfo = job.info;
  return rc;
}

}  // namespace velk
