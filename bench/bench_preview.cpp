// The preview's speed and memory, through the list's own preview object on a console that draws
// half blocks (the overlay is kept, not written to a terminal, so only Velk's work is timed):
//
//   bench_preview DIR
//
// DIR holds big.jpg (1920x1080), big.bmp (about 16 MB), pics.vlk (an archive with both), and
// list/ with 256 small pictures. Prints, for each picture, the time from the highlight's move to
// the picture being ready to draw (median of several runs, the cache emptied each time; the list
// looks for a ready picture every 10 ms, which comes on top), the same for the archive entry with
// its ratio to the file, the main thread's time per Down key through 256 entries with and without
// the preview, and the memory a preview takes next to what the viewer's full load of the same
// file takes (peak resident size of a child process that does only that).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "archive/format.h"
#include "kit/codecs.h"
#include "kit/image.h"
#include "lists/preview.h"
#include "platform/console.h"
#include "state/globals.h"

using namespace velk;
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

platform::HeadlessConsole* gConsole;

void UseTerminal(int columns, int rows) {
  gConsole = &platform::InstallHeadless();
  gConsole->overlays = true;
  gConsole->terminalColumns = columns;
  gConsole->terminalRows = rows;
}

// Time from the move to the picture on the console: the list's preview, the worker, the overlay.
double KeyToPicture(const FileRecord* list, int count, int index, int mode) {
  GetPreviewCache().Clear();
  gConsole->overlay.reset();
  ListPreview preview(list, count, mode == 0 ? 0 : mode);
  auto start = Clock::now();
  preview.Follow(list, count, index);
  while (!gConsole->overlay) {
    preview.Idle();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    if (Clock::now() - start > std::chrono::seconds(20)) return -1;
  }
  return Ms(Clock::now() - start);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double MedianKeyToPicture(const FileRecord* list, int count, int index, int mode, int runs = 9) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) t.push_back(KeyToPicture(list, count, index, mode));
  return Median(t);
}

// Peak resident kilobytes of a child that runs `work` (after `setup`), less the peak before it.
template <typename Setup, typename Work>
long ChildPeakKb(Setup setup, Work work) {
  int pipeFd[2];
  if (pipe(pipeFd) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    close(pipeFd[0]);
    setup();
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    work();
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    long kb = after.ru_maxrss - before.ru_maxrss;
    if (write(pipeFd[1], &kb, sizeof kb) != sizeof kb) _exit(1);
    _exit(0);
  }
  close(pipeFd[1]);
  long kb = -1;
  if (read(pipeFd[0], &kb, sizeof kb) != sizeof kb) kb = -1;
  close(pipeFd[0]);
  waitpid(pid, nullptr, 0);
  return kb;
}

// What the viewer holds for a file: the whole picture in the kit's image, loaded.
long ViewerPeakKb(const std::string& path, bool jpeg) {
  return ChildPeakKb([] {}, [&] {
    kit::FileInfo info;
    (jpeg ? kit::jpeginfo : kit::bmpinfo)(path.c_str(), &info);
    kit::imgdes image;
    if (kit::cmallocimage(&image, info.width, info.length, info.bpp >= 24 ? 24 : 8) != 0) return;
    (jpeg ? kit::loadjpg : kit::loadbmp)(path.c_str(), &image);
    kit::freeimage(&image);
  });
}

long PreviewPeakKb(const PreviewJob& job) {
  // The worker thread is started before the measure, as in a list that is already open.
  return ChildPeakKb([] { std::thread([] {}).join(); }, [&] { RunPreviewJob(job, nullptr); });
}

