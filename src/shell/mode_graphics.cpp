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
#include "graphics/target_name.h"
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
#include "shell/conversion_plan.h"
#include "shell/modes.h"
#include "shell/named_files.h"
#include "shell/options.h"
#include "state/globals.h"
#include "ui/keys.h"
#include "ui/messages.h"
#include "ui/screen.h"

namespace velk {
namespace {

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

const char* const kConversionUsage = "usage: velk -c [-q] [-n] FILE|PATTERN... TYPE [QUALITY]\n";
const char* const kSlideShowUsage = "usage: velk -s [-q] FILE|PATTERN...\n";
const char* const kViewingUsage = "usage: velk [--] FILE|PATTERN...\n";

// Reads a graphic mode's options; false with the exit code in `code` when the run ends here (a
// wrong command line, or -h).
bool ReadGraphicOptions(const Arguments& args, const std::string& mode, const char* usage, const std::string& flags,
                        ModeOptions* options, int* code) {
  *options = ReadModeOptions(args, {}, flags);
  if (!options->problem.empty()) {
    *code = UsageError(mode, options->problem, usage);
    return false;
  }
  if (options->help) {
    std::fputs(usage, stdout);
    *code = kExitDone;
    return false;
  }
  // Each error is one line on standard error (and a record in velk.log).
  ReportErrorsAsLines("");
  return true;
}

// The exit code of a run: 1 when any error was said since `errors` (a file failed, a name was
// wrong or a pattern matched nothing), else 0.
int ExitCode(unsigned errors) { return ErrorsShown() == errors ? kExitDone : kExitFailed; }

}  // namespace

int RunConversion(const Arguments& given) {
  // A negative quality as the last argument is a number, not an option.
  Arguments args = given;
  if (args.size() >= 4 && args.back().size() > 1 && args.back()[0] == '-' && IsNumber(args.back()) &&
      std::find(args.begin(), args.end(), "--") == args.end())
    args.insert(args.end() - 1, "--");
  ModeOptions options;
  int code = kExitDone;
  if (!ReadGraphicOptions(args, "-c", kConversionUsage, "n", &options, &code)) return code;
  const unsigned errors = ErrorsShown();
  platform::InstallTempCleanupOnSignals();  // a save cut short by a break leaves no file
  platform::DirectorySyncBatch syncs;         // each folder written to is synced once, at the end
  const Arguments& words = options.operands;
  if (words.size() < 2) {
    Bell();
    return UsageError("-c", "Invalid syntax for conversion: the files and the type are both needed", kConversionUsage);
  }
  bool withQuality = words.size() >= 3 && IsNumber(words.back());
  size_t typeIndex = withQuality ? words.size() - 2 : words.size() - 1;
  const int16_t type = kit::TypeOfWord(words[typeIndex]);
  if (type == kNoType)
    return UsageError("-c", words[typeIndex] + " is not a type to convert to: give one of " + kit::KnownTypesText(),
                      kConversionUsage);
  double quality = 100;
  if (kit::CodecOf(type).takesQuality && withQuality) quality = std::strtod(words.back().c_str(), nullptr);

  // Every picture the arguments name or match now is one this run reads and never writes over.
  // The progress line counts them; each pattern is still searched when its turn comes, so it also
  // finds the files that converting the ones before made.
  ConversionPlan plan(options.flags.find('n') != std::string::npos);
  size_t files = 0;
  int64_t bytes = 0;
  for (size_t i = 0; i < typeIndex; ++i)
    for (const std::string& name : FilesOf(words[i]).files) {
      plan.NoteSource(name);
      ++files;
      if (platform::ProgressLineWanted()) bytes += FileBytes(name);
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
        batch, quality, workers,
        [&](size_t i) {
          // An error that does not name its file is said with the file's name before it.
          ReportErrorsAsLines(batch[i].source);
          if (batch[i].refusal.empty()) progress.Start(batch[i].source);
        },
        [&](size_t i) {
          if (batch[i].refusal.empty()) progress.Done(progress.enabled() ? FileBytes(batch[i].source) : 0);
        });
    batch.clear();
    targets.Clear();
  };
  for (size_t i = 0; i < typeIndex; ++i) {
    ArgumentFiles found = FilesOf(words[i]);
    if (!batch.empty() && targets.MayMatch(words[i])) {
      convert();
      found = FilesOf(words[i]);
    }
    if (!found.problem.empty()) batch.push_back({"", "", found.problem});
    for (std::string& name : found.files) {
      std::string target = ConversionTargetName(name, type);
      // A file of the target's type is refused by the conversion itself, in its own words.
      ConversionPlan::Verdict verdict =
          kit::FileTypeOf(name) == type ? ConversionPlan::Verdict{} : plan.Check(name, target);
      if (verdict.again) continue;
      if (verdict.text.empty()) targets.Add(target);
      batch.push_back({std::move(name), std::move(target), verdict.text, verdict.notice});
    }
  }
  convert();
  return ExitCode(errors);
}

int RunSlideShow(const Arguments& args) {
  SetRunMode(3);
  ModeOptions options;
  int code = kExitDone;
  if (!ReadGraphicOptions(args, "-s", kSlideShowUsage, "", &options, &code)) return code;
  if (options.operands.empty()) return UsageError("-s", "the files to show are missing", kSlideShowUsage);
  const unsigned errors = ErrorsShown();
  iKeyHit = 0;
  platform::QuietKeyboard quiet;
  auto& console = platform::GetConsole();
  // The arguments are looked at once: what is wrong with one is said once, not on every pass.
  std::vector<ArgumentFiles> arguments;
  for (const std::string& word : options.operands) {
    arguments.push_back(FilesOf(word));
    if (!arguments.back().problem.empty()) ErrorMessage(arguments.back().problem);
  }
  for (bool first = true;; first = false) {
    bool found = false;
    for (size_t p = 0; p < arguments.size() && !iKeyHit; ++p) {
      // A pattern is searched again on every pass (files come and go); a name is its file.
      if (!first && IsPattern(options.operands[p])) arguments[p] = FilesOf(options.operands[p]);
      for (const std::string& name : arguments[p].files) {
        found = true;
        if (iKeyHit) continue;  // the rest of this pattern's matches go by unseen
        ReportErrorsAsLines(name);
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
  return ExitCode(errors);
}

int RunViewing(const Arguments& args) {
  SetRunMode(2);
  ModeOptions options;
  int code = kExitDone;
  if (!ReadGraphicOptions(args, "", kViewingUsage, "", &options, &code)) return code;
  if (options.operands.empty()) return UsageError("", "the files to view are missing", kViewingUsage);
  const unsigned errors = ErrorsShown();
  platform::QuietKeyboard quiet;
  std::vector<std::string> names;
  for (const std::string& word : options.operands) {
    ArgumentFiles found = FilesOf(word);
    if (!found.problem.empty()) ErrorMessage(found.problem);
    names.insert(names.end(), found.files.begin(), found.files.end());
  }
  for (size_t i = 0; i < names.size(); ++i) {
    ReportErrorsAsLines(names[i]);
    ShowFile(names[i].c_str(), "", 0);
    bool last = i + 1 == names.size();
    if (iKeyHit == kEsc || last) {
      GetKey();
      kit::setvideomode(kit::kTextMode);
      break;
    }
    if (GetKey() == kEsc) {
      GetKey();
      kit::setvideomode(kit::kTextMode);
      break;
    }
    kit::setvideomode(kit::kTextMode);
  }
  return ExitCode(errors);
}

}  // namespace velk
