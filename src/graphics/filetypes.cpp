// A file's graphic type, decided by its name alone.
#include "graphics/filetypes.h"

#include "kit/codecs.h"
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

int16_t GetFileType(const char* extension) {
  switch (extension[0]) {
    case 'b': return kBmp;
    case 'g': return kGif;
    case 'j': return kJpg;
    case 'p': return kPcx;
    default: break;
  }
  // Only the third character tells TGA from TIF; every other extension is taken for TIF.
  if (extension[0] && extension[1] && extension[2] == 'a') return kTga;
  return kTif;
}

int GetImageInfo(const char* name, int16_t* type) {
  // The type comes from the name before the file is touched, so it holds even when reading fails.
  char extension[4];
  GetFileExt(extension, name);
  *type = GetFileType(extension);

  kit::FileInfo info;
  int rc;
  switch (*type) {
    case kBmp: rc = kit::bmpinfo(name, &info); break;
    case kGif: rc = kit::gifinfo(name, &info); break;
    case kJpg: rc = kit::jpeginfo(name, &info); break;
    case kPcx: rc = kit::pcxinfo(name, &info); break;
    case kTga: rc = kit::tgainfo(name, &info); break;
    default: rc = kit::tiffinfo(name, &info); break;
  }
  if (rc != 0) return rc;  // the previous file's values stay
  ImageInfo.iBitsPerPixel = static_cast<int16_t>(info.bpp);
  ImageInfo.iLength = static_cast<int16_t>(info.length);
  ImageInfo.iWidth = static_cast<int16_t>(info.width);
  return 0;
}

}  // namespace velk
