/*
 * Turns archive and entry headers into bytes and back for both formats, and builds the in-memory
 * directory from them. ReadArchiveInfo takes a lock and hands its descriptor to ReadDirectory,
 * which learns the format and count from ReadArchiveHead, then alternates ReadEntryHeader and
 * SetEntryRecord, with each stored size giving the place of the next header. Both readers go
 * through ArchiveBytes, so ParseDirectory runs the same walk over memory. The results land in the
 * globals CurrentArchive, iNumberOfArchiveFiles and iArchiveFormat, and sorting comes last because
 * the walk fills records in file order. The FileNum helpers share the global CompressBuffer and
 * overwrite its first bytes.
 */
#include "archive/format.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "archive/checksum.h"
#include "archive/lock.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/temp_registry.h"
#include "state/globals.h"
#include "ui/messages.h"

namespace velk {

// Seven characters and a NUL, so it also works as a C string; code that writes or compares the
// signature takes 7 bytes and leaves the NUL out of the file.
const char kSignature11[8] = "Velk1.1";
// All eight bytes are signature with no NUL after them, so this must be handled with an explicit
// length of 8.
const uint8_t kSignature2[8] = {0x89, 'V', 'L', 'K', 0x0D, 0x0A, 0x1A, 0x0A};

std::string ArchiveSignature() { return kSignature11; }

namespace {

// Fills from the last byte backwards, taking the low 8 bits each time: 0x0102 in width 3 becomes
// 00 01 02. Bits that do not fit the width are dropped without notice, so callers must keep values
// in range.
void Put(uint8_t* p, uint64_t value, int width) {
  for (int i = width - 1; i >= 0; --i, value >>= 8) p[i] = static_cast<uint8_t>(value);
}
// The inverse of Put: each byte shifts the earlier ones up, so 01 00 gives 256. A width of 8 fills
// the whole uint64_t; more would push the first bytes out.
uint64_t Get(const uint8_t* p, int width) {
  uint64_t value = 0;
  for (int i = 0; i < width; ++i) value = value << 8 | p[i];
  return value;
}

}  // namespace

void EncodeHeader11(const EntryFields& header, uint8_t out[kEntryHeaderSize]) {
  std::memset(out, 0, kEntryHeaderSize);
  std::memcpy(out, header.name.data(), std::min<size_t>(header.name.size(), 12));  // NUL-padded unless it fills 12
  // Three bytes end at 16,777,215; a size of 16,777,216 would be written as 0, which is why the
  // size limit must be checked before encoding.
  Put(out + 12, static_cast<uint64_t>(header.storedSize), 3);
  Put(out + 15, static_cast<uint64_t>(header.oldSize), 3);
  // out[18]: reserved, 0
  std::memcpy(out + 19, header.description.data(), std::min<size_t>(header.description.size(), 20));
}

void DecodeHeader11(const uint8_t in[kEntryHeaderSize], EntryFields* header) {
  // A name that fills all 12 bytes has no NUL after it, so the length is bounded by strnlen; a
  // plain string read would run on into the size field.
  header->name.assign(reinterpret_cast<const char*>(in), strnlen(reinterpret_cast<const char*>(in), 12));
  header->storedSize = static_cast<int64_t>(Get(in + 12, 3));
  header->oldSize = static_cast<int64_t>(Get(in + 15, 3));
  header->description.assign(reinterpret_cast<const char*>(in + 19), strnlen(reinterpret_cast<const char*>(in + 19), 20));
  // This format stores none of these fields. They are reset because ReadDirectory reuses one
  // EntryFields for the whole walk, and a caller's old values would otherwise stay in it.
  header->type = -1;
  header->flags = 0;
  header->modified = 0;
  header->checksum = header->storedChecksum = 0;
}

std::string EncodeHeader2(const EntryFields& header) {
  // Overlong names and descriptions are cut by bytes here, which could split a UTF-8 character, so
  // callers should pass text already within the limits. The cut lengths also fit the single bytes
  // at 27 and 28.
  const size_t n = std::min(header.name.size(), kMaxNameBytes2);
  const size_t d = std::min(header.description.size(), kMaxDescriptionBytes2);
  // The zero fill supplies the reserved bytes and the padding after a short description. Both are
  // covered by the checksum, so they must be settled before it is computed.
  std::string bytes(static_cast<size_t>(EntryHeaderSize2(n)), '\0');
  uint8_t* p = reinterpret_cast<uint8_t*>(bytes.data());
  Put(p, static_cast<uint64_t>(header.storedSize), 8);
  Put(p + 8, static_cast<uint64_t>(header.oldSize), 8);
  Put(p + 16, static_cast<uint64_t>(header.modified), 8);
  // A type of -1 is stored as FF FF, and the int16_t cast in DecodeHeader2 brings it back as -1.
  Put(p + 24, static_cast<uint16_t>(header.type), 2);
  p[26] = header.flags;
  p[27] = static_cast<uint8_t>(d);
  p[28] = static_cast<uint8_t>(n);
  // 29 to 31: reserved, 0
  Put(p + 32, header.checksum, 8);
  Put(p + 40, header.storedChecksum, 8);
  // The description field runs from 48 to 127: 80 bytes at most, ending exactly where the name
  // begins.
  std::memcpy(p + 48, header.description.data(), d);
  std::memcpy(p + kFixedHeaderSize2, header.name.data(), n);
  // Must come after every other field, since it covers all bytes before it. With a 5-byte name it
  // covers 133 bytes, sits at offset 133 and makes the header 141 bytes long.
  Put(p + kFixedHeaderSize2 + n, Checksum(p, kFixedHeaderSize2 + n), 8);
  return bytes;
}

// A stored name length of 0 also comes back as 0, so callers refuse empty names and oversized
// descriptions with one test.
size_t NameLength2(const uint8_t fixed[kFixedHeaderSize2]) {
  if (fixed[27] > kMaxDescriptionBytes2) return 0;
  return fixed[28];
}

HeaderCheck DecodeHeader2(const uint8_t* in, size_t size, EntryFields* header) {
  // The fixed part must be complete before NameLength2 looks at bytes 27 and 28.
  if (size < static_cast<size_t>(kFixedHeaderSize2)) return HeaderCheck::kBadLengths;
  const size_t n = NameLength2(in);
  if (n == 0 || size < static_cast<size_t>(EntryHeaderSize2(n))) return HeaderCheck::kBadLengths;
  // Every check comes before the first assignment to `header`, so a refused header leaves the
  // caller's fields as they were.
  if (Get(in + kFixedHeaderSize2 + n, 8) != Checksum(in, kFixedHeaderSize2 + n)) return HeaderCheck::kBadChecksum;
  const uint64_t stored = Get(in, 8), old = Get(in + 8, 8);
  // The sizes are kept as int64_t; a stored value with its top bit set would turn negative and
  // send the walk backwards.
  if (stored > static_cast<uint64_t>(INT64_MAX) || old > static_cast<uint64_t>(INT64_MAX)) return HeaderCheck::kBadLengths;
  header->storedSize = static_cast<int64_t>(stored);
  header->oldSize = static_cast<int64_t>(old);
  header->modified = static_cast<int64_t>(Get(in + 16, 8));
  header->type = static_cast<int16_t>(Get(in + 24, 2));
  header->flags = in[26];
  header->checksum = Get(in + 32, 8);
  header->storedChecksum = Get(in + 40, 8);
  // The length byte is at most 80 here, because NameLength2 gives 0 for a larger one and that has
  // already been refused.
  header->description.assign(reinterpret_cast<const char*>(in + 48), in[27]);
  header->name.assign(reinterpret_cast<const char*>(in + kFixedHeaderSize2), n);
  return HeaderCheck::kOk;
}

// The whole header is encoded even for a description edit, because the checksum at its end covers
// the unchanged fields too. With a 5-byte name the result is the last 114 of 141 bytes, name
// included.
std::string DescriptionPart2(const EntryFields& header) { return EncodeHeader2(header).substr(kDescriptionPart2); }

std::string EncodeArchiveHeader(ArchiveVersion format, uint64_t count) {
  if (format == ArchiveVersion::k11) {
    // The count follows the signature directly in two bytes, so 256 entries end the header with 01
    // 00. Higher bits of a larger count are dropped.
    std::string bytes(kSignature11, 7);
    bytes += static_cast<char>(count >> 8 & 0xFF);
    bytes += static_cast<char>(count & 0xFF);
    return bytes;
  }
  std::string bytes(kArchiveHeaderSize2, '\0');
  uint8_t* p = reinterpret_cast<uint8_t*>(bytes.data());
  std::memcpy(p, kSignature2, 8);
  Put(p + 8, kFormatVersion2, 2);
  // 10 to 15: reserved, 0
  Put(p + 16, count, 8);
  // Covers the 24 bytes before it, the count among them, so a change of the count needs a new
  // checksum as well.
  Put(p + 24, Checksum(p, 24), 8);
  return bytes;
}

// Small reads are served from the window or refill it from `position`; reads larger than the
// window go straight to the caller's buffer and leave the window alone. Because pread takes its
// own offset, the descriptor's file position does not move. The window is not refreshed when the
// file changes, so the file must stay unchanged while one FileBytes is in use.
bool FileBytes::ReadAt(int64_t position, void* out, size_t n) {
  if (position < 0) return false;
  // Headers are read through a window of a page: one read for each entry's header, or for several
  // where small entries lie within one page, and no seeking.
  if (n <= sizeof window_ && windowAt_ >= 0 && position >= windowAt_ &&
      position + static_cast<int64_t>(n) <= windowAt_ + static_cast<int64_t>(windowSize_)) {
    std::memcpy(out, window_ + (position - windowAt_), n);
    return true;
  }
  if (n > sizeof window_) {
    size_t done = 0;
    while (done < n) {
      ssize_t got = pread(handle_, static_cast<uint8_t*>(out) + done, n - done, static_cast<off_t>(position + static_cast<int64_t>(done)));
      // pread may return fewer bytes than asked or be interrupted, so the loop goes on from
      // `done`. An interruption is tested first, to keep it from being recorded as an error.
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) error_ = errno;
      // Zero means the end of the file: the read fails but error_ stays as it was, which lets
      // ReadArchiveInfo tell a cut archive from a disk error.
      if (got <= 0) return false;
      done += static_cast<size_t>(got);
    }
    return true;
  }
  ssize_t got;
  do got = pread(handle_, window_, sizeof window_, static_cast<off_t>(position));
  while (got < 0 && errno == EINTR);
  // A bad block in the page after a header fails only what reads it: the header alone is read again.
  if (got < 0 && n < sizeof window_) {
    do got = pread(handle_, window_, n, static_cast<off_t>(position));
    while (got < 0 && errno == EINTR);
  }
  if (got < 0) {
    error_ = errno;
    return false;
  }
  // A short read near the end of the file is kept too, with its true size. ReadArchiveHead relies
  // on such reads: after a failed 8-byte attempt it still asks for 7 bytes at the same place.
  windowAt_ = position;
  windowSize_ = static_cast<size_t>(got);
  if (n > windowSize_) return false;
  std::memcpy(out, window_, n);
  return true;
}

