// Picture jobs side by side: two conversions on two threads at once write the same bytes and say
// the same things as when they run one after another, and leave the program's shared state alone.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "graphics/show.h"
#include "graphics/job.h"
#include "graphics_show_support.h"
#include "kit/image.h"
#include "ui/reporter.h"

namespace velk {
namespace {

using namespace testing_support;

struct Conversion {
  const char* source;
  const char* target;
  double quality;
};

// Each thread's share: colour reduction, JPEG, the palette formats, TIFF, and a damaged file.
const std::vector<Conversion> kFirst = {
    {"noise.bmp", "noise.gif", 100}, {"grey.tga", "grey.jpg", 60}, {"noise.bmp", "noise.pcx", 100}};
// No target is in both lists, so the two threads never write the same file. The broken file has to
// stay last, because the test takes the last message for its refusal.
const std::vector<Conversion> kSecond = {
    {"sweep.tga", "sweep.bmp", 100}, {"photo.jpg", "photo.tif", 100}, {"broken.gif", "broken.bmp", 100}};

// What a run leaves to compare: the bytes of each target under its name, and the messages in the
// order they were reported.
struct Outcome {
  std::map<std::string, std::string> files;
  std::vector<std::string> messages;
};

// Runs the whole list through one job with its own recorder, so messages of two threads cannot
// mix. A null start means no waiting, for the runs done one after another.
Outcome RunJobs(const std::vector<Conversion>& list, const Reporter& shape, std::atomic<int>* start) {
  RecordingReporter record(shape);
  PictureJob job(record);
  if (start) {
    // The count starts at 2; each thread takes one off and spins until it reaches 0. With a count
    // above the number of threads they would spin for ever.
    start->fetch_sub(1);
    while (start->load() > 0) std::this_thread::yield();  // both threads begin together
  }
  for (const Conversion& c : list) ShowFile(job, c.source, c.target, c.quality);
  Outcome out;
  for (const Conversion& c : list) out.files[c.target] = ReadFile(c.target);
  out.messages = record.Texts();
  return out;
}

// Without this a round could pass on the files left by the run before.
void RemoveTargets() {
  for (const auto* list : {&kFirst, &kSecond})
    for (const Conversion& c : *list) std::remove(c.target);
}

TEST(PictureJob, TwoConversionsAtOnceMatchOneAtATime) {
  ScratchDir dir;
  const int w = 613, l = 411;  // odd sizes: row padding and uneven strips
  // Hashing the position scatters two of the channels, giving far more colours than the 256 of a
  // GIF or PCX palette.
  ASSERT_EQ(WritePicture("noise.bmp", w, l, 24, [](int x, int y) {
              uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u;
              h *= 2654435761u;
              return kit::Rgb{static_cast<uint8_t>(h >> 24), static_cast<uint8_t>(h >> 16), static_cast<uint8_t>(x + y)};
            }), 0);
  ASSERT_EQ(WritePicture("grey.tga", w, l, 24, [](int x, int y) {
              auto v = static_cast<uint8_t>((x * 3 + y) & 0xFF);
              return kit::Rgb{v, v, v};
            }), 0);
  ASSERT_EQ(WritePicture("sweep.tga", l, w, 24, [](int x, int y) {
              return kit::Rgb{static_cast<uint8_t>(x), static_cast<uint8_t>(y), static_cast<uint8_t>(x ^ y)};
            }), 0);
  ASSERT_EQ(WritePicture("photo.jpg", w, l, 24, [](int x, int y) {
              return kit::Rgb{static_cast<uint8_t>(x / 3), static_cast<uint8_t>(y / 2), 90};
            }), 0);
  // A GIF signature whose screen descriptor breaks off after the first bytes.
  WriteFile("broken.gif", "GIF89a\x10\x00");

  // No picture here is 7 x 5 at 1 bit, so a job writing to the global record would be noticed.
  ImageInfoRecord before;
  before.iWidth = 7;
  before.iLength = 5;
  before.iBitsPerPixel = 1;
  ImageInfo = before;
  const int live = kit::LiveImages();
  ConsoleReporter shape(ViewPacing::kAskEach);

  // These two runs are the reference for the threaded rounds.
  Outcome first = RunJobs(kFirst, shape, nullptr);
  Outcome second = RunJobs(kSecond, shape, nullptr);
  for (const Outcome* o : {&first, &second}) {
    for (const auto& [name, bytes] : o->files) {
      // Rules out a match between two empty files later on.
      if (name != "broken.bmp") {
        EXPECT_FALSE(bytes.empty()) << name;
      }
    }
  }
  EXPECT_TRUE(second.files["broken.bmp"].empty());
  EXPECT_EQ(second.messages.back(), "broken.gif is an invalid GIF file.");
  EXPECT_EQ(first.messages.front(), "Loading noise.bmp(Info: 613x411, 24 bits/pixel)");

  // Threads interleave differently each time, so the comparison is repeated.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    RemoveTargets();
    // Made anew for each round, as the count is used up at 0.
    std::atomic<int> start{2};
    Outcome a, b;
    std::thread one([&] { a = RunJobs(kFirst, shape, &start); });
    std::thread two([&] { b = RunJobs(kSecond, shape, &start); });
    one.join();
    two.join();
    EXPECT_EQ(a.messages, first.messages);
    EXPECT_EQ(b.messages, second.messages);
    // Comparing with == keeps a failure from printing whole pictures.
    for (const auto& [name, bytes] : first.files) EXPECT_TRUE(a.files[name] == bytes) << name;
    for (const auto& [name, bytes] : second.files) EXPECT_TRUE(b.files[name] == bytes) << name;
  }
  // The jobs kept their information to themselves and released every image.
  EXPECT_EQ(ImageInfo.iWidth, before.iWidth);
  EXPECT_EQ(ImageInfo.iLength, before.iLength);
  EXPECT_EQ(ImageInfo.iBitsPerPixel, before.iBitsPerPixel);
  // Each job ended with its RunJobs call, so nothing may still be held.
  EXPECT_EQ(kit::LiveImages(), live);
}

}  // namespace
}  // namespace velk
