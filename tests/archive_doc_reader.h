// A reader of both archive formats written from docs/archive-format.md alone, not from the
// program's code: the judge of what the program writes. It checks every rule the document gives
// (signatures, counts, lengths, names, checksums) and gives back each entry's file, decoding the
// chunk stream (raw and Huffman chunks, the zero-run form) itself.
#pragma once

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace velkdoc {

// A format 1 entry leaves flags and modified at 0, because its header is read only for the name,
// the sizes and the description; its type comes from the name instead.
struct Entry {
  std::string name, description;
  uint64_t storedSize = 0, oldSize = 0;
  int type = -1;
  uint8_t flags = 0;
  int64_t modified = 0;
  std::string file;  // the bytes the entry gives back
};

// When valid is false, problem names the first broken rule and entries still holds those accepted
// before it, so check valid before using them.
struct Archive {
  int format = 0;  // 1 (for 1.1) or 2
  bool valid = false;
  std::string problem;
  std::vector<Entry> entries;
};

namespace detail {

// Most significant byte first: the bytes 01 02 with width 2 give 258. Nothing here checks the
// range, so callers must first know that at + width lies within b.
inline uint64_t Big(const std::string& b, size_t at, int width) {
  uint64_t v = 0;
  for (int i = 0; i < width; ++i) v = v << 8 | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
  return v;
}
inline uint64_t Xxh3(const std::string& b, size_t at, size_t n) { return XXH3_64bits(b.data() + at, n); }

// Format 1.1's type from the name's last extension as a whole word; none known is TIFF.
inline int TypeOfName(const std::string& name) {
  // Only the part after the last dot counts, so "a.bmp.GIF" is type 1. A name without a dot gives
  // an empty extension, which the table lacks, hence 5.
  size_t dot = name.rfind('.');
  std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  static const std::map<std::string, int> kTypes = {{"bmp", 0}, {"gif", 1}, {"jpg", 2}, {"jpeg", 2}, {"jpe", 2},
                                                    {"pcx", 3}, {"tga", 4}, {"tif", 5}, {"tiff", 5}};
  auto it = kTypes.find(ext);
  return it == kTypes.end() ? 5 : it->second;
}

// One coded payload back to its chunk; false when it breaks a rule.
inline bool DecodeHuffman(const std::string& p, std::string* out) {
  if (p.size() < 3) return false;
  // The count of decoded bytes is little-endian, unlike the archive's header fields. The value
  // count has one byte, so 0 stands for 256.
  const size_t n = static_cast<uint8_t>(p[0]) | static_cast<size_t>(static_cast<uint8_t>(p[1])) << 8;
  const int values = static_cast<uint8_t>(p[2]) == 0 ? 256 : static_cast<uint8_t>(p[2]);
  // A single value needs no code bits, only its repeat count: the payload 03 00 01 41 gives "AAA".
  if (values == 1) {
    if (p.size() < 4) return false;
    out->append(n, p[3]);
    return true;
  }
  size_t bit = 24;  // the bit stream starts at byte 3
  auto next = [&](int* b) {
    if (bit / 8 >= p.size()) return false;
    *b = (static_cast<uint8_t>(p[bit / 8]) >> (7 - bit % 8)) & 1;
    ++bit;
    return true;
  };
  auto bits = [&](int k, uint32_t* v) {
    *v = 0;
    for (int i = 0; i < k; ++i) {
      int b;
      if (!next(&b)) return false;
      *v = *v << 1 | static_cast<uint32_t>(b);
    }
    return true;
  };
  // The length is part of the key because the codes 0 and 00 are the same number and differ only
  // in how many bits they have.
  std::map<std::pair<int, uint64_t>, uint8_t> codes;
  for (int i = 0; i < values; ++i) {
    uint32_t value, length;
    if (!bits(8, &value) || !bits(8, &length) || length < 1 || length > 40) return false;
    uint64_t code = 0;
    for (uint32_t k = 0; k < length; ++k) {
      int b;
      if (!next(&b)) return false;
      code = code << 1 | static_cast<uint64_t>(b);
    }
    codes[{static_cast<int>(length), code}] = static_cast<uint8_t>(value);
  }
  for (size_t i = 0; i < n; ++i) {
    uint64_t code = 0;
    int length = 0;
    // The code grows a bit at a time until the table knows it. No code is longer than 40 bits, so
    // a 41st bit means the payload matches nothing, and the loop ends there.
    for (;;) {
      int b;
      if (!next(&b) || length == 40) return false;
      code = code << 1 | static_cast<uint64_t>(b);
      ++length;
      auto it = codes.find({length, code});
      if (it != codes.end()) {
        out->push_back(static_cast<char>(it->second));
        break;
      }
    }
  }
  return true;
}

// The stored data back to the file: the chunks, then the zero-run form undone for types 0, 4, 5.
inline bool DecodeStored(const std::string& stored, int type, std::string* file) {
  std::string bytes;
  size_t at = 0;
  while (at < stored.size()) {
    // Each chunk starts with three bytes: a little-endian payload length and a byte that is
    // nonzero for a coded payload. Since at never passes the end, the subtraction cannot wrap.
    if (stored.size() - at < 3) return false;
    size_t length = static_cast<uint8_t>(stored[at]) | static_cast<size_t>(static_cast<uint8_t>(stored[at + 1])) << 8;
    const bool coded = stored[at + 2] != 0;
    at += 3;
    if (stored.size() - at < length) return false;
    const std::string payload = stored.substr(at, length);
    at += length;
    if (!coded)
      bytes += payload;
    else if (!DecodeHuffman(payload, &bytes))
      return false;
  }
  if (type != 0 && type != 4 && type != 5) {
    *file = bytes;
    return true;
  }
  file->clear();
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != 0) {
      file->push_back(bytes[i]);
      continue;
    }
    // A zero is followed by its run length, so 41 00 03 42 becomes "A", three zeros and "B". A
    // missing or zero length is refused. The chunks were joined first, so a pair may straddle two
    // of them.
    if (i + 1 >= bytes.size() || bytes[i + 1] == 0) return false;
    file->append(static_cast<uint8_t>(bytes[i + 1]), '\0');
    ++i;
  }
  return true;
}