PreviewJob FileJob(const std::string& path, int16_t type) {
  PreviewJob job;
  job.path = path;
  job.type = type;
  job.maxWidth = 23;
  job.maxHeight = 16;
  return job;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_preview DIR\n");
    return 2;
  }
  std::string dir = argv[1];
  if (chdir(dir.c_str()) != 0) {
    std::perror(dir.c_str());
    return 1;
  }
  SetPreviewsOn(true);

  FileRecord files[2];
  std::strcpy(files[0].szName, "big.jpg");
  std::strcpy(files[1].szName, "big.bmp");
  std::printf("%-44s %10s\n", "key to picture (median of 9, cache empty)", "ms");
  UseTerminal(80, 25);
  double jpeg80 = MedianKeyToPicture(files, 2, 0, 0), bmp80 = MedianKeyToPicture(files, 2, 1, 0);
  std::printf("%-44s %10.1f\n", "1920x1080 JPEG, 80x25 (23x8 cells)", jpeg80);
  std::printf("%-44s %10.1f\n", "16 MB BMP, 80x25", bmp80);

  // The archive lists have room only on a larger terminal; the file is timed there too.
  UseTerminal(120, 40);
  std::snprintf(szChosenArchiveFile, sizeof szChosenArchiveFile, "%s/pics.vlk", dir.c_str());
  std::ifstream in("pics.vlk", std::ios::binary);
  std::string archive((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int32_t count = 0;
  if (ParseDirectory(reinterpret_cast<const uint8_t*>(archive.data()), archive.size(), CurrentArchive, &count) !=
      DirectoryStatus::kValid) {
    std::fprintf(stderr, "pics.vlk is not a valid archive\n");
    return 1;
  }
  int bmpEntry = std::strcmp(CurrentArchive[0].szName, "big.bmp") == 0 ? 0 : 1;
  double jpegFile = MedianKeyToPicture(files, 2, 0, 0), bmpFile = MedianKeyToPicture(files, 2, 1, 0);
  double jpegEntry = MedianKeyToPicture(CurrentArchive.data(), count, 1 - bmpEntry, 30);
  double bmpEntryMs = MedianKeyToPicture(CurrentArchive.data(), count, bmpEntry, 30);
  std::printf("%-44s %10.1f\n", "1920x1080 JPEG, 120x40 (39x39 cells), file", jpegFile);
  std::printf("%-44s %10.1f   x%.2f of the file\n", "  the same, archive entry", jpegEntry, jpegEntry / jpegFile);
  std::printf("%-44s %10.1f\n", "16 MB BMP, 120x40, file", bmpFile);
  std::printf("%-44s %10.1f   x%.2f of the file\n", "  the same, archive entry", bmpEntryMs, bmpEntryMs / bmpFile);

  // Holding Down through 256 entries: the main thread's time per key, as the list spends it.
  UseTerminal(80, 25);
  std::vector<FileRecord> list(256);
  if (chdir("list") != 0) return 1;
  for (int i = 0; i < 256; ++i) std::snprintf(list[static_cast<size_t>(i)].szName, 13, "f%03d.bmp", i % 1000);
  for (bool on : {false, true}) {
    GetPreviewCache().Clear();
    SetPreviewsOn(on);
    ListPreview preview(list.data(), 256, 0);
    auto start = Clock::now();
    for (int i = 1; i < 256; ++i) {
      preview.Follow(list.data(), 256, i);
      preview.Idle();
    }
    double perKey = Ms(Clock::now() - start) / 255 * 1000;
    std::printf("%-44s %10.1f us a key%s\n", on ? "holding Down, 256 entries, preview on" : "holding Down, preview off",
                perKey, on ? " (the keyboard's repeat is 30 000 us)" : "");
  }
  if (chdir("..") != 0) return 1;

  std::printf("\n%-44s %10s %10s %8s\n", "memory (peak resident size added)", "preview KB", "viewer KB", "ratio");
  struct {
    const char* what;
    PreviewJob job;
    const char* file;
    bool jpeg;
  } memory[] = {
      {"1920x1080 JPEG", FileJob(dir + "/big.jpg", 2), "big.jpg", true},
      {"16 MB BMP", FileJob(dir + "/big.bmp", 0), "big.bmp", false},
  };
  for (auto& m : memory) {
    long preview = PreviewPeakKb(m.job), viewer = ViewerPeakKb(m.file, m.jpeg);
    std::printf("%-44s %10ld %10ld %8.2f\n", m.what, preview, viewer, viewer > 0 ? double(preview) / viewer : 0.0);
  }
  PreviewJob entry = FileJob(szChosenArchiveFile, 0);
  entry.entry = true;
  entry.record = CurrentArchive[static_cast<size_t>(bmpEntry)];
  long entryKb = PreviewPeakKb(entry), viewerKb = ViewerPeakKb("big.bmp", false);
  std::printf("%-44s %10ld %10ld %8.2f\n", "16 MB BMP, archive entry (viewer: the file)", entryKb, viewerKb,
              viewerKb > 0 ? double(entryKb) / viewerKb : 0.0);
  std::printf("%-44s %10zu\n", "thumbnail cache now (bytes)", GetPreviewCache().Bytes());
  return 0;
}
