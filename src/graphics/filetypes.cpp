// A file's graphic type, decided by its name alone.
#include "graphics/filetypes.h"

#include "graphics/job.h"
#include "kit/codec_table.h"
#include "state/globals.h"

namespace velk {

void GetFileExt(char* extension, const char* name) {
  int n = 0;
  // Only the first dot of the file's own name counts; a dot in a directory above it does not.
  const char* p = name;
  for (const char* q = name; *q; ++q)
    if (*q == '/') p = q + 1;
  while (*p && *p != '.') ++p;
  if (*p == '.') {
    for (++p; *p && n < 3; ++p) {
      char c = *p;
      extension[n++] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
  }
  extension[n] = 0;
}

int16_t GetFileType(const char* extension) { return kit::CodecOfExtension(extension).type; }

int GetImageInfo(PictureJob& job, const char* name, int16_t* type) {
  // The type comes from the name before the file is touched, so it holds even when reading fails.
  char extension[4];
  GetFileExt(extension, name);
  *type = GetFileType(extension);

  kit::FileInfo info;
  int rc = kit::CodecOf(*type).info(name, &info);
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
