// Keyboard and mouse as one stream of key codes.
#pragma once

#include <cstdint>

#include "platform/key_codes.h"  // KeyCode
#include "ui/layout.h"         // BoxGeometry

namespace velk {

int GetKey();           // waits for a key
int MouseKey();         // a waiting key, else the key of a left click on a known spot, else 0
int ReadMouse();        // 1 when the left button alone was pressed and released (cell kept)
void CheckForMouse(int16_t* mouse);

// The key that a left click at (row, column) stands for on the screen `screen` (the value of
// iScreen), or 0. Sets iClick when the click was on a list row.
int ClickToKey(int screen, int row, int column);

// The folder list box as it is drawn now, where it is wider than the layout's box for its names
// (lists/picker.h ListShape): the clicks of the lists of F1, F2, F3 and F6 map to its spots.
void SetShownListBox(const BoxGeometry& box);
void ClearShownListBox();

}  // namespace velk
