#include "shell/dispatch.h"

#include <filesystem>
#include <system_error>

#include "commands/archive_commands.h"
#include "graphics/commands.h"
#include "kit/codec_table.h"
#include "lists/collect.h"
#include "lists/contents.h"
#include "lists/picker.h"
#include "shell/mainscreen.h"
#include "state/globals.h"
#include "ui/keys.h"
#include "ui/messages.h"
#include "ui/notice.h"
#include "ui/screen.h"
#include "ui/status_lines.h"

namespace velk {
namespace {

// A size with its thousands separators, without the field's leading blanks.
std::string TrimmedComma(int64_t value) {
  std::string text = CommaText(value);
  return text.substr(text.find_first_not_of(' '));
}

}  // namespace

std::string ConversionTarget(const std::string& name, int key) {
  int type = key - kAlt1;
  if (type < 0 || type >= static_cast<int>(kit::Codecs().size())) return name;
  // The converted file goes into the current directory, also for a picture chosen in another one.
  std::string base = name.substr(name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1);
  return base.substr(0, base.find('.')) + "." + kit::CodecOf(type).extension;
}

void DispatchKey(int key, MainScreen& screen) {
  switch (key) {
    case kF1:
      ChangeDir();
      ShowDiskFree();
      break;
    case kF2:
      GetFiles(kChooseGraphic);
      CheckGifFlag();  // the comments hint follows the file just chosen
      break;
    case kF3:
      GetFiles(kChooseArchive);
      break;
    case kF4:
      if (ArchiveChosen()) ListArchive(kLookAtArchive, std::string("ARCHIVE LIST FOR ") + szChosenArchiveFile);
      break;
    case kF5:
      DeleteCommand();
      break;
    case kF6:
      AddCommand(screen.moveMode ? 1 : 0);
      break;
    case kF7:
      ExtractCommand();
      break;
    case kF8:
      ViewFromArchiveCommand();
      break;
    case kAltC:
      CreateCommand();
      break;
    case kAltD:
      DescribeCommand();
      break;
    case kAltS:
      GifCommentCommand();
      break;
    case kAltV:
      if (!GraphicChosen()) break;
      ShowFile(szChosenGraphicFile, "", 100.0);
      WipeScreen();
      ShowDiskFree();
      CheckGifFlag();  // the work area was wiped, with the comments hint in it
      break;
    case kAlt1:
    case kAlt2:
    case kAlt3:
    case kAlt4:
    case kAlt5:
    case kAlt6: {
      if (!GraphicChosen()) break;
      unsigned errors = ErrorsShown();
      std::string target = ConversionTarget(szChosenGraphicFile, key);
      ShowFile(szChosenGraphicFile, target.c_str(), 100.0);
      WipeScreen();
      ShowDiskFree();
      CheckGifFlag();
      // Said, not only done: the file's name and size, unless an error has told otherwise.
      std::error_code error;
      auto size = std::filesystem::file_size(target, error);
      if (ErrorsShown() == errors && !error)
        ShowNotice(target + " written (" + TrimmedComma(static_cast<int64_t>(size)) + " bytes).");
      break;
    }
    case kAltP:
      PrintCommand(screen.printSettings);
      break;
    case kDel:
      SwitchMoveMode(screen);
      break;
    default:
      break;
  }
}

}  // namespace velk
