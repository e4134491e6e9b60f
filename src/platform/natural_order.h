// The order names are listed in, the same in every list and every command: natural order, in
// which a run of digits counts as its number (img2 before img10), letters are compared without
// their case (a.gif, B.gif, c.gif), and names equal but for case stand upper case first
// (Cat.JPG before cat.jpg), so that the order is total and the same on every run.
#pragma once

#include <string_view>

namespace velk::platform {

// <0, 0 or >0 as `a` comes before, with or after `b`; 0 only for names that are byte for byte
// the same.
int NaturalCompare(std::string_view a, std::string_view b);
inline bool NaturalLess(std::string_view a, std::string_view b) { return NaturalCompare(a, b) < 0; }

}  // namespace velk::platform
