#include "archive/entry_data.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <optional>
#include <cstring>
#include <vector>

#include "archive/batches.h"
#include "archive/checksum.h"
#include "compress/chunks.h"
#include "compress/huffman.h"
#include "compress/workers.h"
#include "compress/zero_runs.h"
#include "kit/codec_table.h"
#include "platform/background_thread.h"
#include "state/globals.h"

namespace velk {

void ByteBlock::Release::operator()(uint8_t* p) const { std::free(p); }

void ByteBlock::Allocate(size_t n) {
  if (n > capacity || !data) {
    constexpr size_t kHugePage = size_t{2} << 20;
    data.reset();
    capacity = n ? n : 1;
    void* p = nullptr;
    if (capacity >= kHugePage) {
      capacity = (capacity + kHugePage - 1) / kHugePage * kHugePage;
      p = std::aligned_alloc(kHugePage, capacity);
      if (p) madvise(p, capacity, MADV_HUGEPAGE);
    } else {
      p = std::malloc(capacity);
    }
    if (!p) throw std::bad_alloc();
    data.reset(static_cast<uint8_t*>(p));
  }
  size = n;
}

int16_t EntryType(const FileRecord& entry) {
  if (entry.iType >= 0) return entry.iType;
  return StoredType(entry.sLongName.empty() ? entry.szName : entry.sLongName.c_str());
}

bool KnownType(int16_t type) { return kit::FindCodec(type) != nullptr; }

bool StoredInZeroRunForm(int16_t type) {
  const kit::Codec* codec = kit::FindCodec(type);
  return codec != nullptr && codec->zeroRunsInArchive;
}

int16_t StoredType(const char* entryName) {
  const int16_t type = kit::FileTypeOf(entryName);
  return type == kNoType ? kTif : type;
}

namespace {

// The stream in a block made large enough for it beforehand.
class BlockSink : public ByteSink {
 public:
  explicit BlockSink(ByteBlock& block) : block_(block) {}
  bool Write(const uint8_t* bytes, size_t n) override {
    if (n > block_.capacity - used_) return false;
    std::memcpy(block_.data.get() + used_, bytes, n);
    used_ += n;
    return true;
  }
  size_t used() const { return used_; }