bool MemoryBytes::ReadAt(int64_t position, void* out, size_t n) {
  // The position is tested against size_ before the subtraction, which therefore cannot wrap
  // around; a read of 0 bytes exactly at the end succeeds.
  if (position < 0 || static_cast<uint64_t>(position) > size_ || n > size_ - static_cast<size_t>(position)) return false;
  std::memcpy(out, data_ + position, n);
  return true;
}

HeadStatus ReadArchiveHead(ArchiveBytes& bytes, ArchiveHead* head) {
  uint8_t h[kArchiveHeaderSize2];
  // Format 2 is tried first with its full signature. A file too short for these 8 bytes falls
  // through to the 1.1 test.
  if (bytes.ReadAt(0, h, 8) && std::memcmp(h, kSignature2, 8) == 0) {
    if (!bytes.ReadAt(0, h, sizeof h)) return HeadStatus::kNotArchive;
    // The checksum is tested before the version, so kUnknownVersion is said only of an intact
    // header, not of one whose version bytes were damaged.
    if (Get(h + 24, 8) != Checksum(h, 24)) return HeadStatus::kDamaged;
    head->format = ArchiveVersion::k2;
    head->version = static_cast<uint16_t>(Get(h + 8, 2));
    if (head->version != kFormatVersion2) return HeadStatus::kUnknownVersion;
    head->count = Get(h + 16, 8);
    head->firstEntry = kArchiveHeaderSize2;
    head->exactSignature11 = false;
    return HeadStatus::kOk;
  }
  // Format 1.1: only "Velk" is checked, so a file that says another version in the 1.1 layout
  // reads too.
  if (!bytes.ReadAt(0, h, 7) || std::memcmp(h, kSignature11, 4) != 0) return HeadStatus::kNotArchive;
  // The count is read apart from the signature, into the bytes after it, so h holds the header as
  // it lies in the file.
  if (!bytes.ReadAt(7, h + 7, 2)) return HeadStatus::kNotArchive;
  head->format = ArchiveVersion::k11;
  head->version = 0;
  head->count = Get(h + 7, 2);
  head->firstEntry = kArchiveHeaderSize11;
  head->exactSignature11 = std::memcmp(h, kSignature11, 7) == 0;
  // FF FF is what a failed read gives; and no archive of this format holds more than 256.
  if (head->count > kMaxArchiveEntries) return HeadStatus::kNotArchive;
  return HeadStatus::kOk;
}

