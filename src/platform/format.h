// printf into a std::string of whatever length the text needs. The one formatting helper of every
// layer (messages with a file's name, listing lines, archive texts).
#pragma once

#include <string>

namespace velk {

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace velk
