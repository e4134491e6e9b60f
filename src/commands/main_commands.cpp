#include "commands/main_commands.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <system_error>
#include <vector>

#include "commands/archive_commands.h"
#include "commands/picture_commands.h"
#include "graphics/show.h"
#include "graphics/target_name.h"
#include "kit/codec_table.h"
#include "lists/collect.h"
#include "lists/contents.h"
#include "lists/picker.h"
#include "state/globals.h"
#include "ui/key_help.h"
#include "ui/keys.h"
#include "ui/messages.h"
#include "ui/notice.h"
#include "ui/replace_question.h"
#include "ui/screen.h"
#include "ui/status_lines.h"

namespace velk {
namespace {

void ChangeDirectory(CommandState&, int) { ChangeDir(); }
void ChooseGraphic(CommandState&, int) { GetFiles(kChooseGraphic); }
void ChooseArchive(CommandState&, int) { GetFiles(kChooseArchive); }
void ListContents(CommandState&, int) {
  ListArchive(kLookAtArchive, std::string("ARCHIVE LIST FOR ") + szChosenArchiveFile);
}
void Delete(CommandState&, int) { DeleteCommand(); }
void Add(CommandState& state, int) { AddCommand(state.moveMode ? 1 : 0); }
void Extract(CommandState&, int) { ExtractCommand(); }
void ViewFromArchive(CommandState&, int) { ViewFromArchiveCommand(); }
void Create(CommandState&, int) { CreateCommand(); }
void Describe(CommandState&, int) { DescribeCommand(); }
void GifComments(CommandState&, int) { GifCommentCommand(); }
void View(CommandState&, int) { ShowFile(szChosenGraphicFile, "", 100.0); }
void Print(CommandState& state, int) { PrintCommand(state.printSettings); }
void SwitchMoveMode(CommandState& state, int) { state.moveMode = !state.moveMode; }

void Convert(CommandState&, int key) {
  unsigned errors = ErrorsShown();
  std::string target = ConversionTarget(szChosenGraphicFile, key);
  // A conversion into the source's own type is refused by the conversion itself; any other never
  // writes over its source, and replaces another file only when the user says so.
  const bool sameType = kit::FileTypeOf(szChosenGraphicFile) == key - kAlt1;
  if (!sameType && SameFile(target, szChosenGraphicFile)) {
    ErrorMessage(target + " is " + BaseName(szChosenGraphicFile) + " itself; it was not converted.");
    return;
  }
  if (!sameType && !MayReplace(target)) {
    ShowDiskFree();
    CheckGifFlag();
    ShowNotice(target + " was kept; " + BaseName(szChosenGraphicFile) + " was not converted.");
    return;
  }
  ShowFile(szChosenGraphicFile, target.c_str(), 100.0);
  WipeScreen();
  ShowDiskFree();
  CheckGifFlag();
  // Said, not only done: the file's name and size, unless an error has told otherwise.
  std::error_code error;
  auto size = std::filesystem::file_size(target, error);
  if (ErrorsShown() == errors && !error)
    ShowNotice(target + " written (" + CountText(static_cast<int64_t>(size)) + " bytes).");
}

void ShowKeys(CommandState& state, int);

constexpr unsigned kAfterPicture = kWipeWorkArea | kDiskLine | kGifHint;  // the work area was wiped
// A conversion redraws the same itself, before its notice of the file written.
constexpr unsigned kAfterConversion = kNothingAfter;

constexpr MainCommand kCommands[] = {
    {kF1, "F1", "Change directory ", "Change directory", Needs::kNothing, ChangeDirectory, kDiskLine},
    // The comments hint follows the file just chosen.
    {kF2, "F2", "Choose a graphic ", "Choose a graphic file", Needs::kNothing, ChooseGraphic, kGifHint},
    {kF3, "F3", "Choose an archive", "Choose an archive file", Needs::kNothing, ChooseArchive},
    {kF4, "F4", "    List files  ", "List contents of archive", Needs::kArchive, ListContents},
    {kF5, "F5", "  Delete files  ", "Delete files from archive", Needs::kArchive, Delete},
    {kF6, "F6", "   Add files    ", "Add files to archive", Needs::kArchive, Add},
    {kF7, "F7", " Extract files  ", "Extract files from archive", Needs::kArchive, Extract},
    {kF8, "F8", " From an archive", "View graphic from archive", Needs::kArchive, ViewFromArchive},
    {kAltC, "ALT-C", "      Create    ", "Create an archive file", Needs::kNothing, Create},
    {kAltD, "ALT-D", " Add descriptions", "Add descriptions to archive", Needs::kArchive, Describe},
    {kAltV, "ALT-V", "Current graphic", "View current graphic file", Needs::kGraphic, View, kAfterPicture},
    {kAlt1, "ALT-1", " BMP ", "Convert graphic file to BMP", Needs::kGraphic, Convert, kAfterConversion},
    {kAlt2, "ALT-2", " GIF ", "Convert graphic file to GIF", Needs::kGraphic, Convert, kAfterConversion},
    {kAlt3, "ALT-3", " JPG ", "Convert graphic file to JPG", Needs::kGraphic, Convert, kAfterConversion},
    {kAlt4, "ALT-4", " PCX ", "Convert graphic file to PCX", Needs::kGraphic, Convert, kAfterConversion},
    {kAlt5, "ALT-5", " TGA ", "Convert graphic file to TGA", Needs::kGraphic, Convert, kAfterConversion},
    {kAlt6, "ALT-6", " TIF ", "Convert graphic file to TIF", Needs::kGraphic, Convert, kAfterConversion},
    // The board has no room for more buttons: these two are keys only, named in the `?` box.
    {kAlt7, "ALT-7", nullptr, "Convert graphic file to PNG", Needs::kGraphic, Convert, kAfterConversion},
    {kAlt8, "ALT-8", nullptr, "Convert graphic file to WebP", Needs::kGraphic, Convert, kAfterConversion},
    {kAltP, "ALT-P", "PRINT", "Print current graphic file", Needs::kNothing, Print},
    // The command itself says which graphic file it needs (a GIF).
    {kAltS, "ALT-S", " Comments ", "View the comments of a GIF", Needs::kNothing, GifComments},
    {kDel, "DEL", "Move mode is off ", "Turn move mode on ", Needs::kNothing, SwitchMoveMode, kMoveModeText},
    {'?', "?", nullptr, "Show every key", Needs::kNothing, ShowKeys},
    {kF12, "F12", nullptr, "Show every key", Needs::kNothing, ShowKeys},
    {kEsc, "ESC", "QUIT", "Quit Velk", Needs::kNothing, nullptr},
};

// Keys of the lists rather than of the main screen, named in the same box.
const KeyHelpLine kListKeys[] = {
    {"F9", "Pictures in lists off/on"},
};

void ShowKeys(CommandState& state, int) {
  std::vector<KeyHelpLine> lines;
  for (const MainCommand& c : kCommands) {
    if (c.key == kF12) continue;  // named with `?`
    std::string key = c.key == '?' ? "? F12" : c.keyName;
    std::string help = c.help;
    if (c.key == kDel) help = state.moveMode ? "Turn move mode off" : "Turn move mode on";
    lines.push_back({key, help});
  }
  for (const KeyHelpLine& l : kListKeys) lines.push_back(l);
  ShowKeyHelp("KEYS OF THE MAIN SCREEN", lines);
}

}  // namespace

std::span<const MainCommand> MainCommands() { return kCommands; }

const MainCommand* MainCommandFor(int key) {
  auto it = std::find_if(std::begin(kCommands), std::end(kCommands), [key](const MainCommand& c) { return c.key == key; });
  return it == std::end(kCommands) ? nullptr : &*it;
}

bool NeedsMet(Needs needs) {
  if (needs == Needs::kArchive) return ArchiveChosen();
  if (needs == Needs::kGraphic) return GraphicChosen();
  return true;
}

std::string ConversionTarget(const std::string& name, int key) {
  int type = key - kAlt1;
  if (type < 0 || type >= static_cast<int>(kit::Codecs().size())) return name;
  // The converted file goes into the current directory, also for a picture chosen in another one.
  std::string base = name.substr(name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1);
  return ConversionTargetName(base, static_cast<int16_t>(type));
}

}  // namespace velk
