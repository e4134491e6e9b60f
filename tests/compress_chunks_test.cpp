// Chunk streams: the layout of known files, chunking at the type's size, round trips of every type,
// the progress row, damaged streams and failed writes.
#include <signal.h>
#include <sys/resource.h>

#include <cstring>
#include <random>

#include "compress/chunks.h"
#include "codec_files/codec_files.h"
#include "compress/huffman.h"
#include "compress/status.h"
#include "compress_helpers.h"
#include "kit/codec_table.h"
#include "state/globals.h"

namespace velk::testing {
namespace {

enum Type { kBmp, kGif, kJpg, kPcx, kTga, kTif };

struct Chunk {
  size_t length;   // of the payload
  uint8_t kind;
  long size;       // of the chunk it stands for
};

// The chunks of a chunk stream.
std::vector<Chunk> Headers(const Bytes& stream) {
  std::vector<Chunk> chunks;
  Bytes out(kPayloadBuffer);
  for (size_t at = 0; at + 3 <= stream.size();) {
    Chunk c{stream[at] | static_cast<size_t>(stream[at + 1]) << 8, stream[at + 2], -1};
    if (at + 3 + c.length <= stream.size()) c.size = DecodeChunk(c.kind, &stream[at + 3], c.length, out.data());
    chunks.push_back(c);
    at += 3 + c.length;
  }
  return chunks;
}

Bytes Split(const Bytes& file, int type, int16_t start = 0) {
  WriteAll("SOURCE", file);
  EXPECT_EQ(SplitCompress("SOURCE", "STREAM", start, kit::CodecOf(type).chunkSize), 0);
  return ReadAll("STREAM");
}

TEST_F(CompressTest, ChunkStreamLayout) {
  // Abracadabra does not pay: one raw chunk.
  Bytes abra = FromText("abracadabra");
  EXPECT_EQ(Split(abra, kGif), Cat3({0x0B, 0x00, 0x00}, abra));
  // A chunk that codes well: kind 1, length 3 plus the bit stream, the coded stream itself.
  Bytes abab = FromText("abababababababababababababababab");
  Bytes coded = {0x20, 0x00, 0x02, 0x61, 0x01, 0x31, 0x00, 0xD5, 0x55, 0x55, 0x55, 0x40};
  EXPECT_EQ(Split(abab, kJpg), Cat3({0x0C, 0x00, 0x01}, coded));
  // Empty file, empty stream, and back.
  EXPECT_EQ(Split({}, kBmp), Bytes{});
  int16_t progress = 0;
  EXPECT_EQ(UnsplitCompress("STREAM", "BACK", &progress), 0);
  EXPECT_EQ(ReadAll("BACK"), Bytes{});
  EXPECT_EQ(progress, 0);
}

TEST_F(CompressTest, ChunkSizesOfTheTypes) {
  struct Case {
    int type;
    size_t size;
    std::vector<size_t> chunks;
  };
  const Case cases[] = {
      {kGif, 60000, {60000}},
      {kGif, 60001, {60000, 1}},
      {kBmp, 90000, {30000, 30000, 30000}},
      {kJpg, 65501, {65500, 1}},
      {kPcx, 47000 * 2 + 5, {47000, 47000, 5}},
      {kTga, 29999, {29999}},
      {kTif, 54001, {27000, 27000, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    Bytes file(c.size);
    std::mt19937 rng(static_cast<uint32_t>(c.size));
    for (auto& b : file) b = static_cast<uint8_t>(rng());  // noise: full chunks stay raw
    std::vector<Chunk> chunks = Headers(Split(file, c.type));
    ASSERT_EQ(chunks.size(), c.chunks.size());
    for (size_t i = 0; i < chunks.size(); ++i) {
      EXPECT_EQ(chunks[i].size, static_cast<long>(c.chunks[i]));
      if (c.chunks[i] > 1) {
        EXPECT_EQ(chunks[i].kind, 0);
        EXPECT_EQ(chunks[i].length, c.chunks[i]);
      } else {
        // One value always pays: 4 bytes of coded stream.
        EXPECT_EQ(chunks[i].kind, 1);
        EXPECT_EQ(chunks[i].length, 4u);
      }
    }
  }
}

// The add path (zero-run form first for BMP, TGA and TIF) and the extract path give the file back.
TEST_F(CompressTest, ChunkRoundTripsOfEveryType) {
  for (const kit::Codec& codec : kit::Codecs()) {
    const int type = codec.type;
    const size_t chunk = codec.chunkSize;
    for (size_t size : {size_t{1}, chunk - 1, chunk, chunk + 1, 3 * chunk, 5 * chunk + 7}) {
      SCOPED_TRACE(std::to_string(type) + " " + std::to_string(size));
      Bytes file = MixedBytes(size, static_cast<uint32_t>(size * 7 + type));
      WriteAll("FILE", file);
      const bool zeroRuns = codec.zeroRunsInArchive;
      if (zeroRuns) {
        ASSERT_EQ(RleFile("FILE", "FORM"), 0);
      }
      ASSERT_EQ(SplitCompress(zeroRuns ? "FORM" : "FILE", "STREAM", 0, codec.chunkSize), 0);
      int16_t progress = 0;
      ASSERT_EQ(UnsplitCompress("STREAM", "BACK", &progress), 0);
      if (zeroRuns) {
        ASSERT_EQ(UnRleFile("BACK", "PLAIN"), 0);
      }
      EXPECT_EQ(ReadAll(zeroRuns ? "PLAIN" : "BACK"), file);
      Bytes stream = ReadAll("STREAM");
      EXPECT_EQ(progress, static_cast<int16_t>(Headers(stream).size()));
      // The in-memory split makes the same bytes.
      Bytes source = ReadAll(zeroRuns ? "FORM" : "FILE");
      EXPECT_EQ(SplitBuffer(source.data(), source.size(), chunk), stream);
      // Only the named files are left: no temporary files.
      EXPECT_EQ(Files(), (zeroRuns ? std::vector<std::string>{"BACK", "FILE", "FORM", "PLAIN", "STREAM"}
                                   : std::vector<std::string>{"BACK", "FILE", "STREAM"}));
      for (auto& f : Files()) std::filesystem::remove(f);
    }
  }
}

TEST_F(CompressTest, ChunkStreamsHoldBothKinds) {
  Bytes file = MixedBytes(100000, 99);
  std::mt19937 rng(1);
  for (size_t i = 0; i < 27000; ++i) file[27000 + i] = static_cast<uint8_t>(rng());
  std::vector<Chunk> chunks = Headers(Split(file, kTif));
  int raw = 0, coded = 0;
  for (const Chunk& c : chunks) (c.kind ? coded : raw)++;
  EXPECT_GT(raw, 0);
  EXPECT_GT(coded, 0);
}

// A chunk is coded exactly when its whole stream is shorter, decided before it is coded: chunks
// on both sides of the line (noise mixed into a narrow range in steps, small chunks whose table
// outweighs their data) come out as coding them and keeping the stream only when it paid would.
TEST(ChunkKind, CodedExactlyWhenTheStreamIsShorter) {
  std::mt19937 rng(5);
  int coded = 0, raw = 0;
  Bytes record(kMaxChunkRecord), stream(MaxCodedSize(kMaxRawPayload));
  for (size_t n : {1u, 2u, 40u, 300u, 2000u, 30000u}) {
    for (int noise = 0; noise <= 64; ++noise) {
      Bytes chunk(n);
      for (auto& b : chunk) b = static_cast<uint8_t>(rng() % 64 < static_cast<unsigned>(noise) ? rng() : 100 + rng() % 40);
      size_t size = HuffmanEncode(chunk.data(), n, stream.data());
      const bool paid = CodingPaid(n, stream.data(), size);
      size_t length = EncodeChunk(chunk.data(), n, record.data());
      ASSERT_EQ(record[2] != 0, paid) << n << " " << noise;
      const Bytes& payload = paid ? Bytes(stream.begin(), stream.begin() + static_cast<long>(size)) : chunk;
      ASSERT_EQ(Bytes(record.begin() + 3, record.begin() + static_cast<long>(length)), payload) << n << " " << noise;
      (paid ? coded : raw)++;
    }
  }
  EXPECT_GT(coded, 50);
  EXPECT_GT(raw, 50);
}

// The chunk layer reads through a buffer of a few bytes just as from the stream itself: headers
// and payloads cut across the buffer's blocks, and a stream cut short is still found out.
TEST(ChunkKind, StreamsReadThroughABufferCutAnywhere) {
  Bytes file = MixedBytes(200000, 3);
  Bytes stream = SplitBuffer(file.data(), file.size(), 30000);
  for (size_t cut : {stream.size(), stream.size() - 1, stream.size() / 2}) {
    for (size_t block : {1u, 5u, 4096u}) {
      MemorySource memory(stream.data(), cut);
      BufferedSource in(memory, block);
      Bytes back;
      VectorSink out(back);
      codec::Status status = UnsplitStream(in, out, nullptr, nullptr);
      Bytes direct;
      bool whole = UnsplitBuffer(stream.data(), cut, direct);
      EXPECT_EQ(status == codec::Status::kOk, whole) << cut << " " << block;
      EXPECT_EQ(back, direct) << cut << " " << block;
      if (cut == stream.size()) EXPECT_EQ(back, file);
    }
  }
}

TEST_F(CompressTest, SplitProgressRow) {
  // A 141,000-byte PCX file: three chunks of 47,000, start 30 - 3 = 27.
  Bytes file = MixedBytes(141000, 4);
  Split(file, kPcx, 27);
  EXPECT_EQ(MarkColumns(), Range(25, 54));
  EXPECT_EQ(CellAt(11, 24).ch, 201);
  EXPECT_EQ(CellAt(13, 56).ch, 188);
  EXPECT_EQ(CellAt(11, 24).attr, 0x0F);
  EXPECT_EQ(console_->screen.RowText(11).substr(35, 10), std::string("\xCD" "PROGRESS" "\xCD"));
  // Only the start's marks for a file without chunks: those are drawn at once.
  platform::InstallHeadless();
  console_ = &static_cast<platform::HeadlessConsole&>(platform::GetConsole());
  Split({}, kPcx, 27);
  EXPECT_EQ(MarkColumns(), Range(25, 51));
  // 40 chunks: start -10, marks only for the last 30.
  console_ = &platform::InstallHeadless();
  Split(Bytes(40 * 30000, 0x11), kBmp, -10);
  EXPECT_EQ(MarkColumns(), Range(25, 54));
}

TEST_F(CompressTest, UnsplitProgressRow) {
  // A 1,000-byte GIF: counter 30, marks 25 to 54 at once and 55 for the chunk.
  Split(MixedBytes(1000, 8), kGif);
  console_ = &platform::InstallHeadless();
  int16_t progress = 30;
  ASSERT_EQ(UnsplitCompress("STREAM", "BACK", &progress), 0);
  EXPECT_EQ(MarkColumns(), Range(25, 55));
  EXPECT_EQ(progress, 31);
  // Before any chunk: the start's marks alone.
  WriteAll("EMPTY", {});
  console_ = &platform::InstallHeadless();
  progress = 30;
  ASSERT_EQ(UnsplitCompress("EMPTY", "BACK", &progress), 0);
  EXPECT_EQ(MarkColumns(), Range(25, 54));
}

TEST_F(CompressTest, UnsplitRefusesDamagedStreams) {
  Bytes good = Split(MixedBytes(70000, 3), kGif);  // two chunks
  std::vector<Chunk> chunks = Headers(good);
  ASSERT_EQ(chunks.size(), 2u);
  const size_t second = 3 + chunks[0].length;
  // A valid coded stream followed by bytes that are not part of it, padded to a given payload.
  auto padded = [](size_t length) {
    Bytes stream(MaxCodedSize(4));
    stream.resize(HuffmanEncode(FromText("abab").data(), 4, stream.data()));
    stream.resize(length, 0xAA);
    return Cat3({static_cast<uint8_t>(length & 0xFF), static_cast<uint8_t>(length >> 8), 1}, stream);
  };
  struct Case {
    const char* name;
    Bytes stream;
  };
  const Case cases[] = {
      {"ends inside the first header", Bytes(good.begin(), good.begin() + 2)},
      {"ends inside the second header", Bytes(good.begin(), good.begin() + static_cast<long>(second) + 1)},
      {"ends inside a payload", Bytes(good.begin(), good.end() - 1)},
      {"raw payload of 65,501", Cat3({0xDD, 0xFF, 0x00}, Bytes(65501, 1))},
      {"coded payload of 65,503", padded(65503)},
      {"coded payload of 65,535", padded(65535)},
      {"coded payload that does not decode", Cat3({0x05, 0x00, 0x01}, {0x04, 0x00, 0x02, 0x61, 0x00})},
      {"good chunk, then a bad one", Cat3(Bytes(good.begin(), good.begin() + static_cast<long>(second)),
                                          {0x03, 0x00, 0x07, 0x01, 0x00, 0x01})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteAll("DAMAGED", c.stream);
    int16_t progress = 0;
    EXPECT_EQ(UnsplitCompress("DAMAGED", "BACK", &progress), -1);
    std::vector<uint8_t> out;
    EXPECT_FALSE(UnsplitBuffer(c.stream.data(), c.stream.size(), out));
  }
  // Two coded chunks decode side by side; when the second is damaged the first is still written.
  {
    Bytes smooth = MixedBytes(60000, 5);
    for (size_t i = 0; i < smooth.size(); ++i) smooth[i] = static_cast<uint8_t>(i % 7 + (i / 1000) % 3);
    Bytes stream = Split(smooth, kBmp);  // two coded chunks of 30,000
    std::vector<Chunk> two = Headers(stream);
    ASSERT_EQ(two.size(), 2u);
    ASSERT_EQ(two[0].kind, 1);
    ASSERT_EQ(two[1].kind, 1);
    // Cut the second payload short and give its header the shorter length.
    const size_t second = 3 + two[0].length, shorter = two[1].length - 40;
    stream.resize(stream.size() - 40);
    stream[second] = static_cast<uint8_t>(shorter & 0xFF);
    stream[second + 1] = static_cast<uint8_t>(shorter >> 8);
    WriteAll("PAIR", stream);
    int16_t progress = 0;
    EXPECT_EQ(UnsplitCompress("PAIR", "BACK", &progress), -1);
    EXPECT_EQ(ReadAll("BACK"), Bytes(smooth.begin(), smooth.begin() + 30000));
    EXPECT_EQ(progress, 1);
  }
  // Chunks are decoded several at a time, raw ones among them: whichever chunk of a long stream
  // is damaged, the chunks before it are written, in order, and nothing after it.
  {
    std::mt19937 rng(9);
    Bytes file(30000 * 11 + 123);
    for (size_t i = 0; i < file.size(); ++i) {
      size_t chunk = i / 30000;
      file[i] = chunk % 4 == 2 ? static_cast<uint8_t>(rng())                               // raw
                               : static_cast<uint8_t>(rng() % 64 ? rng() % 200 : 200 + rng() % 56);
    }
    Bytes stream = Split(file, kBmp);
    std::vector<Chunk> chunks = Headers(stream);
    ASSERT_EQ(chunks.size(), 12u);
    ASSERT_EQ(chunks[2].kind, 0);
    ASSERT_EQ(chunks[0].kind, 1);
    std::vector<uint8_t> whole;
    ASSERT_TRUE(UnsplitBuffer(stream.data(), stream.size(), whole));
    EXPECT_EQ(whole, file);
    size_t at = 0;
    for (size_t bad = 0; bad < chunks.size(); ++bad) {
      Bytes damaged = stream;
      // A coded chunk gets a table entry of length 0; a raw one claims a payload beyond the limit.
      if (chunks[bad].kind) {
        damaged[at + 3 + 3 + 1] = 0;
      } else {
        damaged[at] = 0xFF;
        damaged[at + 1] = 0xFF;
      }
      at += 3 + chunks[bad].length;
      SCOPED_TRACE(bad);
      WriteAll("LONG", damaged);
      int16_t progress = 0;
      EXPECT_EQ(UnsplitCompress("LONG", "BACK", &progress), -1);
      EXPECT_EQ(ReadAll("BACK"), Bytes(file.begin(), file.begin() + static_cast<long>(std::min(bad * 30000, file.size()))));
      EXPECT_EQ(progress, static_cast<int16_t>(bad));
    }
  }
  // The largest payloads a reader must take: 65,500 raw, 65,502 coded.
  for (const Bytes& ok : {Cat3({0xDC, 0xFF, 0x00}, Bytes(65500, 1)), padded(65502)}) {
    WriteAll("EDGE", ok);
    int16_t progress = 0;
    EXPECT_EQ(UnsplitCompress("EDGE", "BACK", &progress), 0);
    EXPECT_EQ(progress, 1);
  }
  EXPECT_EQ(ReadAll("BACK"), FromText("abab"));
  int16_t progress = 0;
  EXPECT_EQ(UnsplitCompress("NOSUCH", "BACK", &progress), -1);
  EXPECT_EQ(SplitCompress("NOSUCH", "STREAM", 0, 60000), -1);
  EXPECT_EQ(SplitCompress("EDGE", "STREAM", 0, 0), -1);
  EXPECT_EQ(SplitCompress("EDGE", "STREAM", 0, kBufferSize + 1), -1);  // more than CompressBuffer holds
}

// A full disk: the file size limit makes writes fail, as a full disk would.
TEST_F(CompressTest, FailedWritesAreReported) {
  Bytes file = MixedBytes(600000, 21);
  WriteAll("FILE", file);
  ASSERT_EQ(SplitCompress("FILE", "STREAM", 0, 60000), 0);
  ASSERT_EQ(RleFile("FILE", "FORM"), 0);
  ASSERT_EQ(SplitCompress("FORM", "FORMSTREAM", 0, 30000), 0);
  signal(SIGXFSZ, SIG_IGN);
  rlimit previous;
  getrlimit(RLIMIT_FSIZE, &previous);
  rlimit small = previous;
  small.rlim_cur = 100000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  int16_t progress = 0;
  EXPECT_EQ(SplitCompress("FILE", "OUT1", 0, 60000), -1);
  EXPECT_EQ(UnsplitCompress("STREAM", "OUT2", &progress), -1);
  EXPECT_EQ(RleFile("FILE", "OUT3"), -1);
  EXPECT_EQ(UnRleFile("FORM", "OUT4"), -1);
  EXPECT_EQ(codec::UnsplitZeroRuns("FORMSTREAM", "OUT5", &progress), codec::Status::kWriteFailed);
  setrlimit(RLIMIT_FSIZE, &previous);
  signal(SIGXFSZ, SIG_DFL);
}

}  // namespace
}  // namespace velk::testing
