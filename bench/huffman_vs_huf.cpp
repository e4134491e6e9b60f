// The archive's Huffman coder against zstd's huf coder (HUF_compress4X_repeat and
// HUF_decompress4X_hufOnly_wksp, table log 11, BMI2 when the processor has it) on the same chunks
// in memory: each file is put in the form an add stores (the zero-run form for BMP, TGA and TIFF)
// and cut into the archive's chunk size for its type; both coders code every chunk, both store a
// chunk raw where coding does not pay, and both decode what they coded, the archive's decoder four
// coded chunks side by side as an extraction does. Times are the best of interleaved rounds; the
// ratios are zstd's time over ours (above 1: ours is faster). Every decoded chunk is compared with
// the original.
//
// Built by bench/huffman.sh only, against the huf sources of Debian's zstd source package; never
// part of the program.
//
//   huffman_vs_huf ROUNDS FILE TYPE [FILE TYPE ...]    TYPE 0-5 (bmp gif jpg pcx tga tif)
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "compress/chunks.h"
#include "compress/huffman.h"
#include "compress/zero_runs.h"

extern "C" {
// From zstd's lib/common/huf.h (1.5.4): the few calls used here.
size_t HUF_compress4X_repeat(void* dst, size_t dstSize, const void* src, size_t srcSize, unsigned maxSymbolValue,
                             unsigned tableLog, void* workSpace, size_t wkspSize, size_t* hufTable, int* repeat,
                             int flags);
size_t HUF_decompress4X_hufOnly_wksp(uint32_t* dctx, void* dst, size_t dstSize, const void* cSrc, size_t cSrcSize,
                                     void* workSpace, size_t wkspSize, int flags);
unsigned HUF_isError(size_t code);
}

