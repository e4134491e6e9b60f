// An entry's stored data made from a file's bytes and turned back, in memory, with the progress
// row. The bytes are those of the file-to-file coder the tests and velkcodec use (RleFile and
// SplitCompress, and back, in tools/codec_files): the same compress cores, without the
// intermediate files.
#pragma once

#include <sys/types.h>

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
  ByteBlock before;  // UnpackInPieces: the piece decoded before the one in `form`
};

// Where an entry's stored data lies in an archive and what it must turn into.
struct StoredSpan {
  int archive = -1;  // read with pread: the descriptor's position is left alone
  int64_t offset = 0;
  size_t storedSize = 0;
  int16_t type = 0;
  size_t oldSize = 0;
  bool checked = false;  // the stored data and the file must have these checksums
  uint64_t storedChecksum = 0, checksum = 0;
};
// kCantRead leaves errno as the failed read set it; kMismatch is damage that the stored data's
// checksum (or the file's) shows; kWriteFailed is `out` refusing bytes.
enum class UnpackResult { kOk, kCantRead, kDamaged, kMismatch, kWriteFailed };
// The file `span` stands for, passed to `out` as it is made, a few megabytes at a time whatever
// the entry's size: read from the archive in pieces, each piece's chunks decoded on all cores
// while the piece before is undone from its zero-run form and written. The checks are those of
// UnpackStoredData, and the file's checksum; as they can end only at the end, what `out` was given
// must be thrown away unless the result is kOk. The progress row is drawn as UnpackStoredData
// draws it. `pieces` holds the memory, kept from entry to entry. `alone`: the chunks are decoded
// on the calling thread only (a thread of many that unpack small entries side by side).
UnpackResult UnpackInPieces(const StoredSpan& span, int16_t* progress, EntryBuffers& pieces, ByteSink& out,
                            bool alone = false);

class Reporter;

namespace platform {
class NewFile;
}

// An entry of the current archive checked and ready to be extracted: where its file goes, its
// names as messages show them, where its data lies and what it must give.
struct EntryToExtract {
  std::string path;  // a bare name in the current directory
  std::string shownEntry, shownTarget;
  StoredSpan span;
  bool timed = false;  // the file gets this modification time (nanoseconds since 1970)
  int64_t modified = 0;
  dev_t archiveDevice = 0;  // the archive itself, which is never replaced
  ino_t archiveInode = 0;
};
// Checks entry `index` (its name, type and sizes) and finds where it goes (`target`, a bare name
// of the current directory); `archive` is the archive's descriptor. False, reported, when it
// cannot be extracted. Nothing is read or written.
bool PrepareEntry(int index, const char* target, int archive, EntryToExtract* entry);
// Makes the entry's file, without a name yet, in `file` (begun here): its bytes unpacked, checked
// and written, its time set. False when that failed, told to `reporter`, the file then discarded.
// `sweep`: leftovers of dead runs are looked for in the directory first (once a run); `alone`: as
// for UnpackInPieces. Any thread.
bool WriteEntryFile(const EntryToExtract& entry, EntryBuffers& pieces, platform::NewFile& file, Reporter& reporter,
                    bool sweep = true, bool alone = false);
// Gives the file, synced, the entry's name: what is there is replaced, unless it is the archive
// itself. False, told to `reporter` and the file discarded, when that failed. Any thread.
bool NameEntryFile(const EntryToExtract& entry, platform::NewFile& file, Reporter& reporter);

}  // namespace velk
