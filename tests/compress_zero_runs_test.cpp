// The zero-run form: known pairs, runs across block boundaries, the reverse pass's odd inputs, and
// round trips through the files.
#include <algorithm>
#include <random>

#include "codec_files/codec_files.h"
#include "compress/zero_runs.h"
#include "compress_helpers.h"

namespace velk::testing {
namespace {

Bytes Zeros(size_t n) { return Bytes(n, 0); }

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

Bytes Forward(const Bytes& in) {
  WriteAll("IN", in);
  EXPECT_EQ(RleFile("IN", "OUT"), 0);
  return ReadAll("OUT");
}

Bytes Reverse(const Bytes& in) {
  WriteAll("IN", in);
  EXPECT_EQ(UnRleFile("IN", "OUT"), 0);
  return ReadAll("OUT");
}

TEST_F(CompressTest, ZeroRunPairs) {
  struct Case {
    const char* name;
    Bytes plain, form;
  };
  const Case cases[] = {
      {"mixed", {0, 0, 0, 0x41, 0}, {0, 3, 0x41, 0, 1}},
      {"255 zeros", Zeros(255), {0, 255}},
      {"256 zeros", Zeros(256), {0, 255, 0, 1}},
      {"510 zeros", Zeros(510), {0, 255, 0, 255}},
      {"511 zeros", Zeros(511), {0, 255, 0, 255, 0, 1}},
      {"one zero", {0}, {0, 1}},
      {"no zeros", FromText("picture"), FromText("picture")},
      {"empty", {}, {}},
      // A run across the 65,500-byte blocks of the forward pass is one pair.
      {"run across a block", Cat({Bytes(65490, 7), Zeros(20), {9}}), Cat({Bytes(65490, 7), {0, 20, 9}})},
      {"long run across a block", Cat({Bytes(65000, 7), Zeros(1000)}),
       Cat({Bytes(65000, 7), {0, 255, 0, 255, 0, 255, 0, 235}})},
      {"run ending on the block's end", Cat({Bytes(65499, 7), Zeros(1), {9}}), Cat({Bytes(65499, 7), {0, 1, 9}})},
      {"two blocks of zeros", Zeros(131000), [] {
         Bytes f;
         for (int i = 0; i < 513; ++i) f.insert(f.end(), {0, 255});
         f.insert(f.end(), {0, 185});
         return f;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Forward(c.plain), c.form);
    EXPECT_EQ(Reverse(c.form), c.plain);
  }
}

TEST_F(CompressTest, ZeroRunReverseOddForms) {
  struct Case {
    const char* name;
    Bytes form, plain;
  };
  const Case cases[] = {
      {"count 0", {0, 0}, {}},
      {"count 0 between bytes", {0x41, 0, 0, 0x42}, {0x41, 0x42}},
      {"zero at the end", {0x41, 0}, {0x41}},
      // A pair split by the reverse pass's 65,500-byte input blocks.
      {"pair across a block", Cat({Bytes(65499, 5), {0, 200, 6}}), Cat({Bytes(65499, 5), Zeros(200), {6}})},
      // Output that fills its 65,500-byte buffer in the middle of a run.
      {"run across the output block", Cat({Bytes(65400, 5), {0, 255, 6}}), Cat({Bytes(65400, 5), Zeros(255), {6}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Reverse(c.form), c.plain);
  }
}

// A zero in the last byte of a block, its count in the next block, reached at every alignment
// (and with the output behind the input, so that the output has room).
TEST_F(CompressTest, ZeroRunCountAfterTheBlock) {
  for (int lead = 300; lead < 316; ++lead) {
    Bytes form;
    for (int i = 0; i < lead; ++i) form.insert(form.end(), {0x00, 0x01});
    form.resize(65499, 0x33);
    form.insert(form.end(), {0x00, 0x05, 0x44});
    Bytes plain;
    for (int i = 0; i < lead; ++i) plain.push_back(0);
    plain.resize(65499 - lead, 0x33);
    plain.insert(plain.end(), {0, 0, 0, 0, 0, 0x44});
    EXPECT_EQ(Reverse(form), plain) << lead;
  }
}

TEST_F(CompressTest, ZeroRunRoundTrips) {
  for (size_t size : {size_t{1}, size_t{65499}, size_t{65500}, size_t{65501}, size_t{300000}}) {
    for (uint32_t seed = 1; seed <= 3; ++seed) {
      Bytes plain = MixedBytes(size, seed * 977 + static_cast<uint32_t>(size));
      EXPECT_EQ(Reverse(Forward(plain)), plain) << size;
    }
  }
}

// Splitting the input anywhere, and giving the reverse pass little room, changes nothing.
TEST(ZeroRunStreams, AnySplitGivesTheSameBytes) {
  std::mt19937 rng(5);
  for (int round = 0; round < 200; ++round) {
    Bytes plain = MixedBytes(1 + rng() % 5000, static_cast<uint32_t>(round));
    for (size_t i = 0; i < plain.size(); ++i)
      if (rng() % 3 == 0) plain[i] = 0;
    Bytes form;
    ZeroRunEncoder encoder;
    size_t at = 0;
    while (at < plain.size()) {
      size_t n = std::min<size_t>(plain.size() - at, 1 + rng() % 700);
      Bytes out(ZeroRunEncoder::MaxOutput(n));
      out.resize(encoder.Encode(plain.data() + at, n, out.data()));
      form.insert(form.end(), out.begin(), out.end());
      at += n;
    }
    Bytes tail(2);
    tail.resize(encoder.Finish(tail.data()));
    form.insert(form.end(), tail.begin(), tail.end());

    ZeroRunEncoder whole;
    Bytes once(ZeroRunEncoder::MaxOutput(plain.size()));
    once.resize(whole.Encode(plain.data(), plain.size(), once.data()));
    tail.resize(2);
    tail.resize(whole.Finish(tail.data()));
    once.insert(once.end(), tail.begin(), tail.end());
    ASSERT_EQ(form, once);

    Bytes back;
    ZeroRunDecoder decoder;
    at = 0;
    for (;;) {
      size_t n = std::min<size_t>(form.size() - at, rng() % 300);
      Bytes out(1 + rng() % 400);
      size_t used = 0;
      out.resize(decoder.Decode(form.data() + at, n, &used, out.data(), out.size()));
      back.insert(back.end(), out.begin(), out.end());
      at += used;
      if (at == form.size() && !decoder.Pending()) break;
    }
    ASSERT_EQ(back, plain);
  }
}

// The form by its definition, a byte at a time: a non-zero byte for itself, a run of zeros as
// pairs 00 FF while 255 or more are left, then 00 and the rest.
Bytes FormByDefinition(const Bytes& plain) {
  Bytes form;
  for (size_t i = 0; i < plain.size();) {
    if (plain[i]) {
      form.push_back(plain[i++]);
      continue;
    }
    size_t run = 0;
    while (i < plain.size() && plain[i] == 0) ++run, ++i;
    for (; run >= 255; run -= 255) form.insert(form.end(), {0, 255});
    if (run) form.insert(form.end(), {0, static_cast<uint8_t>(run)});
  }
  return form;
}

// The encoder's word-at-a-time paths against the definition, for every density of zeros (lone
// ones, runs across word borders, runs of 255 and more), at every alignment.
TEST(ZeroRunStreams, TheEncoderWritesTheDefinedForm) {
  std::mt19937 rng(3);
  for (int round = 0; round < 400; ++round) {
    const unsigned density = round % 8;  // from no zeros to nearly all zeros
    Bytes plain(1 + rng() % 3000);
    for (auto& b : plain) b = rng() % 8 < density ? 0 : static_cast<uint8_t>(1 + rng() % 255);
    if (round % 5 == 0) std::fill_n(plain.begin() + static_cast<long>(rng() % plain.size() / 2), plain.size() / 3, 0);
    const size_t skip = rng() % 8;  // the block's start against the words
    Bytes padded(skip, 7);
    padded.insert(padded.end(), plain.begin(), plain.end());
    ZeroRunEncoder encoder;
    Bytes form(ZeroRunEncoder::MaxOutput(plain.size()) + 2);
    size_t n = encoder.Encode(padded.data() + skip, plain.size(), form.data());
    n += encoder.Finish(form.data() + n);
    form.resize(n);
    ASSERT_TRUE(form == FormByDefinition(plain)) << "round " << round;
  }
}

TEST_F(CompressTest, ZeroRunMissingSource) {
  EXPECT_EQ(RleFile("NOSUCH", "OUT"), -1);
  EXPECT_EQ(UnRleFile("NOSUCH", "OUT"), -1);
}

}  // namespace
}  // namespace velk::testing
