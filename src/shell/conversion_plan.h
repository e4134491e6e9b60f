// What a conversion run may write. A run never writes over its own source or over a picture it
// reads (any file its arguments name or match), and when two sources would give one target the
// later one is refused, named beside the earlier. With `keepExisting` (-n) a target that exists
// already is kept and its source left unconverted. Files are told apart by their folder's real
// path and their exact name, and existing ones also by their identity on the disk (a link, or a
// folder whose file system ignores case, names one file twice).
#pragma once

#include <sys/types.h>

#include <map>
#include <set>
#include <string>
#include <utility>

namespace velk {

class ConversionPlan {
 public:
  explicit ConversionPlan(bool keepExisting) : keepExisting_(keepExisting) {}

  // A picture this run reads.
  void NoteSource(const std::string& path);

  struct Verdict {
    std::string text;     // "" when the conversion may go ahead (its target is then taken)
    bool notice = false;  // a kept file (-n), said as a notice rather than an error
    bool again = false;   // the same source with the same target earlier in the run: once is enough
  };
  Verdict Check(const std::string& source, const std::string& target);

 private:
  using Identity = std::pair<dev_t, ino_t>;
  std::string Key(const std::string& path);

  bool keepExisting_;
  std::map<std::string, std::string> folders_;       // folder as given -> its real path
  std::set<std::string> read_;                       // keys of the sources
  std::map<Identity, std::string> readIds_;          // existing sources by identity -> name
  std::map<std::string, std::string> written_;       // target key -> the source that gives it
  std::map<std::string, std::string> writtenFrom_;   // target key -> that source's key
};

}  // namespace velk
