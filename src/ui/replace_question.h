// Whether writing a file would replace one that is there, and the screen's question before it
// does: "photo.gif exists. Replace it? Y/N".
#pragma once

#include <string>

namespace velk {

// True when a file (or anything else) is there under exactly `path`'s name; its folders may be
// spelled in another case, as a write finds them.
bool ExistsAsNamed(const std::string& path);

// True when `a` and `b` are one file on the disk (both there).
bool SameFile(const std::string& a, const std::string& b);

// Asks on the screen before `path` is replaced; true for Y. A path that is not there is not asked
// about (true).
bool MayReplace(const std::string& path);

}  // namespace velk
