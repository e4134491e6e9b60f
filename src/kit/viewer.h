// The imaging kit's display operations: video modes and the image viewer.
//
// The "card" is a virtual framebuffer of the mode's size and colour depth. A picture is drawn into
// it at its top-left corner and cut at its right and bottom edges; the frame is then shown through
// the platform display (the whole terminal, or Headless in tests). The environment variable
// VELK_VIDEO limits the modes the card offers ("0x12,0x211", or "none"); unset, it offers all.
#pragma once

#include <cstdint>
#include <vector>

#include "kit/image.h"

namespace velk::kit {

// Result of a mode request for a mode that the card does not offer.
constexpr int kModeNotOffered = -3;

// The kit's video modes.
enum VideoMode : int {
  kTextMode = 3,
  kVga16 = 0x12,       // 640x480, 16 colours
  kSvga16_800 = 0x200, // 800x600, 16 colours
  kSvga16_1024 = 0x201,
  kSvga256_640 = 0x211,
  kSvga256_800 = 0x212,
  kSvga256_1024 = 0x213,
  kTrue640 = 0x240,    // 640x480, 24 bits per pixel
};

struct VideoModeInfo {
  int mode;
  int width;
  int height;
  int depth;  // 4, 8 or 24 bits per pixel
  int vesa;   // the VESA mode number tried first, 0 for none
};

// The description of a kit mode, or nullptr for a number the kit does not know (and for mode 3).
const VideoModeInfo* FindVideoMode(int mode);

// 0 when the VESA BIOS offers the mode; fills `info` (256 bytes, may be null) with the VESA mode
// information block (attributes, resolution, bits per pixel, memory model).
int vesamodeinfo(int mode, uint8_t* info);
// Sets a mode through the VESA BIOS.
int setvesamode(int mode);
// 0 when the kit can drive the mode on this card without the VESA BIOS.
int checkvideomode(int mode);
// Sets a mode; 3 brings back the text screen.
int setvideomode(int mode);
// Prepares the viewer for the image in the mode: sets the screen's palette from the image.
int viewimageinit(int mode, imgdes* image);
// Draws the image with the pixel (x, y) of the image at the screen's top-left corner, cut at the
// screen's edges, and shows the screen. Returns without waiting.
int viewimage(int x, int y, imgdes* image);

// The virtual screen as it stands (for tests): mode 3 has no pixels.
struct VideoScreen {
  int mode = kTextMode;
  int width = 0;
  int height = 0;
  int depth = 0;
  std::vector<uint8_t> pixels;  // one palette index a pixel (depth 4 and 8), or r, g, b (24)
  Rgb palette[256];
};
const VideoScreen& CurrentVideoScreen();
// Puts the card back in the text mode without showing anything (for tests).
void ResetVideoCard();

}  // namespace velk::kit
