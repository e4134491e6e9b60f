// The archive's compressors against gzip -6 and zstd -3 / zstd -d on the same real files, in one
// run. Every operation runs as a process of its own with files in and out (velkcodec for ours),
// so both sides pay the same start-up and file costs; each is timed as the best of several runs.
//
//   bench_compress [CORPUS_DIR] [RUNS]     (default /work/corpus, 5 runs)
//
// The add path is `velkcodec add`: RleFile into a temporary file (BMP, TGA, TIF only), then
// SplitCompress, as adding to an archive does; the extract path is `velkcodec extract`:
// UnsplitCompress's decoding with, for BMP, TGA and TIF, UnRleFile's decoding behind it, a chunk
// at a time, as extracting from an archive does. Ratios are times,
// ours / zstd's: at most 1.0 is the target for the add path against zstd -3, at most 1.5 for the
// extract path against zstd -d. Memory is the largest resident size of our paths less that of
// `velkcodec open` on the same files.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Result {
  double seconds = 1e30;  // best wall time
  bool ok = true;
};

// Runs argv once with stdout to `output` (when given); returns the wall time and the peak memory
// wait4 reports (see PeakKb for why that is not the program's own).
bool RunOnce(const std::vector<std::string>& argv, const std::string& output, double* seconds,
             long* rssKb) {
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!output.empty())
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  auto start = std::chrono::steady_clock::now();
  pid_t pid;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  *rssKb = usage.ru_maxrss;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A sequence of commands timed together, best of `runs`.
Result Time(const std::vector<std::pair<std::vector<std::string>, std::string>>& steps, int runs) {
  Result r;
  for (int i = 0; i < runs; ++i) {
    double total = 0;
    for (auto& [argv, output] : steps) {
      double s;
      long rss;
      if (!RunOnce(argv, output, &s, &rss)) r.ok = false;
      total += s;
    }
    r.seconds = std::min(r.seconds, total);
  }
  return r;
}

// Peak resident size in KB, from /usr/bin/time: a process spawned straight from this one would
// report at least this program's own size, which Linux carries over into the child's peak.
long PeakKb(const std::vector<std::string>& argv, const std::string& work) {
  std::vector<std::string> timed = {"/usr/bin/time", "-o", work + "/rss", "-f", "%M"};
  timed.insert(timed.end(), argv.begin(), argv.end());
  double seconds;
  long ignored;
  if (!RunOnce(timed, "", &seconds, &ignored)) return -1;
  std::ifstream in(work + "/rss");
  long kb = -1;
  in >> kb;
  return kb;
}

void Merge(Result& into, const Result& run) {
  into.seconds = std::min(into.seconds, run.seconds);
  into.ok = into.ok && run.ok;
}

long FileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

bool SameFile(const std::string& a, const std::string& b) {
  std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
  return std::equal(std::istreambuf_iterator<char>(x), std::istreambuf_iterator<char>(),
                    std::istreambuf_iterator<char>(y), std::istreambuf_iterator<char>());
}

int TypeOf(const std::string& name) {
  static const char* ext[] = {".bmp", ".gif", ".jpg", ".pcx", ".tga", ".tif"};
  for (int t = 0; t < 6; ++t)
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ext[t]) == 0) return t;
  return -1;
}

std::string ToolPath() {
  // The tool sits next to this program in the build directory.
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "velkcodec";
  self[n] = 0;
  return (std::filesystem::path(self).parent_path() / "velkcodec").string();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string corpus = std::filesystem::absolute(argc > 1 ? argv[1] : "/work/corpus").string();
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const std::string tool = ToolPath();
  const std::string work = (std::filesystem::temp_directory_path() /
                            ("bench-compress-" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(work);
  std::filesystem::current_path(work);  // where velkcodec puts its temporary files

  std::vector<std::string> files;
  for (auto& e : std::filesystem::directory_iterator(corpus))
    if (e.is_regular_file() && TypeOf(e.path().filename().string()) >= 0) files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    std::fprintf(stderr, "bench_compress: no pictures in %s\n", corpus.c_str());
    return 1;
  }

  std::printf("%d runs each, best time; MB/s of the original file; time ratios ours/zstd\n\n", runs);
  std::printf("%-20s %9s | %9s %9s %9s | %7s %7s %7s %6s | %7s %7s %6s | %6s\n", "file", "size",
              "velk", "gzip -6", "zstd -3", "add", "zstd-3", "gzip-6", "ratio", "extract", "zstd-d",
              "ratio", "+memKB");
  const std::string stream = work + "/stream", plain = work + "/plain", zst = work + "/file.zst",
                    gz = work + "/file.gz",
                    unz = work + "/unzst", opened = work + "/opened";
  double worstAdd = 0, worstExtract = 0;
  long worstMem = 0;
  bool allOk = true;
  for (const std::string& file : files) {
    const std::string name = std::filesystem::path(file).filename().string();
    const int type = TypeOf(name);
    const double mb = static_cast<double>(FileSize(file)) / 1e6;

    std::vector<std::pair<std::vector<std::string>, std::string>> add, extract;
    add.push_back({{tool, "add", file, stream, std::to_string(type)}, ""});
    extract.push_back({{tool, "extract", stream, plain, std::to_string(type)}, ""});

    // Ours and the peer alternate run by run, so that a change of load on the machine falls on
    // both sides alike.
    Result ours, oursBack, zstdC, zstdD;
    for (int r = 0; r < runs; ++r) {
      Merge(ours, Time(add, 1));
      Merge(zstdC, Time({{{"zstd", "-3", "-q", "-f", file, "-o", zst}, ""}}, 1));
      Merge(oursBack, Time(extract, 1));
      Merge(zstdD, Time({{{"zstd", "-d", "-q", "-f", zst, "-o", unz}, ""}}, 1));
    }
    bool same = SameFile(file, plain);
    Result gzip = Time({{{"gzip", "-6", "-c", file}, gz}}, std::min(runs, 3));
    long base = PeakKb({tool, "open", file, opened}, work);
    long mem = std::max(PeakKb(add[0].first, work), PeakKb(extract[0].first, work)) - base;

    double addRatio = ours.seconds / zstdC.seconds;
    double extractRatio = oursBack.seconds / zstdD.seconds;
    worstAdd = std::max(worstAdd, addRatio);
    worstExtract = std::max(worstExtract, extractRatio);
    worstMem = std::max(worstMem, mem);
    bool ok = ours.ok && oursBack.ok && zstdC.ok && zstdD.ok && gzip.ok && same;
    allOk = allOk && ok;
    std::printf("%-20s %9ld | %9ld %9ld %9ld | %7.0f %7.0f %7.0f %6.2f | %7.0f %7.0f %6.2f | %6ld%s\n",
                name.c_str(), FileSize(file), FileSize(stream), FileSize(gz), FileSize(zst),
                mb / ours.seconds, mb / zstdC.seconds, mb / gzip.seconds, addRatio, mb / oursBack.seconds,
                mb / zstdD.seconds, extractRatio, mem, ok ? "" : "  FAILED (or not byte for byte)");
    std::fflush(stdout);
  }
  std::printf("\nworst add/zstd-3 %.2f (target <= 1.0), worst extract/zstd-d %.2f (target <= 1.5), "
              "worst extra memory %ld KB (target <= 1024)\n",
              worstAdd, worstExtract, worstMem);
  std::filesystem::current_path("/");
  std::filesystem::remove_all(work);
  return allOk ? 0 : 1;
}
