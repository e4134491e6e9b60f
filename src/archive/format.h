// The archive file in its two formats (docs/archive-format.md gives them byte by byte):
//
//   1.1  the signature "Velk1.1", a 2-byte entry count, then the entries, each a 39-byte header
//        (12-byte name, 3-byte stored size, 3-byte old size, reserved byte, 20-byte description)
//        followed by its stored data. At most 256 entries of at most 16,777,215 bytes under DOS
//        names.
//   2    a 32-byte archive header (a signature that does not begin with "Velk", the version, an
//        8-byte count and the header's checksum), then the entries, each a header of 136 bytes and
//        its name (sizes in 64 bits, the type, the modification time, the checksums of the file
//        and of its stored data, the description, the name exactly as given, the header's own
//        checksum) followed by its stored data.
//
// All numbers in the headers are big-endian. This file holds the one codec of each format's
// headers, the walk from one entry to the next, and the directory reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "state/globals.h"

namespace velk {

enum class ArchiveVersion : int16_t { k11 = 1, k2 = 2 };

constexpr int kEntryHeaderSize = 39;  // format 1.1
constexpr int kMaxArchiveEntries = 256;  // format 1.1
constexpr int64_t kMaxStoredSize = 16777215;  // what a 3-byte size can describe

constexpr int kArchiveHeaderSize11 = 9;
constexpr int kArchiveHeaderSize2 = 32;
constexpr int kFixedHeaderSize2 = 128;       // an entry header before its name
constexpr size_t kMaxNameBytes2 = 255;
constexpr size_t kMaxDescriptionBytes2 = 80;  // 20 characters of UTF-8
constexpr uint16_t kFormatVersion2 = 2;
// Flags of a format-2 entry.
constexpr uint8_t kHasChecksum = 1;   // the file's checksum is known (an entry taken over from 1.1
                                      // whose data did not decode has none)
constexpr uint8_t kHasModified = 2;   // the modification time is known

// The signatures: "Velk1.1" (fixed, whatever the program's version), and format 2's eight bytes.
extern const char kSignature11[8];
extern const uint8_t kSignature2[8];
std::string ArchiveSignature();  // kSignature11

inline int64_t EntryHeaderSize2(size_t nameBytes) { return kFixedHeaderSize2 + static_cast<int64_t>(nameBytes) + 8; }

// One entry's header, in either format.
struct EntryFields {
  std::string name;
  int64_t storedSize = 0;
  int64_t oldSize = 0;
  std::string description;
  // Format 2 only.
  int16_t type = -1;
  uint8_t flags = 0;
  int64_t modified = 0;
  uint64_t checksum = 0, storedChecksum = 0;
};

// Format 1.1: the 39 bytes. Encode takes a name of at most 12 bytes and sizes of at most
// kMaxStoredSize; a description longer than 20 bytes is cut.
void EncodeHeader11(const EntryFields& header, uint8_t out[kEntryHeaderSize]);
void DecodeHeader11(const uint8_t in[kEntryHeaderSize], EntryFields* header);

// Format 2: EncodeHeader2 writes EntryHeaderSize2(name) bytes, the header's checksum last.
std::string EncodeHeader2(const EntryFields& header);
// The name's length from the first kFixedHeaderSize2 bytes; 0 when the lengths are impossible.
size_t NameLength2(const uint8_t fixed[kFixedHeaderSize2]);
enum class HeaderCheck { kOk, kBadLengths, kBadChecksum };
HeaderCheck DecodeHeader2(const uint8_t* in, size_t size, EntryFields* header);
// The bytes a description edit rewrites: from the description's length to the checksum's end
// (offset kDescriptionPart2 in the header), for a header whose other fields are `header`'s.
constexpr int kDescriptionPart2 = 27;
std::string DescriptionPart2(const EntryFields& header);

// The archive header of each format with `count` entries.
std::string EncodeArchiveHeader(ArchiveVersion format, uint64_t count);

// Where an archive's bytes come from: a file read through its descriptor, or bytes in memory.
class ArchiveBytes {
 public:
  virtual ~ArchiveBytes() = default;
  // Exactly n bytes at `position`, or false.
  virtual bool ReadAt(int64_t position, void* out, size_t n) = 0;
};
class FileBytes : public ArchiveBytes {
 public:
  explicit FileBytes(int handle) : handle_(handle) {}
  bool ReadAt(int64_t position, void* out, size_t n) override;
  // errno of the last read that failed (not one that found the end of the file), else 0.
  int error() const { return error_; }

