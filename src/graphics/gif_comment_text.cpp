#include "graphics/show.h"
#include "kit/codecs.h"

namespace velk {

std::string ReadGifComment(const char* name) {
  char text[2000];
  // The reader leaves the buffer as it is when the file has no comment, so it starts empty: a
  // comment read before can never be shown for a file that has none.
  text[0] = 0;
  kit::getgifcomment(name, text, sizeof text);
  text[sizeof text - 1] = 0;
  return text;
}

}  // namespace velk