// A format-2 header needs two reads: the fixed part tells the name's length, and only then is the
// size of the rest known. On success *data points just past the header; whether the stored data is
// really there is not checked.
EntryStatus ReadEntryHeader(ArchiveBytes& bytes, ArchiveVersion format, int64_t position, EntryFields* header,
                            int64_t* data) {
  if (format == ArchiveVersion::k11) {
    uint8_t h[kEntryHeaderSize];
    if (!bytes.ReadAt(position, h, sizeof h)) return EntryStatus::kCut;
    DecodeHeader11(h, header);
    *data = position + kEntryHeaderSize;
    return EntryStatus::kOk;
  }
  // Room for the longest header, 128 + 255 + 8 = 391 bytes, so whatever length the name's byte
  // gives, the second read fits.
  uint8_t h[kFixedHeaderSize2 + kMaxNameBytes2 + 8];
  if (!bytes.ReadAt(position, h, kFixedHeaderSize2)) return EntryStatus::kCut;
  const size_t n = NameLength2(h);
  if (n == 0) return EntryStatus::kBadLengths;
  if (!bytes.ReadAt(position + kFixedHeaderSize2, h + kFixedHeaderSize2, n + 8)) return EntryStatus::kCut;
  switch (DecodeHeader2(h, static_cast<size_t>(EntryHeaderSize2(n)), header)) {
    case HeaderCheck::kOk: break;
    case HeaderCheck::kBadLengths: return EntryStatus::kBadLengths;
    case HeaderCheck::kBadChecksum: return EntryStatus::kBadChecksum;
  }
  *data = position + EntryHeaderSize2(n);
  // Keeps data + storedSize from overflowing when the caller steps to the next entry.
  if (header->storedSize > INT64_MAX - *data) return EntryStatus::kBadLengths;
  return EntryStatus::kOk;
}

