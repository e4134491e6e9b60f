/*
 * Emulates a graphics card in memory: a mode call sizes and clears one global screen,
 * viewimageinit loads the palette for a picture, and viewimage copies the picture's pixels in and
 * hands a full RGB frame to the display. The order matters, since viewimageinit accepts only the
 * mode already set and indexed drawing relies on the palette it leaves. An environment variable
 * can narrow the modes on offer, and the query and set calls both honour it.
 */
#include "kit/viewer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/display.h"

namespace velk::kit {
namespace {

// Columns are mode, width, height, depth and VESA number. A zero VESA number keeps a mode out of
// the two vesa calls, while setvideomode still takes it.
constexpr VideoModeInfo kModes[] = {
    {kVga16, 640, 480, 4, 0},
    {kSvga16_800, 800, 600, 4, 0x102},
    {kSvga16_1024, 1024, 768, 4, 0x104},
    {kSvga256_640, 640, 480, 8, 0x101},
    {kSvga256_800, 800, 600, 8, 0x103},
    {kSvga256_1024, 1024, 768, 8, 0x105},
    {kTrue640, 640, 480, 24, 0x112},
};

// The 16 colours of the VGA's default palette.
constexpr Rgb kVgaColours[16] = {
    {0, 0, 0},       {0, 0, 170},     {0, 170, 0},     {0, 170, 170},
    {170, 0, 0},     {170, 0, 170},   {170, 85, 0},    {170, 170, 170},
    {85, 85, 85},    {85, 85, 255},   {85, 255, 85},   {85, 255, 255},
    {255, 85, 85},   {255, 85, 255},  {255, 255, 85},  {255, 255, 255},
};

// The card: one virtual framebuffer, like the display it is shown on, one per process.
struct VideoCard {
  VideoScreen screen;
};
VideoCard gCard;

// Whether VELK_VIDEO lets the card offer the mode. Entries are separated by commas or blanks and
// read as C numbers ("0x211", "529"); "none" (or any list without the mode) offers nothing.
bool Offered(int mode) {
  const char* list = std::getenv("VELK_VIDEO");
  // An unset or empty variable places no limit.
  if (!list || !*list) return true;
  std::string s(list);
  for (char& c : s)
    if (c == ',' || c == ';' || c == ':' || c == '\t') c = ' ';
  size_t pos = 0;
  while (pos < s.size()) {
    size_t start = s.find_first_not_of(' ', pos);
    if (start == std::string::npos) break;
    size_t end = s.find(' ', start);
    if (end == std::string::npos) end = s.size();
    std::string word = s.substr(start, end - start);
    if (word == "all") return true;
    char* stop = nullptr;
    // Base 0 accepts hexadecimal, decimal and octal. The whole word must be consumed, so "none" or
    // "257x" matches nothing.
    long value = std::strtol(word.c_str(), &stop, 0);
    if (stop && *stop == 0 && value == mode) return true;
    pos = end;
  }
  return false;
}

// Above the 16 VGA colours, depth 8 gets a grey ramp, where entry 100 is (100, 100, 100), and
// other depths get black.
void DefaultPalette(int depth) {
  for (int i = 0; i < 256; ++i) {
    if (i < 16) {
      gCard.screen.palette[i] = kVgaColours[i];
    } else {
      auto v = static_cast<uint8_t>(depth == 8 ? i : 0);
      gCard.screen.palette[i] = {v, v, v};
    }
  }
}

void Enter(const VideoModeInfo& video) {
  gCard.screen.mode = video.mode;
  gCard.screen.width = video.width;
  gCard.screen.height = video.height;
  gCard.screen.depth = video.depth;
  // A 16-colour screen also takes a whole byte per pixel, not packed planes: 640 x 480 needs
  // 307200 bytes at depth 4 or 8, and 921600 at depth 24.
  size_t bytes = static_cast<size_t>(video.width) * static_cast<size_t>(video.height) * (video.depth == 24 ? 3 : 1);
  gCard.screen.pixels.assign(bytes, 0);
  DefaultPalette(video.depth);
}

// The drawing code treats any depth other than 1 and 8 as 24, so other depths must be stopped
// here.
bool ValidImage(const imgdes* image) {
  return image && image->ibuff && image->width > 0 && image->length > 0 &&
         (image->bpp == 1 || image->bpp == 8 || image->bpp == 24);
}

// Finds the smallest weighted squared distance, with green counting most and red least. Grey 128
// against the VGA colours scores 9 * 42 * 42 = 15876 for entry 7 (170) and 16641 for entry 8 (85),
// so 7 wins. On a tie the lower index stays.
int Nearest(const Rgb& c, const Rgb* palette, int count) {
  int best = 0;
  long bestDistance = -1;
  for (int i = 0; i < count; ++i) {
    long dr = c.r - palette[i].r, dg = c.g - palette[i].g, db = c.b - palette[i].b;
    long d = 2 * dr * dr + 4 * dg * dg + 3 * db * db;
    if (bestDistance < 0 || d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

// The leftmost pixel is the highest bit: x = 10 reads bit 5 of byte 1.
uint8_t Bit(const uint8_t* row, int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

// Draws into the indexed screen (depth 4 or 8).
void DrawIndexed(int x0, int y0, const imgdes& image, int columns, int rows) {
  const int screenColours = gCard.screen.depth == 4 ? 16 : 256;
  uint8_t lut[256];
  // Matching the 256 palette entries once spares a palette search for each pixel. At depth 8 the
  // indices pass unchanged, because viewimageinit copies the picture's palette to the screen.
  if (image.bpp == 8) {
    for (int i = 0; i < 256; ++i)
      lut[i] = gCard.screen.depth == 8 ? static_cast<uint8_t>(i)
                                  : static_cast<uint8_t>(Nearest(image.palette[i], gCard.screen.palette, 16));
  }
  for (int y = 0; y < rows; ++y) {
    const uint8_t* src = image.Row(y0 + y);
    uint8_t* dst = gCard.screen.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(gCard.screen.width);
    if (image.bpp == 1) {
      // The bits are stored as indices 0 and 1, which is why viewimageinit puts the picture's two
      // colours in those entries.
      for (int x = 0; x < columns; ++x) dst[x] = Bit(src, x0 + x);
    } else if (image.bpp == 8) {
      for (int x = 0; x < columns; ++x) dst[x] = lut[src[x0 + x]];
    } else {
      for (int x = 0; x < columns; ++x) {
        const uint8_t* p = src + static_cast<size_t>(x0 + x) * 3;
        // Packs 3 bits of red, 3 of green and 2 of blue, matching the palette viewimageinit builds
        // for this case: (255, 128, 64) gives 0xE0 | 0x10 | 0x01 = 241, which shows as (255, 145,
        // 85).
        if (screenColours == 256)
          dst[x] = static_cast<uint8_t>((p[0] & 0xE0) | ((p[1] >> 3) & 0x1C) | (p[2] >> 6));
        else
          dst[x] = static_cast<uint8_t>(Nearest({p[0], p[1], p[2]}, gCard.screen.palette, 16));
      }
    }
  }
}

// Draws into the direct-colour screen.
void DrawDirect(int x0, int y0, const imgdes& image, int columns, int rows) {
  for (int y = 0; y < rows; ++y) {
    const uint8_t* src = image.Row(y0 + y);
    uint8_t* dst = gCard.screen.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(gCard.screen.width) * 3;
    if (image.bpp == 24) {
      // Picture and screen share the same byte order at 24 bits, so a row is copied whole.
      std::memcpy(dst, src + static_cast<size_t>(x0) * 3, static_cast<size_t>(columns) * 3);
      continue;
    }
    for (int x = 0; x < columns; ++x) {
      int index = image.bpp == 1 ? Bit(src, x0 + x) : src[x0 + x];
      const Rgb& c = image.palette[index];
      dst[3 * x] = c.r;
      dst[3 * x + 1] = c.g;
      dst[3 * x + 2] = c.b;
    }
  }
}

// The display always receives 24-bit pixels; indexed screens are expanded through the current
// palette, so a palette change shows only at the next call.
void Present() {
  platform::Frame frame;
  frame.width = gCard.screen.width;
  frame.height = gCard.screen.height;
  frame.depth = gCard.screen.depth;
  if (gCard.screen.depth == 24) {
    frame.rgb = gCard.screen.pixels;
  } else {
    frame.rgb.resize(gCard.screen.pixels.size() * 3);
    uint8_t* out = frame.rgb.data();
    for (uint8_t index : gCard.screen.pixels) {
      const Rgb& c = gCard.screen.palette[index];
      *out++ = c.r;
      *out++ = c.g;
      *out++ = c.b;
    }
  }
  platform::GetDisplay().ShowFrame(frame);
}

// Stores the low byte first, whatever the host's byte order: 640 (0x280) becomes 0x80, 0x02.
void PutWord(uint8_t* info, int offset, int value) {
  info[offset] = static_cast<uint8_t>(value & 0xFF);
  info[offset + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

}  // namespace

const VideoModeInfo* FindVideoMode(int mode) {
  for (const VideoModeInfo& video : kModes)
    if (video.mode == mode) return &video;
  return nullptr;
}

// With a null info this only answers whether the mode is offered. Otherwise info must have room
// for 256 bytes, and it is left untouched when the mode is refused.
int vesamodeinfo(int mode, uint8_t* info) {
  const VideoModeInfo* video = FindVideoMode(mode);
  if (!video || video->vesa == 0 || !Offered(mode)) return kModeNotOffered;
  if (info) {
    std::memset(info, 0, 256);
    PutWord(info, 0x00, 0x001B);  // supported, extended information, colour, graphics
    info[0x02] = 0x07;            // window A: relocatable, readable, writeable
    PutWord(info, 0x04, 64);      // window granularity in KB
    PutWord(info, 0x06, 64);      // window size in KB
    PutWord(info, 0x08, 0xA000);  // window A segment
    // Planar modes count the bytes of one plane, so 800 pixels give 100; 640 pixels at 24 bits
    // give 1920. This describes the emulated card, not the layout of the pixels vector.
    int bytesPerLine = video->depth == 4 ? video->width / 8 : video->width * video->depth / 8;
    PutWord(info, 0x10, bytesPerLine);
    PutWord(info, 0x12, video->width);
    PutWord(info, 0x14, video->height);
    info[0x16] = 8;                              // character cell width
    info[0x17] = 16;                             // character cell height
    info[0x18] = video->depth == 4 ? 4 : 1;       // memory planes
    info[0x19] = static_cast<uint8_t>(video->depth);
    info[0x1A] = 1;                              // banks
    info[0x1B] = video->depth == 4 ? 3 : (video->depth == 8 ? 4 : 6);  // planar, packed, direct
    info[0x1D] = 0;                              // image pages beyond the first
    info[0x1E] = 1;
    if (video->depth == 24) {
      info[0x1F] = 8;   // red mask size
      info[0x20] = 16;  // red field position
      info[0x21] = 8;
      info[0x22] = 8;
      info[0x23] = 8;
      info[0x24] = 0;
    }
  }
  return kOk;
}

// Takes the same mode values as setvideomode, not VESA numbers. A refusal leaves the current
// screen as it was.
int setvesamode(int mode) {
  const VideoModeInfo* video = FindVideoMode(mode);
  if (!video || video->vesa == 0 || !Offered(mode)) return kModeNotOffered;
  Enter(*video);
  return kOk;
}

int checkvideomode(int mode) {
  if (mode == kTextMode) return kOk;
  const VideoModeInfo* video = FindVideoMode(mode);
  return video && Offered(mode) ? kOk : kModeNotOffered;
}

int setvideomode(int mode) {
  if (mode == kTextMode) {
    // Must be read before the reset below overwrites the mode; the display is switched to text
    // only when leaving graphics.
    bool wasGraphics = gCard.screen.mode != kTextMode;
    gCard.screen = VideoScreen{};
    if (wasGraphics) platform::GetDisplay().ShowText();
    return kOk;
  }
  const VideoModeInfo* video = FindVideoMode(mode);
  if (!video || !Offered(mode)) return kModeNotOffered;
  Enter(*video);
  return kOk;
}

// Prepares only the palette; nothing is drawn or shown until viewimage.
int viewimageinit(int mode, imgdes* image) {
  if (!ValidImage(image)) return kBadDepth;
  if (gCard.screen.mode != mode || gCard.screen.mode == kTextMode) return kModeNotOffered;
  // Starting from the defaults keeps colours of an earlier picture from lingering in entries this
  // one does not set.
  DefaultPalette(gCard.screen.depth);
  if (gCard.screen.depth == 8) {
    if (image->bpp == 8) {
      std::copy(std::begin(image->palette), std::end(image->palette), gCard.screen.palette);
    } else if (image->bpp == 1) {
      gCard.screen.palette[0] = image->palette[0];
      gCard.screen.palette[1] = image->palette[1];
    } else {
      // A direct-colour picture in a 256-colour mode: 3 bits red, 3 green, 2 blue.
      for (int i = 0; i < 256; ++i)
        gCard.screen.palette[i] = {static_cast<uint8_t>((i >> 5) * 255 / 7),
                              static_cast<uint8_t>(((i >> 2) & 7) * 255 / 7),
                              static_cast<uint8_t>((i & 3) * 255 / 3)};
    }
  } else if (gCard.screen.depth == 4 && image->bpp == 1) {
    // A two-colour picture keeps its own two colours; the other entries stay the VGA's.
    gCard.screen.palette[0] = image->palette[0];
    gCard.screen.palette[1] = image->palette[1];
  }
  return kOk;
}

// x and y choose the picture's pixel that lands in the screen's top left corner; negative values
// count as 0. Screen areas the picture does not cover keep their earlier contents.
int viewimage(int x, int y, imgdes* image) {
  if (!ValidImage(image)) return kBadDepth;
  if (gCard.screen.mode == kTextMode) return kModeNotOffered;
  x = std::max(x, 0);
  y = std::max(y, 0);
  // A picture 1000 wide with x = 500 fills 500 columns of a 640 screen. An x past the right edge
  // gives 0 columns, and the unchanged screen is still presented.
  int columns = std::clamp(image->width - x, 0, gCard.screen.width);
  int rows = std::clamp(image->length - y, 0, gCard.screen.height);
  if (gCard.screen.depth == 24)
    DrawDirect(x, y, *image, columns, rows);
  else
    DrawIndexed(x, y, *image, columns, rows);
  Present();
  return kOk;
}

// The reference stays bound to the one global screen, so its contents change with later calls.
const VideoScreen& CurrentVideoScreen() { return gCard.screen; }

// Resets the state only; unlike setvideomode, it does not notify the display.
void ResetVideoCard() { gCard = VideoCard{}; }

}  // namespace velk::kit
