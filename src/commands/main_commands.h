// The main screen's command table: for every key of the main screen its name, the label of its
// button on the board, its help text, what it needs first (a current archive, a current graphic
// file) and what runs. The dispatcher (shell/dispatch), the button board and the help box
// (shell/mainscreen) and the `?` box of every key all read this one table, so a command is one
// row:
//
//   {kAltD, "ALT-D", " Add descriptions", "Add descriptions to archive", Needs::kArchive, Describe},
#pragma once

#include <span>
#include <string>

#include "commands/picture_commands.h"

namespace velk {

// What the main screen keeps for its commands from one key to the next.
struct CommandState {
  bool moveMode = false;        // F6 deletes the files it added; DEL switches it
  PrintSettings printSettings;  // the print dialog's last choices
};

enum class Needs { kNothing, kArchive, kGraphic };

// What the main screen draws again after a command (the dispatcher does, in this order).
enum After : unsigned {
  kNothingAfter = 0,
  kWipeWorkArea = 1,  // WipeScreen
  kDiskLine = 2,      // ShowDiskFree
  kGifHint = 4,       // CheckGifFlag
  kMoveModeText = 8,  // the panel's move mode text
};

struct MainCommand {
  int key;
  const char* keyName;  // as the help box and the `?` box name it: "F1", "ALT-D"
  const char* label;    // on its button of the board, or nullptr (no button)
  const char* help;     // what it does, in the help box and the `?` box
  Needs needs;
  void (*run)(CommandState& state, int key);  // nullptr: the loop itself takes the key (ESC)
  unsigned after = kNothingAfter;
};

// In the order the `?` box lists them.
std::span<const MainCommand> MainCommands();
const MainCommand* MainCommandFor(int key);  // nullptr for a key the main screen does not take

// What `needs` asks for is there; otherwise its message has been shown.
bool NeedsMet(Needs needs);

// The destination of a conversion key (ALT-1 to ALT-8, the codec table's types in order), in the
// current directory: the name up to its last '.' (all of it without one) and the target type's
// extension (".bmp" ... ".webp").
std::string ConversionTarget(const std::string& name, int key);

}  // namespace velk
