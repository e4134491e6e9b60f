// An entry's data written a batch at a time: the bytes of MakeStoredData, and a file that changes
// between the two readings, a failed read and a failed write each reported as such.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "archive/entry_data.h"
#include "archive_store_util.h"
#include "compress/byte_streams.h"
#include "compress/chunks.h"
#include "compress/zero_runs.h"
#include "state/globals.h"
#include "kit/codec_table.h"

using namespace velk;

namespace {

std::vector<uint8_t> Bytes(size_t n, uint32_t seed, bool zeros) {
  std::mt19937 g(seed);
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = zeros && (i / 700) % 3 == 0 ? 0 : static_cast<uint8_t>(g() % 40 + 1);
  return v;
}

struct FailingSource : ByteSource {
  long Read(uint8_t*, size_t) override { return -1; }
};
struct FailingSink : ByteSink {
  size_t room;
  explicit FailingSink(size_t n) : room(n) {}
  bool Write(const uint8_t*, size_t n) override {
    if (n > room) return false;
    room -= n;
    return true;
  }
};

class EntryStream : public velktest::StoreTest {};

}  // namespace

TEST_F(EntryStream, StreamsTheBytesOfTheWholeFileAndSeesChanges) {
  for (int16_t type : {int16_t{kBmp}, int16_t{kGif}}) {
    for (size_t n : {size_t{0}, size_t{1}, size_t{29999}, size_t{30000}, size_t{1000001}}) {
      std::vector<uint8_t> file = Bytes(n, static_cast<uint32_t>(n), true);
      ByteBlock whole = MakeStoredData(file.data(), file.size(), type);
      MemorySource measure(file.data(), file.size());
      int64_t form = StoredFormSize(measure, file.size(), type);
      ASSERT_GE(form, 0);
      std::vector<uint8_t> streamed;
      VectorSink sink(streamed);
      MemorySource in(file.data(), file.size());
      uint64_t written = 0;
      EXPECT_EQ(StreamStoredData(in, file.size(), static_cast<size_t>(form), type, sink, &written), StoreResult::kOk);
      EXPECT_EQ(written, streamed.size());
      EXPECT_TRUE(streamed == std::vector<uint8_t>(whole.data.get(), whole.data.get() + whole.size)) << type << " " << n;
      // Without the form's size (no progress row to start): the same bytes.
      std::vector<uint8_t> blind;
      VectorSink blindSink(blind);
      MemorySource again(file.data(), file.size());
      EXPECT_EQ(StreamStoredData(again, file.size(), kFormSizeUnknown, type, blindSink, &written), StoreResult::kOk);
      EXPECT_TRUE(blind == streamed) << type << " " << n;
    }
  }

  const std::vector<uint8_t> file = Bytes(200000, 9, true);
  MemorySource measure(file.data(), file.size());
  const size_t form = static_cast<size_t>(StoredFormSize(measure, file.size(), kBmp));
  auto store = [&](const std::vector<uint8_t>& now, size_t size, ByteSink& out) {
    MemorySource in(now.data(), now.size());
    uint64_t written;
    return StreamStoredData(in, size, form, kBmp, out, &written);
  };
  std::vector<uint8_t> sunk;
  VectorSink sink(sunk);
  std::vector<uint8_t> longer = file, shorter = file, other = file;
  longer.push_back(7);
  shorter.pop_back();
  other[800] = 0;  // a zero where there was none: a longer form of a file of the same size
  EXPECT_EQ(store(longer, file.size(), sink), StoreResult::kChanged);
  EXPECT_EQ(store(shorter, file.size(), sink), StoreResult::kChanged);
  EXPECT_EQ(store(other, file.size(), sink), StoreResult::kChanged);
  for (const auto* changed : {&longer, &shorter}) {  // the file's own size is always checked
    MemorySource in(changed->data(), changed->size());
    uint64_t written;
    EXPECT_EQ(StreamStoredData(in, file.size(), kFormSizeUnknown, kBmp, sink, &written), StoreResult::kChanged);
  }
  FailingSink full(1000);
  EXPECT_EQ(store(file, file.size(), full), StoreResult::kWriteFailed);
  FailingSource broken;
  uint64_t written;
  EXPECT_EQ(StreamStoredData(broken, file.size(), form, kBmp, sink, &written), StoreResult::kReadFailed);
  EXPECT_EQ(StoredFormSize(broken, file.size(), kBmp), -1);
  MemorySource tooShort(file.data(), file.size() - 1);
  EXPECT_EQ(StoredFormSize(tooShort, file.size(), kBmp), -2);
}

// The zero-run form decoded a chunk's piece at a time gives what one decoder over the whole form
// gives, and refuses what it refuses: pairs across chunk boundaries, runs, a count of 0 (which no
// coder writes), a zero at the very end, and forms that stand for too few or too many bytes.
TEST_F(EntryStream, ZeroRunsDecodedInPiecesAsInOne) {
  const size_t chunk = kit::CodecOf(kBmp).chunkSize;
  std::mt19937 g(11);
  for (int round = 0; round < 40; ++round) {
    std::vector<uint8_t> form(chunk * (1 + round % 5) + g() % 1000 + 1);
    for (auto& b : form) b = g() % 4 == 0 ? 0 : static_cast<uint8_t>(g() % 255 + 1);
    // Counts are never 0, except in the rounds that test the refusal of the split.
    for (size_t i = 1; i < form.size(); ++i)
      if (form[i - 1] == 0 && form[i] == 0 && round % 4 != 3) form[i] = static_cast<uint8_t>(g() % 255 + 1);
    // A pair cut by each boundary, and one that starts right after it.
    for (size_t at = chunk; at + 1 < form.size(); at += chunk) {
      form[at - 1] = 0;
      form[at] = static_cast<uint8_t>(round % 4 == 3 ? 0 : 200);
    }
    if (round % 3 == 0) form.back() = 0;
    ZeroRunDecoder one;
    std::vector<uint8_t> expected(form.size() * 255 + 1);
    size_t consumed = 0;
    size_t n = one.Decode(form.data(), form.size(), &consumed, expected.data(), expected.size());
    ASSERT_EQ(consumed, form.size());
    expected.resize(n);
    // What one decoder over the whole form accepts: every byte used to make exactly n bytes.
    ZeroRunDecoder exact;
    std::vector<uint8_t> room(n);
    size_t used = 0;
    bool accepted = exact.Decode(form.data(), form.size(), &used, room.data(), n) == n && used == form.size() &&
                    !exact.Pending() && form.size() <= 2 * n;
    std::vector<uint8_t> stored = SplitBuffer(form.data(), form.size(), kit::CodecOf(kBmp).chunkSize);
    for (long delta : {0L, -1L, 1L}) {
      ByteBlock file;
      int16_t progress = 0;
      bool ok = UnpackStoredData(stored.data(), stored.size(), kBmp, static_cast<int32_t>(n + delta), &progress, file);
      EXPECT_EQ(ok, delta == 0 && accepted) << round << " " << delta;
      if (ok) {
        EXPECT_TRUE(std::vector<uint8_t>(file.data.get(), file.data.get() + file.size) == expected) << round;
      }
    }
  }
}