 private:
  ByteBlock& block_;
  size_t used_ = 0;
};

}  // namespace

int64_t StoredFormSize(ByteSource& file, size_t size, int16_t type) {
  const size_t pieceSize = std::min(kPiece, size + 1);
  std::vector<uint8_t> piece(pieceSize), scratch(ZeroRunEncoder::MaxOutput(pieceSize));
  const bool zeroRuns = StoredInZeroRunForm(type);
  ZeroRunEncoder encoder;
  size_t total = 0, read = 0;
  for (;;) {
    long got = ReadFull(file, piece.data(), std::min(pieceSize, size + 1 - read));
    if (got < 0) return -1;
    if (got == 0) break;
    read += static_cast<size_t>(got);
    if (read > size) return -2;  // longer than it was
    if (zeroRuns) total += encoder.Encode(piece.data(), static_cast<size_t>(got), scratch.data());
  }
  if (read != size) return -2;
  return static_cast<int64_t>(zeroRuns ? total + encoder.Finish(scratch.data()) : size);
}

StoreResult StreamStoredData(ByteSource& file, size_t size, size_t formSize, int16_t type, ByteSink& out,
                             uint64_t* written, BatchSource* ready, StoredSums* sums) {
  *written = 0;
  const kit::Codec* codec = kit::FindCodec(type);
  if (codec == nullptr) return StoreResult::kReadFailed;  // no such type
  const bool zeroRuns = codec->zeroRunsInArchive;
  const size_t chunk = codec->chunkSize;
  // The progress counter is started from the size of what is cut into chunks, divided by 30,000
  // for the zero-run form whatever the type (from the file's size when that is not known).
  const size_t divisor = zeroRuns ? kit::CodecOf(kTga).chunkSize : chunk;
  const size_t shown = formSize == kFormSizeUnknown ? size : formSize;
  int16_t p = static_cast<int16_t>(30 - static_cast<int64_t>(shown / divisor));
  DrawProgressBox(p);

  // The file is read, and its zero-run form made, a batch of chunks at a time. The chunks of a
  // batch are coded on all cores, each into a place of its own with room for the coder's largest
  // output, and written in order as they are done.
  const size_t batch = BatchChunks();
  const size_t target = batch * chunk;
  const size_t stride = 3 + MaxCodedSize(chunk);
  const size_t most = std::min(batch, std::max<size_t>((shown + chunk - 1) / chunk, 1));  // chunks a batch may hold
  // The buffers are kept from entry to entry: freeing and mapping them again for every file would
  // cost page faults and, with the workers running, a flush of every core's address cache.
  // (Named here, so that the workers' code below sees this thread's buffers, not their own.)
  static thread_local std::vector<uint8_t> keptRecords[2], keptWindows[2];
  static thread_local std::vector<size_t> keptLengths[2];
  BatchMaker maker(file, size, zeroRuns, chunk, target);

  // The coding of one batch: its chunks are coded on the workers, each into a place of its own in
  // `records`, and then moved up behind the ones before it, in order, so that the batch goes out
  // in one write.
  struct Coding {
    const uint8_t* window;
    size_t taken, chunk, stride;
    std::vector<uint8_t>* records;
    std::vector<size_t>* lengths;
    int16_t* p;
    size_t bytes = 0;

    static bool Work(void* c, size_t i) {
      auto& k = *static_cast<Coding*>(c);
      size_t at = i * k.chunk;
      (*k.lengths)[i] =
          EncodeChunk(k.window + at, std::min(k.chunk, k.taken - at), k.records->data() + i * k.stride);
      return true;
    }
    static void Finished(void* c, size_t i) {
      auto& k = *static_cast<Coding*>(c);
      std::memmove(k.records->data() + k.bytes, k.records->data() + i * k.stride, (*k.lengths)[i]);
      k.bytes += (*k.lengths)[i];
      DrawProgressMark(*k.p);
      if (*k.p < INT16_MAX) ++*k.p;
    }
  };
  auto prepare = [&](const std::vector<uint8_t>& window, size_t n, size_t taken, int side) {
    if (keptRecords[side].size() < std::max(n, most) * stride) keptRecords[side].resize(std::max(n, most) * stride);
    if (keptLengths[side].size() < std::max(n, batch)) keptLengths[side].resize(std::max(n, batch));
    return Coding{window.data(), taken, chunk, stride, &keptRecords[side], &keptLengths[side], &p};
  };
  ChecksumStream storedSum;
  auto write = [&](const Coding& c) {
    *written += c.bytes;
    if (sums) storedSum.Update(c.records->data(), c.bytes);
    return out.Write(c.records->data(), c.bytes);
  };

  // A file of more than one batch, on several cores, is read a batch ahead on a thread of its own
  // (unless a reader ahead of the adds has its batches already), and each batch is coded while
  // the one before it is written.
  static thread_local platform::BackgroundThread reader;
  BatchesHere here(maker, keptWindows[0]);
  std::optional<BatchesAhead> ahead;
  if (!ready && shown > target && WorkerCount() > 1) ahead.emplace(maker, keptWindows[0], keptWindows[1], reader);
  BatchSource& batches = ready ? *ready : ahead && ahead->Started() ? static_cast<BatchSource&>(*ahead) : here;
  std::optional<Coding> before;  // coded, not yet written
  int side = 0;
  for (;;) {
    Batch b = batches.Take();
    if (b.noMemory) throw std::bad_alloc();  // for the caller, who names the file
    if (b.failed) {
      errno = b.error;  // the reader's, for the caller's message
      return StoreResult::kReadFailed;
    }
    if (b.chunks == 0) break;
    Coding now = prepare(*b.window, b.chunks, b.taken, side);
    StartedTask coding(b.chunks, &Coding::Work, &Coding::Finished, &now);
    if (before && !write(*before)) return StoreResult::kWriteFailed;
    coding.Finish();
    batches.Give(b.window);
    before = now;
    side ^= 1;
  }
  if (before && !write(*before)) return StoreResult::kWriteFailed;
  uint64_t fileSum = 0;
  if (!batches.Unchanged(formSize, &fileSum)) return StoreResult::kChanged;
  if (sums) {
    sums->file = fileSum;
    sums->stored = storedSum.Digest();
  }
  return StoreResult::kOk;
}

ByteBlock MakeStoredData(const uint8_t* file, size_t size, int16_t type) {
  const kit::Codec* codec = kit::FindCodec(type);
  if (codec == nullptr) return ByteBlock{};
  MemorySource measure(file, size);
  const size_t formSize = static_cast<size_t>(StoredFormSize(measure, size, type));
  // A coded chunk's payload is at most 2 bytes longer than the chunk (4 for a one-value chunk);
  // with its 3-byte header no chunk takes more than 7 bytes beyond its data.
  const size_t chunk = codec->chunkSize;
  ByteBlock stream;
  stream.Allocate(formSize + (formSize + chunk - 1) / chunk * 7 + 1);
  MemorySource in(file, size);
  BlockSink out(stream);
  uint64_t written = 0;
  StreamStoredData(in, size, formSize, type, out, &written);
  stream.size = out.used();
  return stream;
}

namespace {

// One chunk of a stream: its payload, and where the bytes it stands for go.
struct ChunkPlace {
  const uint8_t* payload;
  size_t length;
  uint8_t kind;
  size_t offset;
  size_t size;
};

// The chunks of a stream with the place of each one's bytes (a raw chunk's payload length, a coded
// one's count at the front of its payload); false when the stream ends inside a chunk or a
// payload is too long for its kind.
bool PlaceChunks(const uint8_t* stored, size_t size, std::vector<ChunkPlace>& chunks, size_t* total) {
  *total = 0;
  return WalkChunks(stored, size, [&](const ChunkView& c) {
    chunks.push_back({c.payload, c.length, c.kind, *total, c.bytes});
    *total += c.bytes;
    return true;
  });
}

// Chunks decoded together by one worker: the coded ones of a group side by side (four streams
// whose chains of table lookups overlap), the raw ones copied.
constexpr size_t kChunksTogether = 4;

bool DecodeInPlace(const ChunkPlace* c, size_t count, uint8_t* out) {
  DecodeJob jobs[kChunksTogether];
  size_t sizes[kChunksTogether];
  int coded = 0;
  for (size_t k = 0; k < count; ++k) {
    if (c[k].kind == 0) {
      std::memcpy(out + c[k].offset, c[k].payload, c[k].length);
      continue;
    }
    sizes[coded] = c[k].size;
    jobs[coded++] = DecodeJob{c[k].payload, c[k].length, out + c[k].offset, c[k].size, -1};
  }
  if (coded == 1)
    jobs[0].result = HuffmanDecode(jobs[0].stream, jobs[0].size, jobs[0].out, jobs[0].capacity);
  else if (coded > 1)
    HuffmanDecodeMany(jobs, coded);
  for (int j = 0; j < coded; ++j)
    if (jobs[j].result != static_cast<long>(sizes[j])) return false;
  return true;
}

// The bytes a piece of the zero-run form stands for, the piece starting with a pair's count when
// afterZero. False when the piece holds a count of 0: no coder writes one, and a form with one
// cannot be cut where its pairs begin, so it is decoded in one piece instead.
bool MeasureZeroRuns(const uint8_t* p, size_t n, bool afterZero, size_t* made) {
  size_t bytes = 0, i = 0;
  if (afterZero && n) {
    if (p[0] == 0) return false;
    bytes += p[0];
    i = 1;
  }
  while (i < n) {
    const void* zero = std::memchr(p + i, 0, n - i);
    size_t at = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - p) : n;
    bytes += at - i;
    if (at + 1 >= n) break;  // no zero, or one whose count begins the next piece
    if (p[at + 1] == 0) return false;
    bytes += p[at + 1];
    i = at + 2;
  }
  *made = bytes;
  return true;
}

// The zero-run form back to the file, a chunk's piece of it per worker: a pair is a zero byte and
// the count after it, so with no count of 0 every piece can be read on its own, knowing only
// whether the piece before ended on a zero. The bytes are those of one decoder over the whole form.
bool UnpackZeroRuns(const uint8_t* form, size_t total, const std::vector<ChunkPlace>& chunks, ByteBlock& file) {
  std::vector<size_t> made(chunks.size()), at(chunks.size() + 1);
  auto afterZero = [&](size_t k) { return chunks[k].offset > 0 && form[chunks[k].offset - 1] == 0; };
  // On one core the pieces' sizes would only cost a pass more.
  std::atomic<bool> split{WorkerCount() > 1};
  if (split) RunInOrder(
      chunks.size(),
      [&](size_t k) {
        if (!MeasureZeroRuns(form + chunks[k].offset, chunks[k].size, afterZero(k), &made[k])) split = false;
        return bool(split);
      },
      [](size_t) {});
  if (!split || chunks.size() < 2) {
    ZeroRunDecoder decoder;
    size_t consumed = 0;
    size_t n = decoder.Decode(form, total, &consumed, file.data.get(), file.size);
    // Every byte of the form used, nothing owed: exactly the old size, never more.
    return consumed == total && !decoder.Pending() && n == file.size;
  }
  for (size_t k = 0; k < chunks.size(); ++k) at[k + 1] = at[k] + made[k];
  if (at.back() != file.size) return false;
  return RunInOrder(
      chunks.size(),
      [&](size_t k) {
        const uint8_t* p = form + chunks[k].offset;
        size_t n = chunks[k].size;
        uint8_t* out = file.data.get() + at[k];
        size_t room = made[k];
        if (afterZero(k) && n) {
          std::memset(out, 0, p[0]);
          out += p[0];
          room -= p[0];
          ++p;
          --n;
        }
        ZeroRunDecoder decoder;
        size_t consumed = 0;
        if (decoder.Decode(p, n, &consumed, out, room) != room) return false;
        // A zero at the end of a piece begins a pair whose count is in the next one: with the
        // piece's bytes all made the decoder stops before it. At the end of the form (only empty
        // chunks after it, say) it is refused, as one decoder over the whole form refuses it.
        return consumed == n ||
               (consumed + 1 == n && p[consumed] == 0 && chunks[k].offset + chunks[k].size < total);
      },
      [](size_t) {});
}

}  // namespace

