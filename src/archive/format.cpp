#include "archive/format.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "lists/records.h"
#include "platform/files.h"
#include "state/globals.h"
#include "ui/messages.h"

namespace velk {

std::string ArchiveSignature() {
  char signature[16];
  std::snprintf(signature, sizeof signature, "Velk%.1f", kVersion);
  return signature;
}

int File2Num(int handle) {
  if (ReadBytes(handle, CompressBuffer, 2) != 2) return -1;
  return static_cast<int16_t>(CompressBuffer[0] * 256 + CompressBuffer[1]);
}

int32_t File3Num(int handle) {
  if (ReadBytes(handle, CompressBuffer, 3) != 3) return -1;
  return CompressBuffer[0] * 65536 + CompressBuffer[1] * 256 + CompressBuffer[2];
}

bool Num2File(int handle, int value) {
  CompressBuffer[0] = static_cast<uint8_t>((value >> 8) & 0xFF);
  CompressBuffer[1] = static_cast<uint8_t>(value & 0xFF);
  return WriteBytes(handle, CompressBuffer, 2);
}

bool Num3File(int handle, int32_t value) {
  CompressBuffer[0] = static_cast<uint8_t>((value >> 16) & 0xFF);
  CompressBuffer[1] = static_cast<uint8_t>((value >> 8) & 0xFF);
  CompressBuffer[2] = static_cast<uint8_t>(value & 0xFF);
  return WriteBytes(handle, CompressBuffer, 3);
}

void InvalidArchiveFile(const char* name) { ErrorMessage(std::string(name) + " is an invalid Velk archive"); }

int ReadArchiveInfo(const char* name) {
  int handle = OpenRead(szChosenArchiveFile);
  auto invalid = [&]() {
    CloseFile(handle);
    InvalidArchiveFile(name);
    return 1;
  };
  uint8_t header[7];
  if (handle < 0 || ReadBytes(handle, header, 7) != 7) return invalid();
  if (std::memcmp(header, ArchiveSignature().data(), 4) != 0) return invalid();
  int count = File2Num(handle);
  // The table holds 256 records: a larger count cannot be a directory this program wrote.
  if (count < 0 || count > kMaxArchiveEntries) return invalid();
  iNumberOfArchiveFiles = static_cast<int16_t>(count);
  for (int i = 0; i < count; ++i) {
    FileRecord& r = CurrentArchive[i];
    r.sLongName.clear();
    if (ReadBytes(handle, r.szName, 12) != 12) return invalid();
    r.szName[12] = 0;
    if ((r.lNewSize = File3Num(handle)) == -1) return invalid();
    if ((r.lOldSize = File3Num(handle)) == -1) return invalid();
    SeekBy(handle, 1);  // the reserved byte
    if (ReadBytes(handle, r.szDescription, 20) != 20) return invalid();
    r.szDescription[20] = 0;
    r.lOffset = static_cast<int32_t>(Tell(handle));
    SeekBy(handle, r.lNewSize);  // past the end is no error; the next read then fails
    r.cMark = 0;
  }
  CloseFile(handle);
  SortFiles(CurrentArchive.data(), iNumberOfArchiveFiles);
  return 0;
}

int CleanUp() {
  if (szTempConv[0] == 0) return 0;
  // Build the path without allocating: this runs inside the break handler.
  char path[sizeof szTempConvDir + sizeof szTempConv + 1];
  size_t n = 0;
  for (size_t i = 0; szTempConvDir[i] && n < sizeof szTempConvDir; ++i) path[n++] = szTempConvDir[i];
  if (n > 0 && path[n - 1] != '/') path[n++] = '/';
  for (size_t i = 0; szTempConv[i] && i < 8; ++i) path[n++] = szTempConv[i];
  path[n] = 0;
  unlink(path);
  return 0;
}

}  // namespace velk
