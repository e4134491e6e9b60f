// A graphic file's header information; its type is decided by its name alone.
#include "graphics/filetypes.h"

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
  job.info.iBitsPerPixel = static_cast<int16_t>(info.bpp);
  job.info.iLength = static_cast<int16_t>(info.length);
  job.info.iWidth = static_cast<int16_t>(info.width);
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