inline bool ValidUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const uint8_t c = static_cast<uint8_t>(s[i]);
    // The lead byte tells how many continuation bytes follow, as 0xE2 does with 2; 9 marks a byte
    // that cannot start a character.
    size_t more = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 9;
    // For a single byte the limit is raised by one, so only longer sequences can fail here, when
    // their last byte would lie past the end.
    if (more == 9 || i + more >= s.size() + (more == 0)) return false;
    uint32_t v = more == 0 ? c : c & (0x3F >> more);
    for (size_t k = 1; k <= more; ++k) {
      const uint8_t d = static_cast<uint8_t>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      v = v << 6 | (d & 0x3F);
    }
    static const uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms, such as C0 80 for 0, values beyond Unicode's range, and surrogates.
    if (v < kLeast[more] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return false;
    i += more + 1;
  }
  return true;
}

}  // namespace detail

// Walks the entries in order and stops at the first broken rule. Throughout, at stays within b,
// which keeps each "b.size() - at" from wrapping.
inline Archive ReadArchive(const std::string& b) {
  using namespace detail;
  Archive a;
  auto fail = [&](const std::string& why) {
    a.problem = why;
    return a;
  };
  static const std::string kSignature2("\x89VLK\r\n\x1a\n", 8);
  uint64_t count;
  size_t at;
  if (b.size() >= 8 && b.compare(0, 8, kSignature2) == 0) {
    a.format = 2;
    if (b.size() < 32) return fail("header cut off");
    if (Big(b, 8, 2) != 2) return fail("version " + std::to_string(Big(b, 8, 2)));
    // The sum covers the 24 bytes before it, not itself.
    if (Big(b, 24, 8) != Xxh3(b, 0, 24)) return fail("header checksum");
    count = Big(b, 16, 8);
    at = 32;
  } else if (b.size() >= 9 && b.compare(0, 4, "Velk") == 0) {
    a.format = 1;
    count = Big(b, 7, 2);
    if (count > 256) return fail("count above 256");
    at = 9;
  } else {
    return fail("no signature");
  }
  std::set<std::string> names;
  for (uint64_t i = 0; i < count; ++i) {
    Entry e;
    const std::string which = "entry " + std::to_string(i + 1) + ": ";
    if (a.format == 1) {
      if (b.size() - at < 39) return fail(which + "header cut off");
      e.name = b.substr(at, 12);
      // Without a NUL, find gives npos and min keeps all 12 bytes.
      e.name.resize(std::min(e.name.find('\0'), e.name.size()));
      e.storedSize = Big(b, at + 12, 3);
      e.oldSize = Big(b, at + 15, 3);
      e.description = b.substr(at + 19, 20);
      e.description.resize(std::min(e.description.find('\0'), e.description.size()));
      e.type = TypeOfName(e.name);
      at += 39;
    } else {
      if (b.size() - at < 128) return fail(which + "header cut off");
      // The name's length sits in the fixed 128 bytes, so these must be present before the full
      // header size, 128 + n + 8, can be checked.
      const size_t d = static_cast<uint8_t>(b[at + 27]), n = static_cast<uint8_t>(b[at + 28]);
      if (d > 80 || n == 0) return fail(which + "lengths");
      if (b.size() - at < 136 + n) return fail(which + "header cut off");
      if (Big(b, at + 128 + n, 8) != Xxh3(b, at, 128 + n)) return fail(which + "header checksum");
      for (int k = 29; k < 32; ++k)
        if (b[at + static_cast<size_t>(k)] != 0) return fail(which + "reserved bytes");
      e.storedSize = Big(b, at, 8);
      e.oldSize = Big(b, at + 8, 8);
      e.modified = static_cast<int64_t>(Big(b, at + 16, 8));
      e.type = static_cast<int>(Big(b, at + 24, 2));
      e.flags = static_cast<uint8_t>(b[at + 26]);
      if (e.flags & ~3) return fail(which + "flags");
      // The description's field runs from 48 to 128, which is why d may not exceed 80.
      e.description = b.substr(at + 48, d);
      e.name = b.substr(at + 128, n);
      const uint64_t fileSum = Big(b, at + 32, 8), storedSum = Big(b, at + 40, 8);
      bool plain = e.name != "." && e.name != ".." && ValidUtf8(e.name) && ValidUtf8(e.description);
      // The cast matters: bytes of multibyte characters would be negative as signed chars and fail
      // the test against 32.
      for (char c : e.name) plain = plain && static_cast<uint8_t>(c) >= 32 && c != 127 && c != '/';
      if (!plain) return fail(which + "name");
      if (!names.insert(e.name).second) return fail(which + "name twice");
      at += 136 + n;
      if (b.size() - at < e.storedSize) return fail(which + "stored data cut off");
      if (Xxh3(b, at, e.storedSize) != storedSum) return fail(which + "stored data checksum");
      if (!DecodeStored(b.substr(at, e.storedSize), e.type, &e.file) || e.file.size() != e.oldSize)
        return fail(which + "does not decode");
      // The file's own sum is compared only when flag bit 0 is set.
      if ((e.flags & 1) && Xxh3(e.file, 0, e.file.size()) != fileSum) return fail(which + "file checksum");
      at += e.storedSize;
      a.entries.push_back(e);
      continue;
    }
    // Format 1 has no checksums here; the stored length, the decoding and the old size are what
    // can reveal damage.
    if (b.size() - at < e.storedSize) return fail(which + "stored data cut off");
    if (!DecodeStored(b.substr(at, e.storedSize), e.type, &e.file) || e.file.size() != e.oldSize)
      return fail(which + "does not decode");
    at += e.storedSize;
    a.entries.push_back(e);
  }
  // Reached only once every counted entry has passed; a count of 0 gives a valid, empty archive.
  a.valid = true;
  return a;
}

}  // namespace velkdoc
