#include "shell/mainscreen.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "lists/names.h"
#include "lists/picker.h"
#include "platform/console.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "shell/break_handler.h"
#include "shell/dispatch.h"
#include "state/globals.h"
#include "ui/keys.h"
#include "ui/layout.h"
#include "ui/notice.h"
#include "ui/screen.h"
#include "ui/status_lines.h"

namespace velk {
namespace {

struct HelpLine {
  int row;
  int keyColumn;
  const char* key;
  int textColumn;
  const char* text;
};

constexpr HelpLine kHelpLines[] = {
    {15, 11, "F1:", 15, "Change directory"},        {15, 42, "ALT-D:", 49, "Add descriptions to archive"},
    {16, 11, "F2:", 15, "Choose a graphic file"},   {16, 42, "ALT-V:", 49, "View current graphic file"},
    {17, 11, "F3:", 15, "Choose an archive file"},  {17, 42, "ALT-1:", 49, "Convert graphic file to BMP"},
    {18, 11, "F4:", 15, "List contents of archive"}, {18, 42, "ALT-2:", 49, "Convert graphic file to GIF"},
    {19, 11, "F5:", 15, "Delete files from archive"}, {19, 42, "ALT-3:", 49, "Convert graphic file to JPG"},
    {20, 11, "F6:", 15, "Add files to archive"},    {20, 42, "ALT-4:", 49, "Convert graphic file to PCX"},
    {21, 11, "F7:", 15, "Extract files from archive"}, {21, 42, "ALT-5:", 49, "Convert graphic file to TGA"},
    {22, 11, "F8:", 15, "View graphic from archive"}, {22, 42, "ALT-6:", 49, "Convert graphic file to TIF"},
    {23, 8, "ALT-C:", 15, "Create an archive file"}, {23, 44, "DEL:", 49, "Turn move mode on "},
};

// The buttons of one group of the board, as the layout table has them.
void DrawGroup(MainGroup group) {
  for (const MainButton& b : MainButtons())
    if (b.group == group) DrawMainButton(b);
}

struct Joint {
  int row, column, character;
};

void DrawJoints(std::initializer_list<Joint> joints) {
  SetForeground(15);
  SetBackground(0);
  for (const Joint& j : joints) XYChar(j.row, j.column, j.character);
}

constexpr const char kEnvironmentRefusal[] =
    "You don't have enough environment space for Velk to run.\n\n\r"
    "Please increase the amount in your CONFIG.SYS file using the\n\r"
    "SHELL command.\n\r";

}  // namespace

void HelpBox() {
  DrawBox(9, 14, 6, 24, 77, "");
  for (const HelpLine& l : kHelpLines) {
    Display(l.row, l.keyColumn, l.key, 11, 0);
    Display(l.row, l.textColumn, l.text, 14, 0);
  }
  // Printing, under the box where nothing else stands.
  Display(25, 8, "ALT-P:", 11, 0);
  Display(25, 15, "Print current graphic file", 14, 0);
}

void MouseMenu() {
  DrawGroup(MainGroup::kArchiving);
  Display(14, 38, "ARCHIVING", 15, 0);
  DrawJoints({{16, 6, 204}, {18, 6, 204}, {20, 6, 204}, {16, 25, 204}, {18, 25, 204},
              {16, 24, 185}, {18, 24, 185}, {20, 24, 185}, {16, 61, 185}, {18, 61, 185},
              {16, 42, 206}, {18, 42, 206}, {20, 42, 202}});
  DrawGroup(MainGroup::kViewing);
  Display(21, 39, "VIEWING", 15, 0);
  DrawJoints({{23, 42, 202}});
  DrawGroup(MainGroup::kQuit);
  DrawGroup(MainGroup::kConvert);
  DrawJoints({{16, 62, 204}, {18, 62, 204}, {16, 68, 206}, {18, 68, 206}, {20, 68, 202},
              {16, 74, 185}, {18, 74, 185}});
  Display(14, 64, "CONVERT TO", 15, 0);
  // Printing: a tall button right of the conversions, its label read downwards.
  const MainButton& print = *MainButtonFor(kAltP);
  DrawMainButton(print);
  const std::string label = print.label;
  for (size_t i = 0; i < label.size(); ++i)
    DisplayBackground(print.labelRow + static_cast<int>(i), print.labelColumn, std::string(" ") + label[i] + "  ",
                      print.labelColour, print.fill, 0);
}

void DrawMainScreen(MainScreen& screen) {
  SetForeground(7);
  SetBackground(0);
  ClearScreen();
  ForgetNotice();
  ForgetStatusLines();
  Display(24, 16, "Current graphic file: <NONE>", 15, 0);
  ShowArchiveLine("<NONE>");
  szChosenArchiveFile[0] = 0;
  szChosenGraphicFile[0] = 0;
  DisplayCwd();
  if (iMouse)
    MouseMenu();
  else
    HelpBox();
  char title[16];
  std::snprintf(title, sizeof title, "Velk %.1f", static_cast<double>(kVersion));
  screen.title = {title, iMouse ? 25 : 14, iMouse ? 16 : 12, 0};
  Display(screen.title.row, screen.title.column, screen.title.text, 9, 0);
  iGifFlag = 0;
  ShowDiskFree();
  iScreen = 0;
}

void StepTitle(TitleLine& title) {
  int n = static_cast<int>(title.text.size());
  if (n == 0) return;
  int before = title.next == 0 ? n - 1 : title.next - 1;
  SetBackground(0);
  SetForeground(9);
  XYChar(title.row, title.column + before, static_cast<unsigned char>(title.text[before]));
  SetForeground(15);
  XYChar(title.row, title.column + title.next, static_cast<unsigned char>(title.text[title.next]));
  title.next = (title.next + 1) % n;
}

void SettleTitle(const TitleLine& title) {
  int n = static_cast<int>(title.text.size());
  if (n == 0) return;
  int before = title.next == 0 ? n - 1 : title.next - 1;
  SetBackground(0);
  SetForeground(9);
  XYChar(title.row, title.column + before, static_cast<unsigned char>(title.text[before]));
}

void SwitchMoveMode(MainScreen& screen) {
  screen.moveMode = !screen.moveMode;
  // The panel names what DEL does next (help box) or the state (button board).
  if (iMouse)
    DisplayBackground(21, 20, screen.moveMode ? "on " : "off", 15, 2, 0);
  else
    Display(23, 64, screen.moveMode ? "off" : "on ", 14, 0);
}

void MainLoop(MainScreen& screen) {
  auto& console = platform::GetConsole();
  for (;;) {
    int key = MouseKey();
    NoticeTick(key != 0);  // a notice goes with the next key, which then acts as always
    if (key == 0) {
      console.Delay(15);
      StepTitle(screen.title);
      continue;
    }
    SettleTitle(screen.title);
    if (key == kEsc) return;
    iScreen = static_cast<int16_t>(key);
    DispatchKey(key, screen);
    WidenStatusLines();  // the lists and boxes are gone: the paths have the whole row again
    iScreen = 0;
  }
}

int ProbeLastDrive() {
  int n = 3;
  while (n < 27 && platform::DriveSelectable(n)) ++n;
  return n - 1;
}

const char* EnvironmentRefusal() { return kEnvironmentRefusal; }

int InteractiveSession(void (*restoreTerminal)()) {
  if (iMouse == -1) {
    CheckForMouse(&iMouse);
    if (iMouse) MouseCursor(1);
  }
  MainScreen screen;
  screen.moveMode = false;
  // The start-up directory, in the case the system gives it, comes back at shutdown.
  std::string startup = platform::CurrentDirectory();
  std::snprintf(szCwd, 300, "%s", startup.c_str());
  if (setenv("VELKTMP", startup.c_str(), 1) != 0) return 1;
  CursorOff();
  InstallBreakHandler(restoreTerminal);
  platform::LoadDrives();
  iLastDrive = static_cast<int16_t>(ProbeLastDrive());

  DrawMainScreen(screen);
  MainLoop(screen);

  if (iMouse) MouseCursor(0);
  SetForeground(7);  // "mode co80": a cleared text screen
  SetBackground(0);
  ClearScreen();
  platform::GetConsole().Present();
  CursorOn();
  platform::EnterDirectory(startup);
  RemoveBreakHandler();
  return 0;
}

}  // namespace velk
