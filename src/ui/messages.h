// Errors and notices, told to the run's reporter (ui/reporter.h): boxes on the interactive screen,
// the error log "velk.log" and the console in the command-line modes; and the one-line input box.
#pragma once

#include <string>

namespace velk {

class Reporter;

void ErrorMessage(const std::string& text);
void InfoMessage(const std::string& text, int wait);
void CantOpen(const std::string& name);
void CantDisplay(const std::string& name);
// "Not enough memory to load NAME.": what any operation says of the file it ran out of memory on.
std::string NoMemoryText(const std::string& name);
// The same two messages told to a given reporter.
void CantOpen(Reporter& to, const std::string& name);
void CantDisplay(Reporter& to, const std::string& name);
// Asks the user on the screen: "QUESTION" box with `question` (e.g. "photo.gif exists. Replace
// it? Y/N"), waiting for Y or N (ESC is N; other keys are ignored); true for Y. The work area is
// wiped afterwards.
bool AskYesNo(const std::string& question);
// Waits for the next key or click (a click only where the mouse is in use) and returns its key
// code.
int WaitForKeyOrClick();
int InputBox(int row, int column, char* buffer, int maximum);

// How many error boxes the screen has shown so far: a caller compares the count before and after
// a command to know whether it went through without one. The screen's reporter counts each box.
unsigned ErrorsShown();
void NoteErrorShown();

// The name of the error log, in the current directory.
constexpr const char* kLogName = "velk.log";

// Deletes the error log (the start of a converting, showing or viewing run).
void DeleteLog();

}  // namespace velk
