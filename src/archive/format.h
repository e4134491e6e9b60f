// The archive file: signature "Velk1.1", a big-endian entry count, then the entries, each a 39-byte
// header (12-byte name, 3-byte stored size, 3-byte old size, reserved byte, 20-byte description)
// followed by its stored data. This file holds the number encodings and the directory reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "state/globals.h"

namespace velk {

constexpr int kEntryHeaderSize = 39;
constexpr int kMaxArchiveEntries = 256;
constexpr int32_t kMaxStoredSize = 16777215;  // what a 3-byte size can describe

// "Velk1.1": "Velk" and the version with one decimal.
std::string ArchiveSignature();

// Big-endian numbers read and written through the first bytes of CompressBuffer. The readers
// return -1 when too few bytes could be read (so the 2-byte value FF FF reads as -1 too); the
// writers return false when the bytes could not all be written.
int File2Num(int handle);
int32_t File3Num(int handle);
bool Num2File(int handle, int value);
bool Num3File(int handle, int32_t value);

// The result of reading a directory from some source of bytes.
enum class DirectoryStatus { kValid, kBadHeader, kBadEntry };

// Reads an archive directory from `data` (the whole archive, or its start) into `records` and
// `count`. Header failures leave both unchanged; an entry failure leaves the count from the file
// and the records read before it. The records are not sorted. Used by ReadArchiveInfo's file
// reader and by the fuzz target.
DirectoryStatus ParseDirectory(const uint8_t* data, size_t size, FileRecord* records, int16_t* count);

// Reads the directory of szChosenArchiveFile into CurrentArchive / iNumberOfArchiveFiles, sorted
// by name; 0 when valid, 1 after reporting "<name> is an invalid Velk archive" (or that another
// command holds the archive).
int ReadArchiveInfo(const char* name);
void InvalidArchiveFile(const char* name);

// Deletes the temporary file that szTempConv names (in szTempConvDir when that is set, else in the
// current directory) and every temporary file recorded for removal on a signal. Only
// async-signal-safe calls: the break handler uses it.
int CleanUp();

}  // namespace velk