std::string EntryName(const FileRecord& record) { return record.sLongName.empty() ? record.szName : record.sLongName; }

namespace {

// Backs a cut position off the middle of a UTF-8 sequence.
size_t CharacterBoundary(const std::string& s, size_t pos) {
  while (pos > 0 && pos < s.size() && (static_cast<unsigned char>(s[pos]) & 0xC0) == 0x80) --pos;
  // A position at the end of the text is left alone, since nothing is cut there. For the bytes C3
  // A9 and a cut at 1, A9 is a continuation byte, so the cut moves to 0.
  return pos;
}

// A long name in the 12 bytes of szName: its start, a '~', and its extension when short.
std::string Shortened(const std::string& name) {
  // For "holiday-photos.jpg" the extension is ".jpg", which leaves 12 - 1 - 4 = 7 bytes of the
  // start: "holiday~.jpg". An extension longer than three bytes after the dot, such as ".jpeg", is
  // dropped and 11 bytes of the start are kept. Different long names can come out the same, so
  // this form is for showing and EntryName is for finding.
  std::string extension;
  size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0 && name.size() - dot >= 2 && name.size() - dot <= 4) extension = name.substr(dot);
  size_t keep = CharacterBoundary(name, 12 - 1 - extension.size());
  return name.substr(0, keep) + "~" + extension;
}

}  // namespace