bool UnpackStoredData(const uint8_t* stored, size_t size, int16_t type, int32_t oldSize, int16_t* progress,
                      ByteBlock& file, ByteBlock* formBlock) {
  if (oldSize < 0) return false;
  const bool zeroRuns = StoredInZeroRunForm(type);
  std::vector<ChunkPlace> chunks;
  size_t total = 0;
  DrawProgressBox(*progress);
  // Nothing is decoded unless the chunks stand for exactly the old size (or, for the zero-run form,
  // for no more than twice it, the longest form a file can have).
  if (!PlaceChunks(stored, size, chunks, &total)) return false;
  if (zeroRuns ? total > 2 * static_cast<size_t>(oldSize) : total != static_cast<size_t>(oldSize)) return false;
  // Two bytes of the zero-run form stand for at most 255: an old size beyond that is a lie.
  if (zeroRuns && static_cast<size_t>(oldSize) / 128 > total) return false;

  ByteBlock own;
  ByteBlock& form = formBlock ? *formBlock : own;  // the zero-run form
  file.Allocate(static_cast<size_t>(oldSize));
  if (zeroRuns) form.Allocate(total);
  uint8_t* out = zeroRuns ? form.data.get() : file.data.get();
  // The chunks are decoded on all cores, a few at a time, each into its own place; the marks
  // follow in order.
  const size_t groups = (chunks.size() + kChunksTogether - 1) / kChunksTogether;
  auto inGroup = [&](size_t g) { return std::min(kChunksTogether, chunks.size() - g * kChunksTogether); };
  if (!RunInOrder(
          groups, [&](size_t g) { return DecodeInPlace(chunks.data() + g * kChunksTogether, inGroup(g), out); },
          [&](size_t g) {
            for (size_t k = 0; k < inGroup(g); ++k) {
              DrawProgressMark(*progress);
              if (*progress < INT16_MAX) ++*progress;
            }
          }))
    return false;
  if (zeroRuns) {
    if (!UnpackZeroRuns(form.data.get(), total, chunks, file)) return false;
    for (int p = std::max<int>(*progress, 0); p <= 29; ++p) DrawProgressMark(static_cast<int16_t>(p));
  }
  return true;
}

}  // namespace velk

