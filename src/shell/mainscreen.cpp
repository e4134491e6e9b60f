#include "shell/mainscreen.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// Where the help box names a key: its row, the key's column and its help text's column (the
// text is the command table's).
struct HelpLine {
  int key;
  int row, keyColumn, textColumn;
};

constexpr HelpLine kHelpLines[] = {
    {kF1, 15, 11, 15},   {kAltD, 15, 42, 49}, {kF2, 16, 11, 15},   {kAltV, 16, 42, 49},
    {kF3, 17, 11, 15},   {kAlt1, 17, 42, 49}, {kF4, 18, 11, 15},   {kAlt2, 18, 42, 49},
    {kF5, 19, 11, 15},   {kAlt3, 19, 42, 49}, {kF6, 20, 11, 15},   {kAlt4, 20, 42, 49},
    {kF7, 21, 11, 15},   {kAlt5, 21, 42, 49}, {kF8, 22, 11, 15},   {kAlt6, 22, 42, 49},
    {kAltC, 23, 8, 15},  {kDel, 23, 44, 49},
    // Printing, under the box where nothing else stands.
    {kAltP, 25, 8, 15},
};

// The rest of row 25 under the help box: the keys the box leaves out, in short.
struct LegendItem {
  int column;
  const char* key;
  const char* text;
};
constexpr LegendItem kLegend[] = {{42, "ALT-S:", "Comments"}, {58, "F9:", "Pictures"}, {71, "ESC:", "Quit"}};

// The keys beside the button board, in the columns left of it and under the PRINT button.
struct BoardKey {
  int key;
  int row, column;
};
constexpr BoardKey kBoardKeys[] = {{kF1, 15, 2}, {kF2, 17, 2}, {kF3, 19, 2}, {kDel, 21, 2}, {kEsc, 24, 2}, {kAltP, 21, 75}};
constexpr int kBoardKeyColour = 11;
// Row 25 right of the title: where every key is told.
constexpr int kKeysHintRow = 25, kKeysHintColumn = 26;
constexpr char kKeysHint[] = "? or F12: every key";

const char* LabelOf(int key) { return MainCommandFor(key)->label; }

// The buttons of one group of the board, as the layout table has them.
void DrawGroup(MainGroup group) {
  for (const MainButton& b : MainButtons())
    if (b.group == group) DrawMainButton(b, LabelOf(b.key));
}

struct Joint {
  int row, column, character;
};

// Call this after the buttons whose cells the joints share; a button drawn later would cover them.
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
    const MainCommand& c = *MainCommandFor(l.key);
    Display(l.row, l.keyColumn, std::string(c.keyName) + ":", 11, 0);
    Display(l.row, l.textColumn, c.help, 14, 0);
  }
  for (const LegendItem& l : kLegend) {
    Display(25, l.column, l.key, 11, 0);
    Display(25, l.column + static_cast<int>(std::strlen(l.key)) + 1, l.text, 14, 0);
  }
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
  DrawMainButton(print, nullptr);
  const std::string label = LabelOf(kAltP);
  for (size_t i = 0; i < label.size(); ++i)
    DisplayBackground(print.labelRow + static_cast<int>(i), print.labelColumn, std::string(" ") + label[i] + "  ",
                      print.labelColour, print.fill, 0);
  // The keys where there is room for them beside the buttons.
  for (const BoardKey& k : kBoardKeys) {
    const std::string name = MainCommandFor(k.key)->keyName;
    Display(k.row, k.key == kAltP ? k.column : 5 - static_cast<int>(name.size()), name, kBoardKeyColour, 0);
  }
  ShowButtonHint(0, false);
}

void ShowButtonHint(int key, bool moveMode) {
  SetBackground(0);
  XYclreol(kKeysHintRow, kKeysHintColumn);
  const MainCommand* c = key ? MainCommandFor(key) : nullptr;
  if (!c) {
    Display(kKeysHintRow, kKeysHintColumn, kKeysHint, 7, 0);
    return;
  }
  const std::string name = std::string(c->keyName) + ":";
  std::string help = c->help;
  if (key == kDel) help = moveMode ? "Turn move mode off" : "Turn move mode on";
  Display(kKeysHintRow, kKeysHintColumn, name, 11, 0);
  Display(kKeysHintRow, kKeysHintColumn + static_cast<int>(name.size()) + 1, help, 14, 0);
}