// The record may hold an earlier entry, so fixed arrays are cleared before copying and sLongName
// is emptied when the name fits. A 12-byte name fits whole; from 13 bytes on, szName gets the
// shortened form and sLongName the full one.
void SetEntryRecord(FileRecord& r, const EntryFields& header, int64_t headerAt, int64_t data) {
  std::memset(r.szName, 0, sizeof r.szName);
  std::string shown = header.name.size() > 12 ? Shortened(header.name) : header.name;
  std::memcpy(r.szName, shown.data(), std::min<size_t>(shown.size(), 12));
  if (header.name.size() > 12)
    r.sLongName = header.name;
  else
    r.sLongName.clear();
  r.lNewSize = header.storedSize;
  r.lOldSize = header.oldSize;
  std::memset(r.szDescription, 0, sizeof r.szDescription);
  std::memcpy(r.szDescription, header.description.data(),
              CharacterBoundary(header.description, std::min<size_t>(header.description.size(), 20)));
  // The full description is kept beside the array's copy, which holds at most 20 bytes and ends on
  // a whole character.
  r.sDescription = header.description;
  r.lOffset = data;
  r.lHeader = headerAt;
  r.iType = header.type;
  r.cFlags = header.flags;
  r.lModified = header.modified;
  r.ullChecksum = header.checksum;
  r.ullStoredChecksum = header.storedChecksum;
  r.cMark = 0;
}

bool FitsFormat11(const std::string& name, int64_t size, int16_t type) {
  if (size < 0 || size > kMaxStoredSize || type < 0 || type > 5) return false;
  if (name.empty() || name.size() > 12) return false;
  // The first dot divides the name: "readme.txt" has a base of 6 and an extension of 3. "a.tar.gz"
  // is refused for its second dot, and ".profile" for its empty base.
  size_t dot = name.find('.');
  size_t base = dot == std::string::npos ? name.size() : dot;
  if (base == 0 || base > 8) return false;
  if (dot != std::string::npos && (name.size() - dot - 1 > 3 || name.find('.', dot + 1) != std::string::npos)) return false;
  for (char ch : name) {
    unsigned char c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.') continue;
    // strchr also finds the NUL that ends its string, so without the test of c a NUL inside the
    // name would be accepted.
    if (std::strchr("!#$%&'()-@^_`{}~", c) && c != 0) continue;
    return false;
  }
  return true;
}

// The lead byte decides how many continuation bytes follow and the smallest value that length may
// encode; the value is then rebuilt and checked. Empty text is valid.
bool ValidUtf8(const std::string& text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size(), i = 0;
  while (i < n) {
    unsigned c = p[i];
    size_t more;
    unsigned min;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      more = 1, min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
      more = 2, min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
      more = 3, min = 0x10000;
    } else {
      // Reached by stray continuation bytes, by C0 and C1, which could only begin overlong forms,
      // and by F5 and above, which lie past U+10FFFF.
      return false;
    }
    // The lead byte and `more` others must remain, or the loop below would read past the text.
    if (n - i <= more) return false;
    // The mask keeps the lead byte's payload: 5, 4 or 3 bits for 1, 2 or 3 further bytes. E2 82 AC
    // starts with 2, becomes 0x82 and then 0x20AC, which is above the minimum of 0x800.
    unsigned value = c & (0x3F >> more);
    for (size_t k = 1; k <= more; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      value = value << 6 | (p[i + k] & 0x3F);
    }
    if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    i += more + 1;
  }
  return true;
}

