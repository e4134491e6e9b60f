// The file and vector forms of an own codec's operations, made once from its cores for BMP, PCX
// and TGA: `info` reads the header from the file's first bytes, `load` decodes the whole file,
// `check` says whether the writer takes the image, `write` puts the whole file into a ByteOut.
#pragma once

#include <cstdint>
#include <vector>

#include "kit/kitfile.h"
#include "kit/memory_codecs.h"

namespace velk::kit {

using InfoCore = int (*)(Bytes head, uint64_t fileSize, FileInfo* info);
using LoadCore = int (*)(Bytes file, imgdes* image);
using CheckCore = int (*)(const imgdes& image);
using WriteCore = void (*)(const imgdes& image, ByteOut& out);

inline int InfoFromFile(const char* name, FileInfo* info, InfoCore core) {
  std::vector<uint8_t> head;
  uint64_t size = 0;
  int rc = ReadFileHead(name, kInfoHeadBytes, &head, &size);
  if (rc != kOk) return rc;
  return core(head, size, info);
}

inline int LoadFromFile(const char* name, imgdes* image, LoadCore core) {
  FileBytes file;
  int rc = ReadWholeFile(name, &file);
  if (rc != kOk) return rc;
  return core(file, image);
}

inline int EncodeToVector(const imgdes& image, std::vector<uint8_t>* out, CheckCore check, WriteCore write) {
  int rc = check(image);
  if (rc != kOk) return rc;
  VectorOut sink(out);
  write(image, sink);
  return kOk;
}

// A failed save leaves no file: FileOut writes through a temporary that only a full success renames.
inline int SaveToFile(const char* name, imgdes* image, CheckCore check, WriteCore write) {
  if (!image) return kBadSize;
  int rc = check(*image);
  if (rc != kOk) return rc;
  FileOut out;
  rc = out.Open(name);
  if (rc != kOk) return rc;
  write(*image, out);
  return out.Commit();
}

}  // namespace velk::kit
