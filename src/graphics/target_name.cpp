/*
 * Builds a conversion's output path by cutting the source path at its extension, if it has one,
 * and appending the target codec's.
 */
#include "graphics/target_name.h"

#include "kit/codec_table.h"

namespace velk {

std::string ConversionTargetName(const std::string& source, int16_t type) {
  const size_t slash = source.rfind('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = source.rfind('.');
  // A folder's dot doesn't count: in a.b/scan it is at 1, before nameStart 4.
  const bool extension = dot != std::string::npos && dot > nameStart;
  return (extension ? source.substr(0, dot) : source) + "." + kit::CodecOf(type).extension;
}

}  // namespace velk
