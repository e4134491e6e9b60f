// The Huffman coder and decoder of one chunk: the exact streams of known chunks, the tree's
// tie-breaking, round trips, and damaged streams.
#include <cstring>

#include "codec_files/codec_files.h"
#include "compress/huffman.h"
#include "compress_helpers.h"

namespace velk::testing {
namespace {

Bytes Encode(const Bytes& data) {
  Bytes out(MaxCodedSize(data.size()));
  out.resize(HuffmanEncode(data.data(), data.size(), out.data()));
  return out;
}

Bytes EncodeByBits(const Bytes& data) {
  Bytes out(MaxCodedSize(data.size()));
  out.resize(HuffmanEncodeByBits(data.data(), data.size(), out.data()));
  return out;
}

// Decodes with both decoders, which must agree; returns the table-driven decoder's result.
long Decode(const Bytes& stream, Bytes& out, size_t capacity = kMaxChunk) {
  out.assign(capacity, 0xEE);
  Bytes other(capacity, 0xEE);
  long n = HuffmanDecode(stream.data(), stream.size(), out.data(), capacity);
  long m = HuffmanDecodeByBits(stream.data(), stream.size(), other.data(), capacity);
  EXPECT_EQ(n, m);
  if (n >= 0) {
    out.resize(static_cast<size_t>(n));
    other.resize(static_cast<size_t>(m));
    EXPECT_EQ(out, other);
  }
  return n;
}

struct Vector {
  const char* name;
  Bytes chunk;
  Bytes stream;
  int result;
};

TEST_F(CompressTest, HuffmanKnownStreams) {
  Bytes all(256);
  for (int v = 0; v < 256; ++v) all[v] = static_cast<uint8_t>(v);
  const Vector vectors[] = {
      {"abracadabra", FromText("abracadabra"),
       {0x0B, 0x00, 0x05, 0x61, 0x01, 0x31, 0x01, 0xE6, 0x30, 0x38, 0xC8, 0x07, 0x5C, 0x80, 0xFB, 0x74,
        0x56, 0xE0},
       0},
      {"abab", FromText("abababababababababababababababab"),
       {0x20, 0x00, 0x02, 0x61, 0x01, 0x31, 0x00, 0xD5, 0x55, 0x55, 0x55, 0x40},
       1},
      {"aaaa", FromText("aaaa"), {0x04, 0x00, 0x01, 0x61}, 1},
      {"one byte", {0xA7}, {0x01, 0x00, 0x01, 0xA7}, 1},
      // 2 x 17 table bits and 6 data bits make exactly 5 bytes: no fill byte.
      {"no fill", FromText("ababab"), {0x06, 0x00, 0x02, 0x61, 0x01, 0x31, 0x00, 0xD5}, 1},
  };
  for (const Vector& v : vectors) {
    SCOPED_TRACE(v.name);
    EXPECT_EQ(Encode(v.chunk), v.stream);
    EXPECT_EQ(Encode(v.chunk), EncodeByBits(v.chunk));
    std::memcpy(CompressBuffer, v.chunk.data(), v.chunk.size());
    EXPECT_EQ(CompressFile("STREAM", static_cast<uint16_t>(v.chunk.size())), v.result);
    EXPECT_EQ(ReadAll("STREAM"), Encode(v.chunk));
    ASSERT_EQ(DecompressFile("STREAM", "CHUNK"), 0);
    EXPECT_EQ(ReadAll("CHUNK"), v.chunk);
  }
}

TEST_F(CompressTest, HuffmanAllValues) {
  Bytes chunk;
  for (int k = 0; k < 3; ++k)
    for (int v = 0; v < 256; ++v) chunk.push_back(static_cast<uint8_t>(v * 7 + k));
  chunk.push_back(5);
  Bytes stream = Encode(chunk);
  EXPECT_EQ(stream[2], 0);  // 256 distinct values
  EXPECT_EQ(stream, EncodeByBits(chunk));
  Bytes out;
  ASSERT_EQ(Decode(stream, out), static_cast<long>(chunk.size()));
  EXPECT_EQ(out, chunk);
}

std::string CodeText(const HuffTree& tree, int v) {
  std::string s;
  for (int k = tree.length[v] - 1; k >= 0; --k) s += (tree.code[v] >> k & 1) ? '1' : '0';
  return s;
}

TEST(HuffmanTree, AbracadabraCodes) {
  uint32_t frequency[256] = {};
  for (char c : std::string("abracadabra")) ++frequency[static_cast<uint8_t>(c)];
  HuffTree tree;
  BuildHuffmanTree(frequency, tree);
  EXPECT_EQ(CodeText(tree, 'a'), "0");
  EXPECT_EQ(CodeText(tree, 'c'), "100");
  EXPECT_EQ(CodeText(tree, 'd'), "101");
  EXPECT_EQ(CodeText(tree, 'b'), "110");
  EXPECT_EQ(CodeText(tree, 'r'), "111");
  // Leaves a b c d r (0-4), then c+d, r+b, (c+d)+(r+b)... : r (a leaf) goes before the inner
  // node of equal weight.
  ASSERT_EQ(tree.count, 9);
  EXPECT_EQ(tree.nodes[5].left, 2);
  EXPECT_EQ(tree.nodes[5].right, 3);
  EXPECT_EQ(tree.nodes[6].left, 1);
  EXPECT_EQ(tree.nodes[6].right, 4);
  EXPECT_EQ(tree.nodes[7].left, 5);
  EXPECT_EQ(tree.nodes[7].right, 6);
  EXPECT_EQ(tree.nodes[8].left, 0);
  EXPECT_EQ(tree.nodes[8].right, 7);
}

// The fast build must take exactly the nodes the literal scans take, above all when weights tie.
TEST(HuffmanTree, SameTreeAsTheScans) {
  std::mt19937 rng(7);
  for (int round = 0; round < 3000; ++round) {
    uint32_t frequency[256] = {};
    int values = 2 + static_cast<int>(rng() % 255);
    int style = round % 5;
    uint32_t budget = 65535;
    for (int i = 0; i < values && budget; ++i) {
      int v = static_cast<int>(rng() % 256);
      uint32_t w;
      switch (style) {
        case 0: w = 1 + rng() % 3; break;                     // many ties
        case 1: w = 1u << (rng() % 8); break;                 // powers of two: ties with sums
        case 2: w = 1 + rng() % 1000; break;
        case 3: { static const uint32_t fib[] = {1, 1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233, 377,
                                                 610, 987, 1597, 2584, 4181, 6765, 10946, 17711};
                  w = fib[i % 22]; break; }                   // the deepest trees
        default: w = 1 + rng() % 300 * (rng() % 2); break;
      }
      w = std::min(w, budget);
      frequency[v] += w;
      budget -= w;
    }
    HuffTree fast, scan;
    BuildHuffmanTree(frequency, fast);
    BuildHuffmanTreeByScan(frequency, scan);
    ASSERT_EQ(fast.count, scan.count) << "round " << round;
    for (int i = 0; i < fast.count; ++i) {
      ASSERT_EQ(fast.nodes[i].left, scan.nodes[i].left) << "round " << round << " node " << i;
      ASSERT_EQ(fast.nodes[i].right, scan.nodes[i].right) << "round " << round << " node " << i;
      ASSERT_EQ(fast.nodes[i].weight, scan.nodes[i].weight);
    }
    ASSERT_EQ(fast.code, scan.code);
    ASSERT_EQ(fast.length, scan.length);
  }
}

TEST(HuffmanRoundTrip, EverySizeClassAndShape) {
  std::vector<size_t> sizes;
  for (size_t n = 1; n <= 300; ++n) sizes.push_back(n);
  for (size_t n = 301; n <= 65500; n += 4099) sizes.push_back(n);
  sizes.push_back(27000);
  sizes.push_back(65499);
  sizes.push_back(65500);
  sizes.push_back(65535);
  std::mt19937 rng(11);
  for (size_t n : sizes) {
    for (int shape = 0; shape < 4; ++shape) {
      Bytes chunk(n);
      for (size_t i = 0; i < n; ++i) {
        switch (shape) {
          case 0: chunk[i] = static_cast<uint8_t>(rng()); break;
          case 1: chunk[i] = static_cast<uint8_t>(rng() % 3 + 'a'); break;
          // Geometric: a very skewed code with long codes for the rare values.
          case 2: chunk[i] = static_cast<uint8_t>(std::min<int>(__builtin_ctz(rng() | 0x80000000u), 31) * 8); break;
          default: chunk[i] = static_cast<uint8_t>(i * 31 / 7); break;
        }
      }
      Bytes stream = Encode(chunk);
      if (n <= 4200) {
        ASSERT_EQ(stream, EncodeByBits(chunk)) << n << " shape " << shape;
      }
      Bytes out;
      ASSERT_EQ(Decode(stream, out), static_cast<long>(n)) << n << " shape " << shape;
      ASSERT_EQ(out, chunk) << n << " shape " << shape;
    }
  }
}

// Weights that follow the Fibonacci numbers give the deepest tree a chunk can have: 22 bits.
// In the order built the rarest values come first, so that four long codes follow each other.
TEST(HuffmanRoundTrip, DeepestTree) {
  Bytes chunk;
  uint32_t a = 1, b = 1;
  for (int v = 0; v < 23 && chunk.size() + a <= 65500; ++v) {
    chunk.insert(chunk.end(), a, static_cast<uint8_t>(v * 11));
    uint32_t c = a + b;
    a = b;
    b = c;
  }
  uint32_t frequency[256] = {};
  for (uint8_t c : chunk) ++frequency[c];
  HuffTree tree;
  BuildHuffmanTree(frequency, tree);
  EXPECT_EQ(*std::max_element(tree.length.begin(), tree.length.end()), 21);
  for (bool shuffled : {false, true}) {
    SCOPED_TRACE(shuffled ? "shuffled" : "rarest first");
    if (shuffled) std::shuffle(chunk.begin(), chunk.end(), std::mt19937(3));
    Bytes stream = Encode(chunk);
    EXPECT_EQ(stream, EncodeByBits(chunk));
    Bytes out;
    ASSERT_EQ(Decode(stream, out), static_cast<long>(chunk.size()));
    EXPECT_EQ(out, chunk);
  }
}

// Builds a stream from an explicit table of (value, code text) and data given as code texts.
Bytes MakeStream(size_t n, const std::vector<std::pair<int, std::string>>& table,
                 const std::string& dataBits, int distinct = -1) {
  Bytes out(4096, 0);
  BitWriter w;
  w.out = out.data() + 3;
  for (auto& [value, code] : table) {
    write_8bits(w, value);
    write_8bits(w, static_cast<int>(code.size()));
    for (char c : code) write_bit(w, c == '1');
  }
  for (char c : dataBits) write_bit(w, c == '1');
  FlushBits(w);
  out.resize(3 + w.count);
  out[0] = static_cast<uint8_t>(n & 0xFF);
  out[1] = static_cast<uint8_t>(n >> 8);
  out[2] = static_cast<uint8_t>(distinct >= 0 ? distinct : static_cast<int>(table.size()));
  return out;
}

TEST(HuffmanDecode, LongCodesUpTo40Bits) {
  std::string long40(40, '1');
  std::string long39 = std::string(39, '1') + "0";
  Bytes stream = MakeStream(5, {{'x', "0"}, {'y', long40}, {'z', long39}},
                            "0" + long40 + long39 + "0" + long40);
  Bytes out;
  ASSERT_EQ(Decode(stream, out), 5);
  EXPECT_EQ(out, FromText("xyzxy"));
}

TEST_F(CompressTest, HuffmanDamagedStreams) {
  const std::string ones40(40, '1');
  const std::string zeroOnes13 = std::string(1, '0').append(13, '1');
  struct Case {
    const char* name;
    Bytes stream;
  };
  const Bytes good = Encode(FromText("abracadabra, abracadabra"));
  std::vector<Case> cases = {
      {"empty", {}},
      {"two bytes", {0x04, 0x00}},
      {"one value without its byte", {0x04, 0x00, 0x01}},
      {"length 0", MakeStream(2, {{'a', ""}, {'b', "1"}}, "11")},
      {"length 41", MakeStream(2, {{'a', "0"}, {'b', ones40 + "1"}}, "00")},
      {"value twice", MakeStream(2, {{'a', "0"}, {'a', "1"}}, "01")},
      {"code twice", MakeStream(2, {{'a', "1"}, {'b', "1"}}, "11")},
      {"prefix", MakeStream(2, {{'a', "0"}, {'b', "01"}, {'c', "1"}}, "01")},
      {"prefix, longer first", MakeStream(2, {{'a', "0110"}, {'b', "01"}, {'c', "1"}}, "11")},
      {"over-full", MakeStream(2, {{'a', "0"}, {'b', "1"}, {'c', "10"}}, "00")},
      {"bits match no code", MakeStream(3, {{'a', "00"}, {'b', "01"}}, "0011")},
      // Codes longer than the decoder's first table are checked apart from the short ones.
      {"short prefix of a long code", MakeStream(2, {{'a', "0"}, {'b', zeroOnes13}, {'c', "1"}}, "01")},
      {"long prefix of a longer one",
       MakeStream(2, {{'a', "0"}, {'b', std::string(13, '1')}, {'c', std::string(15, '1')}}, "00")},
      {"long code twice", MakeStream(2, {{'a', "0"}, {'b', std::string(14, '1')}, {'c', std::string(14, '1')}}, "00")},
      {"long bits match no code", MakeStream(1, {{'a', "0"}, {'b', ones40}}, std::string(39, '1') + "0")},
      {"table cut short", Bytes(good.begin(), good.begin() + 8)},
      {"data cut short", Bytes(good.begin(), good.end() - 2)},
      {"count says 256, table far shorter", {0x10, 0x00, 0x00, 0x61, 0x01, 0x00}},
      {"n beyond the data", MakeStream(60000, {{'a', "0"}, {'b', "1"}}, "0101")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes out;
    EXPECT_EQ(Decode(c.stream, out), -1);
    WriteAll("STREAM", c.stream);
    EXPECT_EQ(DecompressFile("STREAM", "CHUNK"), -1);
    EXPECT_FALSE(std::filesystem::exists("CHUNK"));
  }
  // Every cut of a good stream is refused; the whole stream with bytes after it is not.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    Bytes out;
    EXPECT_EQ(Decode(Bytes(good.begin(), good.begin() + static_cast<long>(cut)), out), -1) << cut;
  }
  Bytes longer = good;
  longer.insert(longer.end(), 100, 0x5A);
  Bytes out;
  EXPECT_EQ(Decode(longer, out), 24);
}

TEST(HuffmanDecode, NeverWritesBeyondItsRoom) {
  Bytes stream = Encode(FromText("aaaabbbbccccdddd"));
  Bytes out(16 + 8, 0xEE);
  EXPECT_EQ(HuffmanDecode(stream.data(), stream.size(), out.data(), 15), -1);
  EXPECT_EQ(HuffmanDecode(stream.data(), stream.size(), out.data(), 16), 16);
  for (size_t i = 16; i < out.size(); ++i) EXPECT_EQ(out[i], 0xEE);
  Bytes single = {0x10, 0x00, 0x01, 0x41};
  EXPECT_EQ(HuffmanDecode(single.data(), single.size(), out.data(), 15), -1);
}

// Photo-like bytes: most of the 256 values about equally often, a few so rare that their codes
// are longer than a lookup's bits.
Bytes NoisyBytes(size_t size, std::mt19937& rng) {
  Bytes b(size);
  for (auto& v : b) v = static_cast<uint8_t>(rng() % 64 ? rng() % 224 : 224 + rng() % 32);
  return b;
}

// Streams decoded side by side, two or four at a time, give what each gives alone, damaged ones
// included.
TEST(HuffmanDecode, SideBySideAgreesWithSingles) {
  std::mt19937 rng(17);
  std::vector<Bytes> streams;
  for (int i = 0; i < 60; ++i) {
    // Runs of eight photo-like chunks, then eight others: four lanes of one code a lookup
    // need four photo-like chunks together.
    bool noisy = i / 8 % 2 == 0;
    Bytes chunk = noisy ? NoisyBytes(1 + rng() % 40000, rng) : MixedBytes(1 + rng() % 40000, static_cast<uint32_t>(i));
    if (!noisy && i % 5 == 0)
      for (auto& b : chunk) b = static_cast<uint8_t>(std::min<int>(__builtin_ctz(rng() | 0x100000u), 20));
    if (i % 11 == 1) chunk.resize(30000);  // equal sizes keep four lanes together to the end
    Bytes stream = Encode(chunk);
    if (i % 4 == 3) stream.resize(stream.size() * 3 / 4);          // cut short
    if (i % 7 == 6) stream[3 + rng() % (stream.size() - 3)] ^= 0x10;  // a flipped bit
    if (i % 13 == 12) stream[stream.size() - 1 - rng() % 64] ^= 0x04;  // a flipped bit near the end
    streams.push_back(stream);
  }
  streams.push_back({0x05, 0x00, 0x01, 0x41});  // one value
  std::vector<long> alone;
  std::vector<Bytes> aloneOut;
  for (const Bytes& stream : streams) {
    aloneOut.emplace_back(kMaxChunk);
    alone.push_back(HuffmanDecode(stream.data(), stream.size(), aloneOut.back().data(), kMaxChunk));
  }
  for (int group : {2, 4, 8}) {
    for (size_t i = 0; i + group <= streams.size(); i += group / 2) {
      std::vector<Bytes> out(group, Bytes(kMaxChunk));
      std::vector<DecodeJob> jobs;
      for (int k = 0; k < group; ++k)
        jobs.push_back({streams[i + k].data(), streams[i + k].size(), out[k].data(), kMaxChunk, 0});
      HuffmanDecodeMany(jobs.data(), group);
      for (int k = 0; k < group; ++k) {
        ASSERT_EQ(jobs[k].result, alone[i + k]) << group << " " << i + k;
        if (alone[i + k] > 0) {
          EXPECT_TRUE(std::equal(out[k].begin(), out[k].begin() + alone[i + k], aloneOut[i + k].begin())) << i + k;
        }
      }
    }
  }
  // And the damaged ones are refused at all: the bit-by-bit decoder agrees on every result.
  for (size_t i = 0; i < streams.size(); ++i) {
    Bytes slow(kMaxChunk);
    ASSERT_EQ(HuffmanDecodeByBits(streams[i].data(), streams[i].size(), slow.data(), kMaxChunk), alone[i]) << i;
    if (alone[i] > 0) {
      EXPECT_TRUE(std::equal(slow.begin(), slow.begin() + alone[i], aloneOut[i].begin())) << i;
    }
  }
}

TEST_F(CompressTest, CompressFileRefusesAnEmptyChunk) {
  EXPECT_EQ(CompressFile("STREAM", 0), -1);
}

}  // namespace
}  // namespace velk::testing
