// velkcodec: the archive's compressors from the command line, one operation a call, without the
// screen (the progress row goes to an off-screen buffer).
//
//   velkcodec huff IN OUT          code IN (1 to 65,500 bytes) as one chunk
//   velkcodec unhuff IN OUT        decode a coded chunk
//   velkcodec rle IN OUT           zero-run form
//   velkcodec unrle IN OUT         back from the zero-run form
//   velkcodec split IN OUT TYPE    chunk stream; TYPE a type word of -c (bmp ... webp), or 0-7
//   velkcodec unsplit IN OUT       back from a chunk stream
//   velkcodec add IN OUT TYPE      what adding to an archive stores: the chunk stream of the file,
//                                  or for bmp, tga and tif of its zero-run form, made in memory
//   velkcodec extract IN OUT TYPE  the way back, as extracting from an archive does: the chunk
//                                  stream unpacked and, for bmp, tga and tif, the zero-run form
//                                  reversed chunk by chunk on its way to OUT
//   velkcodec open IN OUT          only opens IN and creates OUT: the baseline of memory benchmarks
//
// Exit status 0 on success, 1 when the operation failed (the message names the file), 2 for a
// wrong command line. A failed decode leaves no output file behind.
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "kit/codec_table.h"
#include "archive/entry_data.h"
#include "codec_files/codec_files.h"
#include "platform/files.h"
#include "state/globals.h"

using namespace velk;
using codec::Status;

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: velkcodec huff|unhuff|rle|unrle|unsplit|open IN OUT\n"
               "       velkcodec split|add|extract IN OUT TYPE   (TYPE: a type word of -c, or 0-7)\n");
  return 2;
}

int Fail(const char* file, const char* what) {
  std::fprintf(stderr, "velkcodec: %s %s\n", file, what);
  return 1;
}

int16_t ProgressStart(const char* file, size_t chunk) {
  int32_t size = GetFsize(file);
  int32_t chunks = size > 0 ? size / static_cast<int32_t>(chunk) : 0;
  return static_cast<int16_t>(chunks > 30 + 32768 ? -32768 : 30 - chunks);
}

bool ZeroRunType(int type) { return type == 0 || type == 4 || type == 5; }

// A type word of the codec table, or a type number.
int ParseType(const char* text) {
  int type = kit::TypeOfWord(text);
  if (type == kNoType && text[0] >= '0' && text[0] <= '9' && text[1] == 0) type = text[0] - '0';
  return kit::FindCodec(type) ? type : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5) return Usage();
  const std::string op = argv[1];
  const char* in = argv[2];
  const char* out = argv[3];
  const bool typed = op == "split" || op == "add" || op == "extract";
  if (typed != (argc == 5)) return Usage();

  CompressBuffer = static_cast<uint8_t*>(std::malloc(kBufferSize));
  if (!CompressBuffer) return Fail(in, "cannot be processed: out of memory");
  szMark[0] = static_cast<char>(219);

  Status status;
  bool decoding = false;
  if (op == "huff") {
    int fd = OpenRead(in);
    if (fd < 0) return Fail(in, "cannot be opened");
    long got = ReadBytes(fd, CompressBuffer, kBufferSize);
    uint8_t extra;
    bool longer = got == kBufferSize && ReadBytes(fd, &extra, 1) == 1;
    CloseFile(fd);
    if (got < 0) return Fail(in, "could not be read");
    if (got == 0 || longer) return Fail(in, "must hold 1 to 65,500 bytes");
    bool paid = false;
    status = codec::Compress(out, static_cast<uint16_t>(got), &paid);
    if (status == Status::kOk)
      std::printf("%s: %ld bytes, coding %s\n", in, got, paid ? "paid" : "did not pay");
  } else if (op == "unhuff") {
    decoding = true;
    status = codec::Decompress(in, out);
  } else if (op == "rle") {
    status = codec::Rle(in, out);
  } else if (op == "unrle") {
    status = codec::UnRle(in, out);
  } else if (op == "split") {
    int type = ParseType(argv[4]);
    if (type < 0) return Usage();
    const uint16_t chunk = kit::CodecOf(type).chunkSize;
    int16_t start = ProgressStart(in, chunk);
    status = codec::Split(in, out, start, chunk);
  } else if (op == "add") {
    int type = ParseType(argv[4]);
    if (type < 0) return Usage();
    // As an add to an archive writes its entry: the file read once, its zero-run form made and cut
    // into coded chunks a batch at a time, in memory.
    int source = OpenRead(in);
    int32_t size = source >= 0 ? GetFsize(in) : -1;
    if (source < 0 || size < 0) {
      CloseFile(source);
      return Fail(in, codec::StatusText(Status::kCannotOpen));
    }
    int destination = CreateFile(out);
    if (destination < 0) {
      CloseFile(source);
      return Fail(out, codec::StatusText(Status::kCannotCreate));
    }
    FileSource from(source);
    FileSink to(destination);
    uint64_t written = 0;
    StoreResult result = StreamStoredData(from, static_cast<size_t>(size), kFormSizeUnknown,
                                          static_cast<int16_t>(type), to, &written);
    CloseFile(source);
    CloseFile(destination);
    status = result == StoreResult::kOk            ? Status::kOk
             : result == StoreResult::kWriteFailed ? Status::kWriteFailed
                                                   : Status::kReadFailed;
    if (status != Status::kOk) DeleteFile(out);
  } else if (op == "extract") {
    int type = ParseType(argv[4]);
    if (type < 0) return Usage();
    decoding = true;
    int16_t progress = 0;
    if (ZeroRunType(type)) {
      status = codec::UnsplitZeroRuns(in, out, &progress);
    } else {
      status = codec::Unsplit(in, out, &progress);
    }
  } else if (op == "open") {
    int source = OpenRead(in);
    int destination = source >= 0 ? CreateFile(out) : -1;
    CloseFile(source);
    CloseFile(destination);
    status = source < 0 ? Status::kCannotOpen : destination < 0 ? Status::kCannotCreate : Status::kOk;
  } else if (op == "unsplit") {
    decoding = true;
    int16_t progress = 0;
    status = codec::Unsplit(in, out, &progress);
  } else {
    return Usage();
  }
  if (status == Status::kOk) return 0;
  if (decoding || status == Status::kWriteFailed) DeleteFile(out);
  return Fail(codec::AboutDestination(status) ? out : in, codec::StatusText(status));
}
