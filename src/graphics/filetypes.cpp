// A file's graphic type, decided by its name alone.
#include "graphics/filetypes.h"

namespace velk {

void GetFileExt(char* extension, const char* name) {
  int n = 0;
  const char* p = name;
  while (*p && *p != '.') ++p;  // only the first dot counts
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

}  // namespace velk
