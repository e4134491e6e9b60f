/*
 * Formats into a stack buffer first and, only when the text does not fit, a second time into a
 * string of the measured length.
 */
#include "platform/format.h"

#include <cstdarg>
#include <cstdio>

namespace velk {

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  char small[512];
  va_list again;
  // The first vsnprintf uses up `args`, so the second pass needs its own copy.
  va_copy(again, args);
  int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  std::string result;
  if (n < 0) {
    va_end(again);
    return result;
  }
  // 511 characters still fit; 512 leave no room for the terminating zero.
  if (static_cast<size_t>(n) < sizeof small) {
    result.assign(small, static_cast<size_t>(n));
  } else {
    result.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(result.data(), result.size(), format, again);
    result.resize(static_cast<size_t>(n));
  }
  va_end(again);
  return result;
}

}  // namespace velk