 private:
  int handle_;
  int error_ = 0;
  uint8_t window_[4096];
  int64_t windowAt_ = -1;
  size_t windowSize_ = 0;
};
class MemoryBytes : public ArchiveBytes {
 public:
  MemoryBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool ReadAt(int64_t position, void* out, size_t n) override;

 private:
  const uint8_t* data_;
  size_t size_;
};

// The archive header: the format, the count, and where the first entry begins.
enum class HeadStatus { kOk, kNotArchive, kUnknownVersion, kDamaged };
struct ArchiveHead {
  ArchiveVersion format = ArchiveVersion::k11;
  uint16_t version = 0;  // of a format-2 header that this program does not know
  uint64_t count = 0;
  int64_t firstEntry = 0;
  bool exactSignature11 = false;  // the seven bytes are "Velk1.1" (only "Velk" is needed to read)
};
HeadStatus ReadArchiveHead(ArchiveBytes& bytes, ArchiveHead* head);

// The entry whose header begins at `position`: its header, and where its data begins.
enum class EntryStatus { kOk, kCut, kBadLengths, kBadChecksum };
EntryStatus ReadEntryHeader(ArchiveBytes& bytes, ArchiveVersion format, int64_t position, EntryFields* header,
                            int64_t* data);

// The name an entry is extracted, found and deleted by: sLongName when the list's form was
// shortened, else szName.
std::string EntryName(const FileRecord& record);
// Fills a directory record from an entry's header.
void SetEntryRecord(FileRecord& record, const EntryFields& header, int64_t headerAt, int64_t data);

// True when a file of this name, size and type can go into a format-1.1 archive without losing
// anything: a DOS name (at most 8 characters, a dot and 3, of lower-case letters, digits and DOS
// punctuation), at most kMaxStoredSize bytes, one of the six types of that format.
bool FitsFormat11(const std::string& name, int64_t size, int16_t type);
// A name a format-2 entry may have: 1 to 255 bytes of UTF-8, no '/', NUL or control bytes, not
// "." or "..".
bool ValidEntryName2(const std::string& name);
// Valid UTF-8 (no overlong forms, no surrogates).
bool ValidUtf8(const std::string& text);

// Big-endian numbers read and written through the first bytes of CompressBuffer. The readers
// return -1 when too few bytes could be read (so the 2-byte value FF FF reads as -1 too); the
// writers return false when the bytes could not all be written.
int File2Num(int handle);
int32_t File3Num(int handle);
bool Num2File(int handle, int value);
bool Num3File(int handle, int32_t value);

// The result of reading a directory from some source of bytes.
enum class DirectoryStatus { kValid, kBadHeader, kBadEntry, kUnknownVersion, kDuplicate };

// Reads an archive directory from `data` (the whole archive, or its start) into `records` (made
// large enough) and `count`. Header failures leave both unchanged; an entry failure leaves the
// count from the file and the records read before it. The records are not sorted. Used by
// ReadArchiveInfo's file reader and by the fuzz target.
DirectoryStatus ParseDirectory(const uint8_t* data, size_t size, std::vector<FileRecord>& records, int32_t* count,
                               ArchiveVersion* format = nullptr);

// Sorts CurrentArchive by EntryName, equal names kept in their order.
void SortDirectory();
// Reads the directory of the archive at `path` into CurrentArchive / iNumberOfArchiveFiles (and its
// format into iArchiveFormat), sorted by name; 0 when valid, 1 after reporting "<name> is an
// invalid Velk archive", or that it cannot be opened or read (with errno's text), or that another
// command holds it. Messages name it `shown` (the list picker's bare name, say), else its path.
int ReadArchiveInfo(const char* path, const char* shown = nullptr);
void InvalidArchiveFile(const char* name);

// Deletes every temporary file recorded for removal on a signal (platform/temp_registry.h). Only
// async-signal-safe calls: the break handler uses it.
int CleanUp();

}  // namespace velk