namespace {

constexpr int kHufFlagBmi2 = 1;
constexpr unsigned kTableLog = 11;

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Chunk {
  const uint8_t* data;
  size_t n;
  // ours: the record EncodeChunk writes (header, payload)
  std::vector<uint8_t> record;
  // zstd's: the coded bytes, empty when stored raw; rle when one value
  std::vector<uint8_t> huf;
  bool hufRle = false;
};

// The archive's chunk size of each type (bmp gif jpg pcx tga tif), as the codec table gives them;
// kept here so that the bench builds against older trees too.
constexpr size_t kChunkSizes[6] = {30000, 60000, 65500, 47000, 30000, 27000};

int HufFlags() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("bmi2") ? kHufFlagBmi2 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc % 2 != 0) {
    std::fprintf(stderr, "usage: huffman_vs_huf ROUNDS FILE TYPE [FILE TYPE ...]\n");
    return 2;
  }
  const int rounds = std::max(1, std::atoi(argv[1]));
  const int flags = HufFlags();
  std::printf("MB/s of chunk bytes, best of %d interleaved rounds; ratio = zstd time / velk time%s\n", rounds,
              flags ? " (zstd with BMI2)" : "");
  std::printf("%-22s %6s %6s | %8s %8s | %8s %8s %6s | %8s %8s %6s\n", "file", "chunks", "coded", "velk %",
              "zstd %", "dec velk", "dec zstd", "ratio", "enc velk", "enc zstd", "ratio");
  bool allSame = true;
  for (int a = 2; a + 1 < argc; a += 2) {
    std::ifstream in(argv[a], std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const int type = std::atoi(argv[a + 1]);
    if (file.empty() || type < 0 || type > 5) {
      std::fprintf(stderr, "huffman_vs_huf: %s cannot be read, or type %d is unknown\n", argv[a], type);
      return 1;
    }
    std::vector<uint8_t> form;
    if (type == 0 || type == 4 || type == 5) {
      form.resize(velk::ZeroRunEncoder::MaxOutput(file.size()));
      velk::ZeroRunEncoder encoder;
      size_t k = encoder.Encode(file.data(), file.size(), form.data());
      k += encoder.Finish(form.data() + k);
      form.resize(k);
    } else {
      form = file;
    }
    const size_t chunkSize = kChunkSizes[type];
    std::vector<Chunk> chunks;
    for (size_t at = 0; at < form.size(); at += chunkSize) {
      Chunk c;
      c.data = form.data() + at;
      c.n = std::min(chunkSize, form.size() - at);
      c.record.resize(velk::kMaxChunkRecord);
      c.huf.resize(c.n + 1024);
      chunks.push_back(std::move(c));
    }

    std::vector<uint64_t> hufWork(2048);
    std::vector<size_t> ctable(257);
    std::vector<uint32_t> dtable(1 + (1u << 12));
    dtable[0] = 12 * 0x01000001u;  // the table's room: log 12 (HUF_CREATE_STATIC_DTABLEX2)
    std::vector<uint32_t> dwork(2048);
    std::vector<uint8_t> outs(4 * velk::kPayloadBuffer);
    std::vector<uint8_t> back(form.size());
    size_t ourBytes = 0, hufBytes = 0;
    int coded = 0;
    double encVelk = 1e30, encZstd = 1e30, decVelk = 1e30, decZstd = 1e30;

    for (int r = 0; r < rounds; ++r) {
      double t0 = Now();
      for (Chunk& c : chunks) c.record.resize(velk::EncodeChunk(c.data, c.n, c.record.data()));
      double t1 = Now();
      for (Chunk& c : chunks) {
        int repeat = 0;
        c.huf.resize(c.n + 1024);
        size_t k = HUF_compress4X_repeat(c.huf.data(), c.huf.size(), c.data, c.n, 255, kTableLog, hufWork.data(),
                                         hufWork.size() * 8, ctable.data(), &repeat, flags);
        if (HUF_isError(k)) k = 0;
        c.hufRle = k == 1;
        c.huf.resize(k == 1 ? 1 : k);  // 0: stored raw
      }
      double t2 = Now();
      encVelk = std::min(encVelk, t1 - t0);
      encZstd = std::min(encZstd, t2 - t1);

      // Ours as an extraction does it: four coded chunks side by side, raw ones copied.
      t0 = Now();
      size_t at = 0;
      for (size_t i = 0; i < chunks.size();) {
        velk::DecodeJob jobs[4];
        int count = 0;
        size_t first = i;
        for (; i < chunks.size() && count < 4; ++i) {
          const Chunk& c = chunks[i];
          if (c.record[2] == 0) continue;
          jobs[count] = velk::DecodeJob{c.record.data() + 3, c.record.size() - 3,
                                        outs.data() + count * velk::kPayloadBuffer, velk::kPayloadBuffer, -1};
          ++count;
        }
        if (count == 1)
          jobs[0].result = velk::HuffmanDecode(jobs[0].stream, jobs[0].size, jobs[0].out, jobs[0].capacity);
        else if (count > 1)
          velk::HuffmanDecodeMany(jobs, count);
        int job = 0;
        for (size_t k = first; k < i; ++k) {
          const Chunk& c = chunks[k];
          if (c.record[2] == 0) {
            std::memcpy(back.data() + at, c.record.data() + 3, c.n);
          } else {
            if (jobs[job].result != static_cast<long>(c.n)) allSame = false;
            std::memcpy(back.data() + at, jobs[job++].out, c.n);
          }
          at += c.n;
        }
      }
      t1 = Now();
      if (back != form) allSame = false;
      std::fill(back.begin(), back.end(), 0);
      t2 = Now();
      at = 0;
      for (const Chunk& c : chunks) {
        if (c.huf.empty()) {
          std::memcpy(back.data() + at, c.data, c.n);
        } else if (c.hufRle) {
          std::memset(back.data() + at, c.huf[0], c.n);
        } else {
          size_t k = HUF_decompress4X_hufOnly_wksp(dtable.data(), back.data() + at, c.n, c.huf.data(), c.huf.size(),
                                                   dwork.data(), dwork.size() * 4, flags);
          if (HUF_isError(k) || k != c.n) allSame = false;
        }
        at += c.n;
      }
      double t3 = Now();
      if (back != form) allSame = false;
      decVelk = std::min(decVelk, t1 - t0);
      decZstd = std::min(decZstd, t3 - t2);
      if (r == 0) {
        for (const Chunk& c : chunks) {
          ourBytes += c.record.size();
          hufBytes += (c.huf.empty() ? c.n : c.hufRle ? 1 : c.huf.size()) + 3;  // with a 3-byte header too
          coded += c.record[2] != 0;
        }
      }
    }
    const double mb = static_cast<double>(form.size()) / 1e6;
    std::string name = argv[a];
    name = name.substr(name.find_last_of('/') + 1);
    std::printf("%-22s %6zu %6d | %8.1f %8.1f | %8.0f %8.0f %6.2f | %8.0f %8.0f %6.2f\n", name.c_str(),
                chunks.size(), coded, 100.0 * static_cast<double>(ourBytes) / static_cast<double>(form.size()),
                100.0 * static_cast<double>(hufBytes) / static_cast<double>(form.size()), mb / decVelk,
                mb / decZstd, decZstd / decVelk, mb / encVelk, mb / encZstd, encZstd / encVelk);
    std::fflush(stdout);
  }
  if (!allSame) {
    std::fprintf(stderr, "huffman_vs_huf: a chunk did not decode to its bytes\n");
    return 1;
  }
  return 0;
}
