// Keyboard and mouse as one stream of key codes.
#pragma once

#include <cstdint>

namespace velk {

// Key codes: an ordinary key's character code, or 300 plus the scan code of an extended key.
enum KeyCode : int {
  kNone = 0,
  kBackspace = 8,
  kReturn = 13,
  kEsc = 27,
  kSpace = 32,
  kAltP = 325,
  kAltS = 331,
  kAltD = 332,
  kAltC = 346,
  kAltV = 347,
  kF1 = 359, kF2 = 360, kF3 = 361, kF4 = 362, kF5 = 363,
  kF6 = 364, kF7 = 365, kF8 = 366, kF9 = 367, kF10 = 368,
  kHome = 371,
  kUp = 372,
  kPgUp = 373,
  kLeft = 375,
  kRight = 377,
  kEnd = 379,
  kDown = 380,
  kPgDn = 381,
  kIns = 382,
  kDel = 383,
  kAlt1 = 420, kAlt2 = 421, kAlt3 = 422, kAlt4 = 423, kAlt5 = 424, kAlt6 = 425,
};

int GetKey();           // waits for a key
int MouseKey();         // a waiting key, else the key of a left click on a known spot, else 0
int ReadMouse();        // 1 when the left button alone was pressed and released (cell kept)
void CheckForMouse(int16_t* mouse);

// The key that a left click at (row, column) stands for on the screen `screen` (the value of
// iScreen), or 0. Sets iClick when the click was on a list row.
int ClickToKey(int screen, int row, int column);

}  // namespace velk
