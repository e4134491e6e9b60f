// What a list shows of its records: the filter, the orders, the hidden names, and the marks by
// pattern, all and inverted.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "lists/list_view.h"
#include "lists/names.h"

namespace velk {
namespace {

// One row of a test's table: the name, size and modification time that Records copies into a
// FileRecord.
struct Named {
  const char* name;
  int32_t size;
  int64_t time;
};

// Keeps the order of the table, so a test can address a record by its position there, as
// records[3] for the fourth name.
std::vector<FileRecord> Records(std::initializer_list<Named> names) {
  std::vector<FileRecord> records;
  for (const Named& n : names) {
    FileRecord r;
    SetRecordName(r, n.name);
    r.lOldSize = n.size;
    r.lModified = n.time;
    records.push_back(r);
  }
  return records;
}

// view.rows holds indices into the record array, not copies, so `records` must be the same array,
// in the same order, that the view was built from.
std::vector<std::string> Shown(const std::vector<FileRecord>& records, const ListView& view) {
  std::vector<std::string> names;
  for (int i : view.rows) names.push_back(RecordFileName(records[static_cast<size_t>(i)]));
  return names;
}

TEST(ListView, FiltersOrdersAndHiddenNames) {
  // The values are picked to expose mistakes. The hidden name has the largest size and the newest
  // time, so it would come first in both orders if it slipped through. a.gif and zz.bmp share size
  // 30, which forces the tie by name, and .JPG sorts between .gif and .tif only when case is
  // ignored.
  const auto records = Records({{"a.gif", 30, 5}, {"Beach.JPG", 10, 9}, {"beach2.tif", 20, 1}, {".secret.gif", 99, 99},
                                {"x[1].gif", 5, 2}, {"zz.bmp", 30, 7}});
  using V = std::vector<std::string>;
  struct Case {
    ViewSettings settings;
    V shown;
  } const cases[] = {
      {{}, {"a.gif", "Beach.JPG", "beach2.tif", "x[1].gif", "zz.bmp"}},  // hidden left out, records' order kept
      {{.hidden = true}, {"a.gif", "Beach.JPG", "beach2.tif", ".secret.gif", "x[1].gif", "zz.bmp"}},
      {{.filter = "BEACH"}, {"Beach.JPG", "beach2.tif"}},                 // a part of the name, any case
      {{.filter = "*.gif"}, {"a.gif", "x[1].gif"}},                       // a pattern: the whole name
      {{.filter = "[1]"}, {"x[1].gif"}},                                  // '[' stands for itself
      {{.filter = "*"}, {"a.gif", "Beach.JPG", "beach2.tif", "x[1].gif", "zz.bmp"}},
      {{.filter = "nothing"}, {}},
      {{.order = ListOrder::kSize}, {"a.gif", "zz.bmp", "beach2.tif", "Beach.JPG", "x[1].gif"}},  // largest first, ties by name
      {{.order = ListOrder::kDate}, {"Beach.JPG", "zz.bmp", "a.gif", "x[1].gif", "beach2.tif"}},  // newest first
      {{.order = ListOrder::kType}, {"zz.bmp", "a.gif", "x[1].gif", "Beach.JPG", "beach2.tif"}},
      {{.filter = "beach", .order = ListOrder::kSize}, {"beach2.tif", "Beach.JPG"}},
  };
  for (const Case& c : cases) {
    // A new view for each case, so no result can lean on what an earlier Build left behind.
    ListView view;
    view.Build(records.data(), static_cast<int>(records.size()), c.settings);
    EXPECT_EQ(Shown(records, view), c.shown) << c.settings.filter << " " << OrderName(c.settings.order);
    EXPECT_EQ(view.matched, static_cast<int>(c.shown.size()));
    // `named` is counted before the filter: with "nothing" it is still 5 while `matched` is 0.
    // Only showing the hidden name raises it to 6.
    EXPECT_EQ(view.named, c.settings.hidden ? 6 : 5);
  }
}

TEST(ListView, TheDirectoriesKeepTheWayUpFirstAndTheDrivesLast) {
  auto records = Records({{"..", 0, 0}, {"b", 0, 1}, {"a", 0, 2}});
  FileRecord drive;
  // The drive's text goes straight into szName rather than through SetRecordName, unlike the names
  // from Records.
  std::snprintf(drive.szName, sizeof drive.szName, "[C]");
  records.push_back(drive);
  ListView view;
  // "zzz" matches no entry, yet ".." and the drive stay, since the filter applies only to the
  // folders between them.
  view.Build(records.data(), 4, {.filter = "zzz", .order = ListOrder::kDate, .folders = true});
  EXPECT_EQ(Shown(records, view), (std::vector<std::string>{"..", "[C]"}));
  // Only a and b count; the way up and the drive are left out.
  EXPECT_EQ(view.named, 2);
  // By date a (time 2) comes before b (time 1), the reverse of their order in the records.
  view.Build(records.data(), 4, {.order = ListOrder::kDate, .folders = true});
  EXPECT_EQ(Shown(records, view), (std::vector<std::string>{"..", "a", "b", "[C]"}));
}

TEST(ListView, MarksByPatternAllAndInvertedOnlyWhatIsShown) {
  auto records = Records({{"a.gif", 1, 0}, {"b.jpg", 2, 0}, {"c.gif", 4, 0}, {".h.gif", 8, 0}});
  ListView view;
  view.Build(records.data(), 4, {});
  // Matches a.gif and c.gif whatever the case. .h.gif fits the pattern too, but it is not among
  // the view's rows, so the answer is 2.
  EXPECT_EQ(MarkMatching(records.data(), view, "*.GIF", true), 2);
  EXPECT_EQ(CountMarks(records.data(), 4).count, 2);
  // Sizes 1 and 4, of a.gif and c.gif.
  EXPECT_EQ(CountMarks(records.data(), 4).bytes, 5);
  EXPECT_EQ(MarkMatching(records.data(), view, "a", false), 1);  // unmark a part of a name
  // Only c.gif is still marked here, so turning the marks over leaves a.gif and b.jpg marked.
  InvertMarks(records.data(), view);
  EXPECT_EQ(records[0].cMark, 1);
  EXPECT_EQ(records[1].cMark, 1);
  EXPECT_EQ(records[2].cMark, 0);
  EXPECT_EQ(records[3].cMark, 0);  // hidden, not shown: untouched
  // The marks live in the records, not in the view: narrowing the view to c.gif and marking all
  // adds one to the two already there, giving 3.
  view.Build(records.data(), 4, {.filter = "c"});
  MarkAll(records.data(), view);
  EXPECT_EQ(CountMarks(records.data(), 4).count, 3);
}

// 10,000 files: the filter picks from the order worked out once, marking all is one pass.
TEST(ListView, TenThousandFilesFilterAndMarkAtOnce) {
  std::vector<FileRecord> records(10000);
  for (int i = 0; i < 10000; ++i) {
    SetRecordName(records[static_cast<size_t>(i)], "IMG_" + std::to_string(i) + ".jpg");
    // Size equals the number in the name, so the largest-first order must start with IMG_9999.
    records[static_cast<size_t>(i)].lOldSize = i;
  }
  ListView view;
  view.Build(records.data(), 10000, {.order = ListOrder::kSize});
  EXPECT_EQ(RecordFileName(records[static_cast<size_t>(view.rows[0])]), "IMG_9999.jpg");
  // The same view is rebuilt as if the filter were typed letter by letter. With numbers below
  // 10000, only IMG_1234.jpg contains "1234".
  for (const char* typed : {"1", "12", "123", "1234"}) view.Build(records.data(), 10000, {.filter = typed, .order = ListOrder::kSize});
  EXPECT_EQ(view.matched, 1);
  EXPECT_EQ(view.named, 10000);
  view.Build(records.data(), 10000, {});
  MarkAll(records.data(), view);
  MarkTotal total = CountMarks(records.data(), 10000);
  EXPECT_EQ(total.count, 10000);
  // The sum of the sizes 0 to 9999, which is 49,995,000.
  EXPECT_EQ(total.bytes, int64_t{9999} * 10000 / 2);
}

}  // namespace
}  // namespace velk