void FollowPointer(MainScreen& screen) {
  int row, column, key = 0;
  if (platform::GetConsole().PointerCell(&row, &column))
    if (const MainButton* b = MainButtonAt(row, column))
      if (b->key != kAltS || iGifFlag) key = b->key;  // the comments button stands only for a GIF
  if (key == screen.pointedKey) return;
  screen.pointedKey = key;
  ShowButtonHint(key, screen.commands.moveMode);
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
  screen.pointedKey = 0;
  if (iMouse)
    MouseMenu();
  else
    HelpBox();
  char title[16];
  std::snprintf(title, sizeof title, "Velk %.1f", static_cast<double>(kVersion));
  screen.title = {title, iMouse ? 25 : 14, iMouse ? 16 : 12, 0};
  const char* remote = std::getenv("SSH_CONNECTION");
  screen.title.still = remote && *remote;
  screen.title.stepsLeft = screen.title.still ? 0 : kSweepSteps;
  Display(screen.title.row, screen.title.column, screen.title.text, 9, 0);
  iGifFlag = 0;
  ShowDiskFree();
  iScreen = 0;
}

// Paints the previous letter back in colour 9 and the next one in 15, so two cells change per
// step. With "Velk 1.1" (8 letters) and next at 0, letter 7 is put back, letter 0 lights up and
// next becomes 1; after letter 7 it wraps to 0. An empty text returns early, which also keeps the
// modulo from dividing by zero.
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

void IdleTitle(TitleLine& title, uint64_t nowMs) {
  if (title.still) return;
  if (title.stepsLeft == 0 && nowMs >= title.nextSweepMs) title.stepsLeft = kSweepSteps;
  if (title.stepsLeft == 0) return;
  StepTitle(title);
  if (--title.stepsLeft == 0) {
    // The sweep ends with every letter light blue, the highlight to go on from where it stopped.
    RestTitle(title);
    title.nextSweepMs = nowMs + kSweepRestMs;
  }
}

void SettleTitle(TitleLine& title) {
  RestTitle(title);
  if (!title.still) title.stepsLeft = kSweepSteps;  // after the command, a sweep
}

void RestTitle(const TitleLine& title) {
  int n = static_cast<int>(title.text.size());
  if (n == 0) return;
  int before = title.next == 0 ? n - 1 : title.next - 1;
  SetBackground(0);
  SetForeground(9);
  XYChar(title.row, title.column + before, static_cast<unsigned char>(title.text[before]));
}

void ShowMoveMode(bool on) {
  // The panel names what DEL does next (help box) or the state (button board).
  if (iMouse)
    DisplayBackground(21, 20, on ? "on " : "off", 15, 2, 0);
  else
    Display(23, 64, on ? "off" : "on ", 14, 0);
}

void MainLoop(MainScreen& screen) {
  auto& console = platform::GetConsole();
  for (;;) {
    int key = MouseKey();
    NoticeTick(key != 0);  // a notice goes with the next key, which then acts as always
    if (key == 0) {
      console.Delay(15);
      IdleTitle(screen.title, console.NowMs());
      if (iMouse) FollowPointer(screen);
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

// Drives are numbered with C: as 3, and the run stops at the first one that fails or after 26. If
// C: and D: can be selected but E: cannot, n stops at 5 and the result is 4; drives beyond such a
// gap are not counted.
int ProbeLastDrive() {
  int n = 3;
  while (n < 27 && platform::DriveSelectable(n)) ++n;
  return n - 1;
}

// The text is static, so the caller must not free it. RunInteractive writes it once the
// full-screen terminal is closed.
const char* EnvironmentRefusal() { return kEnvironmentRefusal; }

int InteractiveSession(void (*restoreTerminal)()) {
  if (iMouse == -1) {
    CheckForMouse(&iMouse);
    if (iMouse) MouseCursor(1);
  }
  MainScreen screen;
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
