// What a list of many files costs per key: the filter typed one key at a time, a change of order,
// marking all and counting the marks, over a folder's records of camera names.
//
//   bench_lists [COUNT]        (default 10,000 records)
//
// It times the list's own work (ListView::Build and the marks), which is what grows with the
// number of files; drawing the rows that are shown is the same for 10 files as for 10,000. Prints
// the median and the worst of several rounds for each step, in milliseconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "lists/list_view.h"
#include "platform/natural_order.h"
#include "state/globals.h"

using namespace velk;
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Figure {
  double median = 0, worst = 0;
};

template <typename F>
Figure Time(int rounds, F&& f) {
  std::vector<double> ms;
  for (int i = 0; i < rounds; ++i) {
    Clock::time_point start = Clock::now();
    f();
    ms.push_back(Ms(Clock::now() - start));
  }
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms.back()};
}

void Print(const char* what, Figure f) { std::printf("%-44s %9.3f ms median %9.3f ms worst\n", what, f.median, f.worst); }

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
  std::vector<FileRecord> records(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    FileRecord& r = records[static_cast<size_t>(i)];
    char name[64];
    std::snprintf(name, sizeof name, "IMG_2024%02d%02d_%06d.jpg", i % 12 + 1, i % 28 + 1, i * 7919 % 1000000);
    r.sLongName = name;
    std::snprintf(r.szName, sizeof r.szName, "%.12s", name);
    r.lOldSize = 20000 + i * 37 % 50000;
    r.lModified = static_cast<int64_t>(i) * 1000000000;
  }
  std::printf("%d records\n", count);

  const std::string typed = "IMG_2024061";
  const int rounds = 15;
  Figure first = Time(rounds, [&] {
    ListView view;
    view.Build(records.data(), count, {});
  });
  Print("show the list (name order, as collected)", first);
  // The collector puts the names in natural order once, when the folder is read.
  Print("sort the names naturally (img2 before img10)", Time(rounds, [&] {
          std::vector<int> order(static_cast<size_t>(count));
          for (int i = 0; i < count; ++i) order[static_cast<size_t>(i)] = i;
          std::sort(order.begin(), order.end(), [&](int a, int b) {
            return platform::NaturalLess(records[static_cast<size_t>(a)].sLongName, records[static_cast<size_t>(b)].sLongName);
          });
        }));

  Figure perKey{};
  for (int round = 0; round < rounds; ++round) {
    ListView view;
    view.Build(records.data(), count, {});
    for (size_t k = 1; k <= typed.size(); ++k) {
      Clock::time_point start = Clock::now();
      ViewSettings settings;
      settings.filter = typed.substr(0, k);
      view.Build(records.data(), count, settings);
      double ms = Ms(Clock::now() - start);
      perKey.worst = std::max(perKey.worst, ms);
      perKey.median += ms;
    }
  }
  perKey.median /= rounds * static_cast<double>(typed.size());
  std::printf("%-44s %9.3f ms mean   %9.3f ms worst\n", "one key typed into the filter", perKey.median, perKey.worst);

  for (auto [order, what] : {std::pair{ListOrder::kSize, "order by size"}, std::pair{ListOrder::kType, "order by type"}}) {
    ListView view;
    ViewSettings settings;
    settings.order = order;
    Print(what, Time(rounds, [&] {
            view.Forget();
            view.Build(records.data(), count, settings);
          }));
  }
  ListView all;
  all.Build(records.data(), count, {});
  Print("mark all (Ctrl-A)", Time(rounds, [&] { MarkAll(records.data(), all); }));
  Print("count the marks and their bytes", Time(rounds, [&] { (void)CountMarks(records.data(), count); }));
  Print("mark by pattern (+ *0601*)", Time(rounds, [&] { MarkMatching(records.data(), all, "*0601*", true); }));
  return 0;
}