bool ValidEntryName2(const std::string& name) {
  if (name.empty() || name.size() > kMaxNameBytes2 || name == "." || name == "..") return false;
  for (char ch : name) {
    // Where char is signed, bytes from 0x80 up are negative and would count as control characters
    // without this cast.
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 32 || c == 127 || c == '/') return false;
  }
  return ValidUtf8(name);
}

int File2Num(int handle) {
  if (ReadBytes(handle, CompressBuffer, 2) != 2) return -1;
  // The cast makes values from 0x8000 up negative, so 80 00 reads as -32768.
  return static_cast<int16_t>(CompressBuffer[0] * 256 + CompressBuffer[1]);
}

// Three bytes give at most 16,777,215, so unlike in File2Num, -1 can only mean a failed read.
int32_t File3Num(int handle) {
  if (ReadBytes(handle, CompressBuffer, 3) != 3) return -1;
  return CompressBuffer[0] * 65536 + CompressBuffer[1] * 256 + CompressBuffer[2];
}

// Only the low 16 bits are written.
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

namespace {

// The directory is read header by header with a skip over each entry's data, so reading costs
// time in the number of entries, not in the size of the archive.
DirectoryStatus ReadDirectory(ArchiveBytes& bytes, std::vector<FileRecord>& records, int32_t* count,
                              ArchiveVersion* format) {
  ArchiveHead head;
  switch (ReadArchiveHead(bytes, &head)) {
    case HeadStatus::kOk: break;
    case HeadStatus::kUnknownVersion: return DirectoryStatus::kUnknownVersion;
    // A damaged format-2 header and a file that is no archive get the same status here, and
    // neither touches the records or the count.
    default: return DirectoryStatus::kBadHeader;
  }
  // Every entry takes at least its header's bytes, so a count beyond what the file could hold is
  // found out as the walk goes, with no more records made than there are headers.
  if (head.count > static_cast<uint64_t>(INT32_MAX)) return DirectoryStatus::kBadHeader;
  const int32_t entries = static_cast<int32_t>(head.count);
  // A 1.1 directory that breaks leaves its count (at most 256, the records there); a format-2 one
  // the entries read before the break, so that no count ever reaches past the records.
  if (head.format == ArchiveVersion::k11) {
    ListRoom(records, static_cast<size_t>(entries));
    *count = entries;
  }
  if (format) *format = head.format;
  int64_t position = head.firstEntry;
  EntryFields header;
  for (int32_t i = 0; i < entries; ++i) {
    int64_t data = 0;
    // Set before each header is read, so a break at entry i leaves a count of i, matching the
    // records filled so far.
    if (head.format == ArchiveVersion::k2) *count = i;
    if (ReadEntryHeader(bytes, head.format, position, &header, &data) != EntryStatus::kOk) return DirectoryStatus::kBadEntry;
    // Room is made only once a header has been read, so a false count in a short file cannot claim
    // memory for entries that are not there.
    if (records.size() <= static_cast<size_t>(i)) ListRoom(records, static_cast<size_t>(i) + 1);
    SetEntryRecord(records[static_cast<size_t>(i)], header, position, data);
    // Past the end is no error in itself; the next header's read then fails.
    if (header.storedSize > INT64_MAX - data) return DirectoryStatus::kBadEntry;
    // In format 1.1 the first header is at 9 and its data at 48; with 100 stored bytes the next
    // header is at 148.
    position = data + header.storedSize;
  }
  *count = entries;
  if (head.format == ArchiveVersion::k2 && entries > 1) {
    // Names are unique in a format-2 archive: an add refuses a name already there.
    std::vector<const FileRecord*> sorted;
    // Pointers are sorted so that the records themselves stay in file order. They hold because
    // `records` does not grow after this point, and equal names end up next to each other.
    for (int32_t i = 0; i < entries; ++i) sorted.push_back(&records[static_cast<size_t>(i)]);
    std::sort(sorted.begin(), sorted.end(), [](const FileRecord* a, const FileRecord* b) { return EntryName(*a) < EntryName(*b); });
    for (size_t i = 1; i < sorted.size(); ++i)
      if (EntryName(*sorted[i]) == EntryName(*sorted[i - 1])) return DirectoryStatus::kDuplicate;
  }
  return DirectoryStatus::kValid;
}

}  // namespace

