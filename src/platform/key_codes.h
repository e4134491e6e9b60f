// The program's key codes, the one spelling of them for the whole program: an ordinary key's
// character code, or 300 plus the PC scan code of an extended key. The terminal's key decoder
// produces them and the screens compare with them.
#pragma once

namespace velk {

enum KeyCode : int {
  kNone = 0,
  kBackspace = 8,
  kTab = 9,
  kReturn = 13,
  kEsc = 27,
  kSpace = 32,
  kShiftTab = 315,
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
  kCenter = 376,  // the keypad's 5
  kRight = 377,
  kEnd = 379,
  kDown = 380,
  kPgDn = 381,
  kIns = 382,
  kDel = 383,
  kAlt1 = 420, kAlt2 = 421, kAlt3 = 422, kAlt4 = 423, kAlt5 = 424, kAlt6 = 425, kAlt7 = 426, kAlt8 = 427,
  kF11 = 433, kF12 = 434,
};

}  // namespace velk
