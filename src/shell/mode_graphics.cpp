// The command-line graphic modes: batch conversion ("-c"), the slide show ("-s") and viewing files
// one after another (a pattern as the first argument). Each file found goes to ShowFile.
//
// The shell may have expanded the patterns already, so each mode takes a list: in "-c" the
// arguments after "-c" are files or patterns, then the type, then an optional quality (the last
// argument is the quality when it is a number and at least three arguments follow "-c"); in viewing
// every argument is a pattern; "-s" takes several anyway.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_set>
#include <vector>

#include "ui/reporter.h"
#include "graphics/show.h"
#include "kit/codec_table.h"
#include "kit/viewer.h"
#include "platform/console.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/new_files.h"
#include "platform/progress_line.h"
#include "platform/temp_registry.h"
#include "platform/terminal_io.h"
#include "shell/conversion_batch.h"
#include "shell/modes.h"
#include "state/globals.h"
#include "ui/keys.h"
#include "ui/screen.h"

namespace velk {
namespace {

// The files that match a pattern, sorted by name. A pattern with a directory finds the files of
// that directory, and each is named with its directory, so it is opened where it was found.
std::vector<std::string> Search(const std::string& pattern) {
  std::vector<platform::DirEntry> entries = platform::FindFiles(pattern, 0);
  std::sort(entries.begin(), entries.end(),
            [](const platform::DirEntry& a, const platform::DirEntry& b) { return a.name < b.name; });
  std::string prefix;
  size_t slash = pattern.rfind('/');
  if (slash != std::string::npos) {
    std::string dir = slash == 0 ? "/" : platform::ResolvePath(pattern.substr(0, slash));
    prefix = dir == "/" ? "/" : dir + "/";
  }
  std::vector<std::string> names;
  names.reserve(entries.size());
  for (const platform::DirEntry& e : entries) names.push_back(prefix + e.name);
  return names;
}

int64_t FileBytes(const std::string& name) {
  struct stat st;
  return stat(platform::ResolvePath(name).c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

// A decimal number, as a whole argument ("75", "75.9", "-3", ".5").
bool IsNumber(const std::string& text) {
  if (text.empty()) return false;
  char first = text[0];
  if (!(first == '+' || first == '-' || first == '.' || (first >= '0' && first <= '9'))) return false;
  char* end = nullptr;
  std::strtod(text.c_str(), &end);
  return end && *end == 0;
}

// The destination of a conversion: the name up to its first '.', with the target's extension, in
// the source's directory.
std::string DestinationName(const std::string& source, int16_t type) {
  size_t slash = source.rfind('/');
  size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = source.find('.', nameStart);
  std::string base = dot == std::string::npos ? source : source.substr(0, dot);
  return base + "." + kit::CodecOf(type).extension;
}

// The names of the targets of a batch, for the question whether a later pattern may find one.
class TargetNames {
 public:
  void Add(const std::string& target) {
    size_t slash = target.rfind('/');
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    lower_.insert(platform::AsciiLower(name));
    names_.push_back(std::move(name));
  }
  void Clear() {
    lower_.clear();
    names_.clear();
  }
  // Whether the pattern's last part matches one of the names (ignoring case, as the search does).
  bool MayMatch(const std::string& pattern) const {
    size_t slash = pattern.rfind('/');
    std::string mask = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    if (mask.find_first_of("*?") == std::string::npos) return lower_.count(platform::AsciiLower(mask)) != 0;
    for (const std::string& name : names_)
      if (platform::WildcardMatch(mask, name)) return true;
    return false;
  }

 private:
  std::unordered_set<std::string> lower_;
  std::vector<std::string> names_;
};

}  // namespace

int RunConversion(const Arguments& args) {
  platform::InstallTempCleanupOnSignals();  // a save cut short by a break leaves no file
  platform::DirectorySyncBatch syncs;         // each folder written to is synced once, at the end
  size_t count = args.size() > 0 ? args.size() - 1 : 0;  // arguments after "-c"
  if (count < 2) {
    Bell();
    platform::ConsoleWrite("Invalid syntax for conversion.\n\r");
    return 0;
  }
  bool withQuality = count >= 3 && IsNumber(args.back());
  size_t typeIndex = withQuality ? args.size() - 2 : args.size() - 1;
  const int16_t type = kit::TypeOfWord(args[typeIndex]);
  if (type == kNoType) {
    std::fprintf(stderr, "velk: %s is not a type to convert to: give one of %s.\n", args[typeIndex].c_str(),
                 kit::KnownTypesText());
    return 2;
  }
  double quality = 100;
  if (kit::CodecOf(type).takesQuality && withQuality) quality = std::strtod(args.back().c_str(), nullptr);

  // The progress line counts the files the patterns find now; each pattern is still searched when
  // its turn comes, so it also finds the files that converting the ones before made.
  size_t files = 0;
  int64_t bytes = 0;
  if (platform::ProgressLineWanted()) {
    for (size_t i = 1; i < typeIndex; ++i)
      for (const std::string& name : Search(args[i])) {
        ++files;
        bytes += FileBytes(name);
      }
  }
  platform::ProgressLine progress(files, bytes);
  const unsigned workers = ConversionWorkers();
  // Each pattern is searched when the files before it are done, as one after another would find
  // the files that converting those made; the patterns that cannot match any of those files are
  // searched at once and their files converted together. The progress line follows the files in
  // their order, as their messages come out.
  std::vector<ConversionItem> batch;
  TargetNames targets;
  auto convert = [&] {
    ConvertBatch(
        batch, quality, workers, [&](size_t i) { progress.Start(batch[i].source); },
        [&](size_t i) { progress.Done(progress.enabled() ? FileBytes(batch[i].source) : 0); });
    batch.clear();
    targets.Clear();
  };
  for (size_t i = 1; i < typeIndex; ++i) {
    std::vector<std::string> found = Search(args[i]);
    if (!batch.empty() && targets.MayMatch(args[i])) {
      convert();
      found = Search(args[i]);
    }
    for (std::string& name : found) {
      std::string target = DestinationName(name, type);
      targets.Add(target);
      batch.push_back({std::move(name), std::move(target)});
    }
  }
  convert();
  return 0;
}

int RunSlideShow(const Arguments& args) {
  SetRunMode(3);
  iKeyHit = 0;
  platform::QuietKeyboard quiet;
  auto& console = platform::GetConsole();
  for (;;) {
    bool found = false;
    for (size_t p = 1; p < args.size() && !iKeyHit; ++p) {
      for (const std::string& name : Search(args[p])) {
        found = true;
        if (iKeyHit) continue;  // the rest of this pattern's matches go by unseen
        ShowFile(name.c_str(), "", 0);
        if (console.KeyWaiting()) {
          iKeyHit = 1;
          GetKey();
        }
      }
    }
    // A pass that found nothing would repeat without end and never look for a key.
    if (iKeyHit || !found) break;
  }
  platform::ResetTextMode();
  return 0;
}

int RunViewing(const Arguments& args) {
  SetRunMode(2);
  platform::QuietKeyboard quiet;
  std::vector<std::string> names;
  for (const std::string& pattern : args) {
    std::vector<std::string> found = Search(pattern);
    names.insert(names.end(), found.begin(), found.end());
  }
  if (names.empty()) {
    GetKey();
    kit::setvideomode(kit::kTextMode);
    return 0;
  }
  for (size_t i = 0; i < names.size(); ++i) {
    ShowFile(names[i].c_str(), "", 0);
    bool last = i + 1 == names.size();
    if (iKeyHit == kEsc || last) {
      GetKey();
      kit::setvideomode(kit::kTextMode);
      return 0;
    }
    if (GetKey() == kEsc) {
      GetKey();
      kit::setvideomode(kit::kTextMode);
      return 0;
    }
    kit::setvideomode(kit::kTextMode);
  }
  return 0;
}

}  // namespace velk