DirectoryStatus ParseDirectory(const uint8_t* data, size_t size, std::vector<FileRecord>& records, int32_t* count,
                               ArchiveVersion* format) {
  MemoryBytes bytes(data, size);
  return ReadDirectory(bytes, records, count, format);
}

void SortDirectory() {
  // Ascending name order, bytes compared as unsigned values; entries of equal names keep their
  // order (as the lists' exchange sort keeps them).
  std::stable_sort(CurrentArchive.begin(), CurrentArchive.begin() + iNumberOfArchiveFiles,
                   [](const FileRecord& a, const FileRecord& b) {
                     // Chooses the name as EntryName does, but without building two strings for
                     // each comparison.
                     const char* x = a.sLongName.empty() ? a.szName : a.sLongName.c_str();
                     const char* y = b.sLongName.empty() ? b.szName : b.sLongName.c_str();
                     return std::strcmp(x, y) < 0;
                   });
}

int ReadArchiveInfo(const char* path, const char* shown) {
  const char* name = shown ? shown : path;
  // Read under a shared lock (the command's own when it holds one), so that no command is
  // changing the archive meanwhile.
  ArchiveLock own;
  ArchiveLock::Result locked;
  // The result is either `own`, a lock already held elsewhere, or null. `own` is declared in this
  // scope so that it lasts until the directory has been read.
  ArchiveLock* lock = LockFor(path, ArchiveLock::Mode::kShared, own, &locked);
  if (locked == ArchiveLock::Result::kBusy) return 1;
  // A file that is there but cannot be opened or read is named with the reason, not as invalid.
  if (!lock && own.error() != ENOENT) {
    ErrorMessage(CantOpenArchiveText(name, own.error()));
    return 1;
  }
  DirectoryStatus status = DirectoryStatus::kBadHeader;
  ArchiveVersion format = ArchiveVersion::k11;
  int readError = 0;
  if (lock) {
    FileBytes bytes(lock->handle());
    status = ReadDirectory(bytes, CurrentArchive, &iNumberOfArchiveFiles, &format);
    readError = bytes.error();
  }
  // Tested before the statuses, because a failed read otherwise looks just like a broken header or
  // entry.
  if (status != DirectoryStatus::kValid && readError != 0) {
    ErrorMessage(Format("Can't read %s: %s.", name, std::strerror(readError)));
    return 1;
  }
  switch (status) {
    case DirectoryStatus::kValid: break;
    case DirectoryStatus::kUnknownVersion:
      ErrorMessage(Format("%s uses a version of the archive format that this Velk does not know.", name));
      return 1;
    case DirectoryStatus::kDuplicate:
      ErrorMessage(Format("%s is an invalid Velk archive (two entries have the same name)", name));
      return 1;
    default: InvalidArchiveFile(name); return 1;
  }
  // Set only once the directory is valid. CurrentArchive and its count may already have changed
  // when an error is returned, so callers must not use them after a 1.
  iArchiveFormat = static_cast<int16_t>(format);
  if (lock != &own) lock->NoteDirectoryRead();
  // Sorting loses nothing of the file's layout, since each record carries its own header and data
  // offsets.
  SortDirectory();
  return 0;
}

int CleanUp() {
  platform::RemoveRegisteredTemps();
  return 0;
}

}  // namespace velk
