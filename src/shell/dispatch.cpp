#include "shell/dispatch.h"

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
#include "ui/screen.h"
#include "ui/status_lines.h"

namespace velk {
std::string ConversionTarget(const std::string& name, int key) {
  int type = key - kAlt1;
  if (type < 0 || type >= static_cast<int>(kit::Codecs().size())) return name;
  return name.substr(0, name.find('.')) + "." + kit::CodecOf(type).extension;
}

void DispatchKey(int key, MainScreen& screen) {
  switch (key) {
    case kF1:
      ChangeDir();
      ShowDiskFree();
      break;
    case kF2:
      GetFiles(0);
      CheckGifFlag();  // the comments hint follows the file just chosen
      break;
    case kF3:
      GetFiles(1);
      break;
    case kF4:
      if (ArchiveChosen()) ListArchive(30, std::string("ARCHIVE LIST FOR ") + szChosenArchiveFile);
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
    case kAlt6:
      if (!GraphicChosen()) break;
      ShowFile(szChosenGraphicFile, ConversionTarget(szChosenGraphicFile, key).c_str(), 100.0);
      WipeScreen();
      ShowDiskFree();
      CheckGifFlag();
      break;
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
