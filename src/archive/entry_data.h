// An entry's stored data made from a file's bytes and turned back, in memory, with the progress
// row. The bytes are those of the file-to-file coder the tests and velkcodec use (RleFile and
// SplitCompress, and back, in tools/codec_files): the same compress cores, without the
// intermediate files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "archive/batches.h"
#include "compress/byte_streams.h"
#include "state/globals.h"

namespace velk {

// A block of bytes that is not cleared when it is made (files of up to 16 MB are read and written
// whole). Allocating again keeps the memory when it is large enough, so a block used for one
// entry after another does not fault in fresh pages each time.
// A large block is asked for in huge pages, so that filling it takes a few page faults instead of
// thousands (which threads filling it side by side would wait for one another on).
struct ByteBlock {
  struct Release {
    void operator()(uint8_t* p) const;
  };
  std::unique_ptr<uint8_t[], Release> data;
  size_t size = 0;
  size_t capacity = 0;
  void Allocate(size_t n);
};

// The largest entry unpacked (it is held in memory whole).
constexpr int64_t kMaxEntryInMemory = INT32_MAX;
// An entry's type: a format-2 entry's own, else the one its name gives.
int16_t EntryType(const FileRecord& entry);
// A type of this program's codec table.
bool KnownType(int16_t type);
// True for the types stored in their zero-run form: BMP, TGA and TIF.
bool StoredInZeroRunForm(int16_t type);
// The type an entry's bytes are stored as: its name's type; an entry whose name has no known type
// (earlier versions took any such name for a TIFF) is read in TIFF's form.
int16_t StoredType(const char* entryName);

// The size of the zero-run form of the `size` bytes `file` gives for BMP, TGA and TIF, size itself
// for the other types; -1 when reading fails, -2 when the file does not hold exactly `size` bytes.
int64_t StoredFormSize(ByteSource& file, size_t size, int16_t type);

// kReadFailed leaves errno as the failed read set it.
enum class StoreResult { kOk, kReadFailed, kChanged, kWriteFailed };
// Writes the chunk stream of the `size` bytes `file` gives to `out`, a batch of chunks at a time,
// without ever holding the file or its stream whole: the bytes of MakeStoredData, with its
// progress row. formSize is what StoredFormSize gave for the same bytes, or kFormSizeUnknown
// where the progress row is not shown (it then starts from the file's size); kChanged when the
// bytes read now are fewer or more, or make a form of another size. *written counts the bytes
// written. `ready`, when given, has the file's batches made already (by a reader ahead of a batch
// of adds); `file` is then not read.
// `sums`, when given, receives the checksums of the file's bytes and of the stream written.
struct StoredSums {
  uint64_t file = 0, stored = 0;
};
StoreResult StreamStoredData(ByteSource& file, size_t size, size_t formSize, int16_t type, ByteSink& out,
                             uint64_t* written, BatchSource* ready = nullptr, StoredSums* sums = nullptr);

// The chunk stream of a file of the given type (its zero-run form's for BMP, TGA and TIF), with the
// "PROGRESS" box and a mark for each chunk, the counter starting at 30 - (size / chunk size).
ByteBlock MakeStoredData(const uint8_t* file, size_t size, int16_t type);

// The file that stored data stands for, which must be exactly `oldSize` bytes: false, with `file`
// unusable, when the data is damaged (it ends inside a chunk, a chunk does not decode, or it stands
// for more or fewer bytes). Draws the progress row from *progress on, a mark a chunk, and completes
// it to column 54 for the zero-run types. The chunks, which are independent, are decoded on all
// cores, their marks drawn in order as they are done.
// `form` holds the zero-run form on the way; a caller that unpacks entry after entry keeps one
// block for it (see EntryBuffers), else a block of the call's own is used.
bool UnpackStoredData(const uint8_t* stored, size_t size, int16_t type, int32_t oldSize, int16_t* progress,
                      ByteBlock& file, ByteBlock* form = nullptr);

// The blocks an extraction passes an entry through, kept by a command that extracts one entry
// after another so that their memory is reused.
struct EntryBuffers {
  ByteBlock stored, form, file;
};

class Reporter;

// An entry unpacked into EntryBuffers::file and checked, ready to be written: where to, and its
// names as messages show them.
struct UnpackedEntry {
  std::string path;
  std::string shownEntry, shownTarget;
  bool checked = false;  // the file's bytes must have this checksum
  uint64_t checksum = 0;
  bool timed = false;    // the file gets this modification time (nanoseconds since 1970)
  int64_t modified = 0;
};
// The first half of ExtractEntryAs: checks entry `index`, unpacks it into blocks.file and finds
// where it goes (`target`, a bare name of the current directory). False, reported, when it cannot
// be extracted.
bool UnpackEntry(int index, const char* target, EntryBuffers& blocks, UnpackedEntry* unpacked);
// The second half: writes `file` as the entry's file, which takes its name once it is complete and
// on the disk. False when that failed, told to `reporter`. Any thread.
bool WriteUnpackedEntry(const UnpackedEntry& entry, const ByteBlock& file, Reporter& reporter);

}  // namespace velk