namespace velk {
namespace {

// What UnpackInPieces holds at a time: stored data read at once, the decoded chunks of a piece (a
// chunk more at most), the file's bytes made from a piece's zero-run form at a time.
constexpr size_t kStoredPiece = size_t{2} << 20;
constexpr size_t kFormPiece = size_t{2} << 20;
constexpr size_t kPlainPiece = size_t{1} << 20;

// The chunks of one piece, decoded on the workers into the piece's block, marks drawn in order.
struct PieceDecoding {
  const std::vector<ChunkPlace>* chunks;
  uint8_t* out;
  int16_t* progress;
  size_t Groups() const { return (chunks->size() + kChunksTogether - 1) / kChunksTogether; }
  size_t InGroup(size_t g) const { return std::min(kChunksTogether, chunks->size() - g * kChunksTogether); }
  static bool Work(void* c, size_t g) {
    auto& d = *static_cast<PieceDecoding*>(c);
    return DecodeInPlace(d.chunks->data() + g * kChunksTogether, d.InGroup(g), d.out);
  }
  static void Finished(void* c, size_t g) {
    auto& d = *static_cast<PieceDecoding*>(c);
    for (size_t k = 0; k < d.InGroup(g); ++k) {
      DrawProgressMark(*d.progress);
      if (*d.progress < INT16_MAX) ++*d.progress;
    }
  }
};

bool ReadAt(int fd, uint8_t* to, size_t n, int64_t offset, size_t* got) {
  *got = 0;
  while (*got < n) {
    ssize_t r = pread(fd, to + *got, n - *got, static_cast<off_t>(offset) + static_cast<off_t>(*got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return false;
    if (r == 0) break;
    *got += static_cast<size_t>(r);
  }
  return true;
}

}  // namespace

UnpackResult UnpackInPieces(const StoredSpan& span, int16_t* progress, EntryBuffers& pieces, ByteSink& out,
                            bool alone) {
  const bool zeroRuns = StoredInZeroRunForm(span.type);
  const size_t oldSize = span.oldSize;
  // The zero-run form is at most twice the file; the plain file exactly its old size.
  const size_t formLimit = zeroRuns ? 2 * oldSize : oldSize;
  DrawProgressBox(*progress);
  ByteBlock& in = pieces.stored;
  // Room for a piece and what is left of the one before: less than a chunk, or the chunks that
  // did not fit into the piece's decoded bytes.
  const size_t room = std::min(span.storedSize, kStoredPiece) + 3 + kPayloadBuffer;
  in.Allocate(room);
  ByteBlock* form[2] = {&pieces.form, &pieces.before};
  std::vector<ChunkPlace> chunks;
  ChecksumStream storedSum, fileSum;
  ZeroRunDecoder decoder;
  size_t have = 0, readTotal = 0, formTotal = 0, made = 0;
  size_t ready = 0;  // bytes of form[1] decoded, not yet passed on
  bool damaged = false;
  UnpackResult failure = UnpackResult::kOk;

  // Passes a decoded piece on: the file's bytes themselves, or made from their zero-run form a
  // block at a time.
  auto passOn = [&](const uint8_t* p, size_t n) {
    if (!zeroRuns) {
      if (span.checked) fileSum.Update(p, n);
      made += n;
      return out.Write(p, n) ? UnpackResult::kOk : UnpackResult::kWriteFailed;
    }
    ByteBlock& plain = pieces.file;
    plain.Allocate(std::min(kPlainPiece, std::max<size_t>(oldSize, 1)));
    for (size_t used = 0; used < n;) {
      // Form left once the whole file is made is damage, even where it would stand for nothing.
      if (made == oldSize) return UnpackResult::kDamaged;
      size_t consumed = 0;
      const size_t m = decoder.Decode(p + used, n - used, &consumed, plain.data.get(), plain.size);
      used += consumed;
      if (m > oldSize - made) return UnpackResult::kDamaged;  // more than the old size
      made += m;
      if (span.checked) fileSum.Update(plain.data.get(), m);
      if (m && !out.Write(plain.data.get(), m)) return UnpackResult::kWriteFailed;
      if (consumed == 0 && m == 0) return UnpackResult::kDamaged;
    }
    return UnpackResult::kOk;
  };

  for (;;) {
    size_t at = 0;
    {
      // What the last piece left is moved to the front, and the block filled behind it.
      const size_t want = std::min(room - have, span.storedSize - readTotal);
      size_t got = 0;
      if (want && !ReadAt(span.archive, in.data.get() + have, want, span.offset + static_cast<int64_t>(readTotal), &got))
        return UnpackResult::kCantRead;
      if (span.checked) storedSum.Update(in.data.get() + have, got);
      readTotal += got;
      have += got;
      if (got < want) {  // the archive ends inside the entry
        damaged = true;
        break;
      }
    }
    const bool last = readTotal == span.storedSize;
    chunks.clear();
    size_t bytes = 0;
    while (at < have) {
      ChunkHeader h;
      if (have - at < 3 || (ParseChunkHeader(in.data.get() + at, &h) && have - at - 3 < h.length)) {
        damaged = last;  // a chunk that the stored data ends inside
        break;
      }
      const uint8_t* payload = in.data.get() + at + 3;
      if (!ParseChunkHeader(in.data.get() + at, &h) || (h.kind != 0 && h.length < 3)) {
        damaged = true;
        break;
      }
      const size_t stands = h.kind ? (payload[0] | static_cast<size_t>(payload[1]) << 8) : h.length;
      if (stands > formLimit - formTotal) {
        damaged = true;  // more than the file can be
        break;
      }
      if (!chunks.empty() && bytes + stands > kFormPiece) break;  // for the next piece
      chunks.push_back({payload, h.length, h.kind, bytes, stands});
      bytes += stands;
      formTotal += stands;
      at += 3 + h.length;
    }
    if (damaged) break;
    // This piece's chunks are decoded on the workers while the piece before is passed on.
    std::swap(form[0], form[1]);
    form[0]->Allocate(std::max<size_t>(bytes, 1));
    PieceDecoding decoding{&chunks, form[0]->data.get(), progress};
    bool decoded = true;
    if (alone) {
      if (ready) failure = passOn(form[1]->data.get(), ready);
      for (size_t g = 0; decoded && g < decoding.Groups(); ++g) {
        decoded = PieceDecoding::Work(&decoding, g);
        if (decoded) PieceDecoding::Finished(&decoding, g);
      }
    } else {
      StartedTask task(decoding.Groups(), &PieceDecoding::Work, &PieceDecoding::Finished, &decoding);
      if (ready) failure = passOn(form[1]->data.get(), ready);
      decoded = task.Finish();
    }
    ready = bytes;
    if (failure != UnpackResult::kOk) break;
    if (!decoded) {
      damaged = true;
      break;
    }
    std::memmove(in.data.get(), in.data.get() + at, have - at);
    have -= at;
    if (last && have == 0) break;
  }
  if (!damaged && failure == UnpackResult::kOk && ready) {
    std::swap(form[0], form[1]);
    failure = passOn(form[1]->data.get(), ready);
  }
  if (failure == UnpackResult::kWriteFailed) return failure;
  if (failure == UnpackResult::kDamaged) damaged = true;
  // Every byte of the form used, nothing owed: exactly the old size, never more.
  if (!damaged && (made != oldSize || (zeroRuns && decoder.Pending()))) damaged = true;
  if (damaged) {
    if (!span.checked) return UnpackResult::kDamaged;
    // A format-2 entry tells a damage of its stored bytes by their checksum: the rest of them is
    // read for it.
    while (readTotal < span.storedSize) {
      size_t got = 0;
      const size_t want = std::min(in.capacity, span.storedSize - readTotal);
      if (!ReadAt(span.archive, in.data.get(), want, span.offset + static_cast<int64_t>(readTotal), &got) || got == 0)
        return UnpackResult::kDamaged;
      storedSum.Update(in.data.get(), got);
      readTotal += got;
    }
    return storedSum.Digest() != span.storedChecksum ? UnpackResult::kMismatch : UnpackResult::kDamaged;
  }
  if (span.checked && fileSum.Digest() != span.checksum) return UnpackResult::kMismatch;
  if (zeroRuns)
    for (int p = std::max<int>(*progress, 0); p <= 29; ++p) DrawProgressMark(static_cast<int16_t>(p));
  return UnpackResult::kOk;
}

}  // namespace velk
