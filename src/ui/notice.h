// A short notice in the work area of the main screen ("plasma.bmp written (76,854 bytes).") that
// tells the user a command did what was asked. It is drawn as the information box and goes by
// itself: with the next key (which then acts as always) or after a few seconds, so no screen or
// pause of the commands changes. The command-line modes report their own way: nothing is shown.
//
//   ShowNotice("3 files added to demo.vlk.");
//   ... the main loop calls NoticeTick(keyCame) on every turn ...
#pragma once

#include <string>

namespace velk {

// How long a notice stands when no key comes.
constexpr int kNoticeMs = 3000;

void ShowNotice(const std::string& text);

// Removes the notice when a key came or its time is up. Does nothing when none is shown.
void NoticeTick(bool keyCame);

// True while a notice is shown.
bool NoticeShown();
// Forgets a notice without touching the screen (a new screen; tests).
void ForgetNotice();

// "1 file" or "3 files": a count with its noun.
std::string CountOf(int count, const char* noun);

// The last component of a path.
std::string BaseName(const std::string& path);

}  // namespace velk
