// ShowFile: shows a graphic file in a display mode chosen from its size and depth, or converts it
// into another of the six formats.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "graphics/show.h"
#include "graphics/filetypes.h"
#include "graphics/job.h"
#include "graphics/loadsave.h"
#include "kit/codec_table.h"
#include "kit/kitfile.h"
#include "kit/alpha.h"
#include "kit/depth.h"
#include "kit/scale.h"
#include "kit/thumbnail.h"
#include "kit/image.h"
#include "platform/cp437.h"
#include "kit/viewer.h"
#include "platform/console.h"
#include "platform/format.h"
#include "state/globals.h"
#include "ui/keys.h"
#include "ui/messages.h"
#include "ui/reporter.h"
#include "ui/screen.h"

namespace velk {
namespace {

// Reports a failed information step; false when the code is left for the load to report.
bool ReportInfoFailure(Reporter& report, const char* name, int16_t type, int code) {
  if (code == kit::kOpenError) {
    CantOpen(report, name);
    return true;
  }
  if (code == kit::kCutShort) {  // cut before anything that can be shown
    report.Error(Format("%s is cut short.", name));
    return true;
  }
  if (code == kit::kUnknownType) {
    report.Error(Format(kit::UnknownTypeText(), name));
    return true;
  }
  const kit::Codec& codec = kit::CodecOf(type);
  const char* text = code == codec.infoBadCode                                ? codec.invalidText
                     : code == kit::kNoMemory && codec.infoNoMemoryText != nullptr ? codec.infoNoMemoryText
                                                                                 : nullptr;
  if (text == nullptr) return false;
  report.Error(Format(text, name));
  return true;
}

// The display mode for a picture of W x L at B bits per pixel, or 0 when it cannot be shown (the
// refusal has been reported).
int ChooseDisplayMode(Reporter& report, const char* name, int16_t w, int16_t l, int16_t b) {
  if (w > 640 && l > 768) {
    char text[82];
    std::snprintf(text, sizeof text, "Maximum resolution is 1024x768.  This file is %dx%d.", w, l);
    report.Error(text);
    return 0;
  }
  // Rows of the table: 0 up to 640x480, 1 up to 640 wide and 600 long, 2 up to 640 wide and longer,
  // 3 up to 800x600, 4 up to 800x768, 5 wider than 800 (and at most 768 long).
  int row;
  if (w <= 640)
    row = l <= 480 ? 0 : (l <= 600 ? 1 : 2);
  else if (w <= 800)
    row = l <= 600 ? 3 : 4;
  else
    row = 5;
  static constexpr int kOneBit[] = {kit::kVga16, kit::kSvga16_800, kit::kSvga16_1024,
                                    kit::kSvga16_800, kit::kSvga16_1024, kit::kSvga16_1024};
  static constexpr int kEightBit[] = {kit::kSvga256_640, kit::kSvga256_800, kit::kSvga256_1024,
                                      kit::kSvga256_800, kit::kSvga256_1024, kit::kSvga256_1024};
  if (b == 1) return kOneBit[row];
  if (b == 8) return kEightBit[row];
  if (row == 0) return kit::kTrue640;
  CantDisplay(report, name);
  return 0;
}

// A terminal has no video card: unless VELK_VIDEO asks for the card's display modes (and their
// limits), a picture larger than the largest mode for its depth (1024x768, or 640x480 for true
// colour) is shown scaled down into it, keeping its aspect.
bool FitToScreen() {
  const char* modes = std::getenv("VELK_VIDEO");
  return modes == nullptr || *modes == 0;
}

void FitSize(int w, int l, int depth, int* fitW, int* fitL) {
  const int maxW = depth == 24 ? 640 : 1024, maxL = depth == 24 ? 480 : 768;
  *fitW = w, *fitL = l;
  if (w <= maxW && l <= maxL) return;
  kit::FitInto(w, l, maxW, maxL, fitW, fitL);
}

// The JPEG quality as the saver takes it: truncated toward zero, within a signed 16-bit number.
int16_t QualityNumber(double quality) {
  if (std::isnan(quality)) return 0;
  double t = std::trunc(quality);
  if (t < INT16_MIN) return INT16_MIN;
  if (t > INT16_MAX) return INT16_MAX;
  return static_cast<int16_t>(t);
}

void View(Reporter& report, const char* name, int mode, kit::imgdes* image) {
  const ViewPacing pacing = report.Pacing();
  if (pacing == ViewPacing::kOnScreen) {
    report.Info(iMouse != 0 ? "Hit any key or click the mouse to view the image."
                            : "Hit any key to view the image.",
                0);
    WaitForKeyOrClick();
    SaveScreen();
  } else if (pacing == ViewPacing::kAskEach) {
    report.Info("Hit any key to view the image (ESC to return to DOS).", 0);
    iKeyHit = static_cast<int16_t>(GetKey());
    if (iKeyHit == kEsc) {
      kit::freeimage(image);
      return;
    }
  }

  uint8_t vesaInfo[256];
  if (kit::vesamodeinfo(mode, vesaInfo) == 0) {
    kit::setvesamode(mode);
  } else if (kit::checkvideomode(mode) != 0) {
    kit::freeimage(image);
    if (pacing == ViewPacing::kOnScreen) RestoreScreen();
    CantDisplay(report, name);
    return;
  } else {
    kit::setvideomode(mode);
  }
  kit::viewimageinit(mode, image);
  kit::viewimage(0, 0, image);

  if (pacing == ViewPacing::kOnScreen) {
    WaitForKeyOrClick();
    kit::setvideomode(kit::kTextMode);
    RestoreScreen();
    CursorOff();
  } else if (pacing == ViewPacing::kTimed) {
    // The picture stands 5 seconds; a key ends it at once (the slide show then reads the key and
    // stops), rather than after the rest of the 5 seconds.
    auto& console = platform::GetConsole();
    for (int waited = 0; waited < 5000 && !console.KeyWaiting(); waited += 20) console.Delay(20);
    kit::setvideomode(kit::kTextMode);
  }
  kit::freeimage(image);
}

// Saves `image` as the target; a saver that does not take the picture's depth (it refuses before
// it writes anything) gets the picture widened without loss, 1 bit to 8, 8 to 24, until one is
// taken. The kit's code of the last save.
int SaveWidening(int16_t targetType, const char* target, kit::imgdes* image, int quality) {
  int result = SaveImage(targetType, target, image, quality);
  kit::imgdes wider;
  for (int bpp = kit::WiderDepth(image->bpp); result == kit::kBadDepth && bpp != 0; bpp = kit::WiderDepth(bpp)) {
    kit::imgdes next;
    if (AllocateImage(&next, static_cast<int16_t>(image->width), static_cast<int16_t>(image->length),
                      static_cast<int16_t>(bpp)) != 0) {
      result = kit::kNoMemory;
      break;
    }
    kit::ExpandDepth(*image, &next);
    result = SaveImage(targetType, target, &next, quality);
    kit::freeimage(&wider);
    wider = next;
  }
  kit::freeimage(&wider);
  return result;
}

// Saves a picture with transparency as a format that holds it: its straight colours and alpha
// (a palette format: reduced to 255 colours, the pixels below half alpha one transparent index).
// An 8-bit picture whose only transparency is its transparent index goes to a format that takes
// one (GIF, PNG) as it is. The kit's code of the save.
int SaveTransparent(const kit::Codec& codec, const char* target, kit::imgdes* image, int quality) {
  const bool palette = codec.saveDepths == kit::SaveDepths::kPaletteOnly;
  if (codec.takesTransparentIndex && image->bpp == 8 && !image->alpha)
    return SaveImage(codec.type, target, image, quality);
  kit::imgdes rgba;
  if (AllocateImage(&rgba, static_cast<int16_t>(image->width), static_cast<int16_t>(image->length), 24) != 0)
    return kit::kNoMemory;
  int result = kit::StraightRgba(*image, &rgba);
  if (result == kit::kOk && !palette) result = SaveImage(codec.type, target, &rgba, quality);
  if (result == kit::kOk && palette) {
    kit::imgdes reduced;
    if (AllocateImage(&reduced, static_cast<int16_t>(image->width), static_cast<int16_t>(image->length), 8) != 0) {
      kit::freeimage(&rgba);
      return kit::kNoMemory;
    }
    kit::HideClearColours(&rgba);
    result = kit::convertrgbtopal(255, &rgba, &reduced);
    if (result == kit::kOk) {
      kit::MarkClearPixels(rgba, &reduced);
      result = SaveImage(codec.type, target, &reduced, quality);
    }
    kit::freeimage(&reduced);
  }
  kit::freeimage(&rgba);
  return result;
}

void Convert(Reporter& report, const char* name, const char* target, int16_t sourceType, double quality,
             kit::imgdes* image) {
  const int16_t targetType = kit::FileTypeOf(target);
  if (kit::FindCodec(targetType) == nullptr) {
    kit::freeimage(image);
    report.Error(Format(kit::UnknownTypeText(), target));
    return;
  }
  if (targetType == sourceType) {
    kit::freeimage(image);
    report.Error("Can't convert to the same file type.");
    return;
  }
  std::string converting = std::string("Converting ") + name + " to " + target + " ...";
  report.Info(converting, 0);

  const kit::Codec& codec = kit::CodecOf(targetType);
  int result = 0;
  kit::ClearWriteError();
  const bool transparent = codec.keepsTransparency && kit::HasTransparency(*image);
  switch (transparent ? kit::SaveDepths::kAsLoaded : codec.saveDepths) {
    case kit::SaveDepths::kPaletteOnly:
      if (image->bpp != 24) {
        result = SaveWidening(targetType, target, image, 0);
      } else {
        kit::imgdes copy;
        if (AllocateImage(&copy, static_cast<int16_t>(image->width), static_cast<int16_t>(image->length), 8) != 0) {
          kit::freeimage(image);
          report.Error(Format("Couldn't convert %s.", name));
          return;
        }
        int reduced = kit::convertrgbtopal(256, image, &copy);
        if (reduced != 0) {
          kit::freeimage(image);
          kit::freeimage(&copy);
          report.Error(Format(reduced == kit::kNoMemory
                                  ? "Couldn't convert %s because of a lack of conventional RAM."
                                  : "Unknown error while trying to convert %s.",
                              name));
          return;
        }
        result = SaveImage(targetType, target, &copy, 0);
        kit::freeimage(&copy);
      }
      break;
    case kit::SaveDepths::kTrueColourOnly:
      result = SaveWidening(targetType, target, image, 0);
      if (result == kit::kBadDepth) {
        kit::freeimage(image);
        report.Error(Format(codec.depthRefusedText, name));
        return;
      }
      break;
    case kit::SaveDepths::kAsLoaded:
      result = transparent ? SaveTransparent(codec, target, image, QualityNumber(quality))
                           : SaveWidening(targetType, target, image, QualityNumber(quality));
      break;
  }
  kit::freeimage(image);
  if (result == kit::kNoMemory)
    report.Error(Format("Couldn't convert %s because of a lack of conventional RAM.", name));
  else if (result == kit::kCreateError && kit::LastWriteError() != 0)
    report.Error(Format("Can't write %s: %s; %s was not converted.", target, std::strerror(kit::LastWriteError()), name));
  else if (result != 0)
    report.Error(Format("Unknown error while trying to convert %s.", name));
}

}  // namespace

void ShowFile(PictureJob& job, const char* name, const char* target, double quality) {
  Reporter& report = *job.reporter;
  // What the picture holds of the run's memory is given back as soon as it is shown or written.
  struct ReleasedAtEnd {
    PictureJob& job;
    ~ReleasedAtEnd() { job.held.Release(); }
  } releasedAtEnd{job};
  int16_t type = 0;
  int info = GetImageInfo(job, name, &type);
  if (info != 0 && ReportInfoFailure(report, name, type, info)) return;
  if (info != 0 && job.ahead) {
    job.needsEarlierInfo = true;
    return;
  }

  const int16_t w = job.info.iWidth, l = job.info.iLength, b = job.info.iBitsPerPixel;
  const bool viewing = target[0] == 0;
  int mode = 0;
  int fitW = w, fitL = l;  // the size the picture is shown at
  if (viewing) {
    // The mode is chosen for the depth the picture is held in (a 4-bit file in 8 bits).
    const int holding = kit::HoldingDepth(b);
    const int16_t depth = static_cast<int16_t>(holding != 0 ? holding : b);
    if (FitToScreen()) FitSize(w, l, depth, &fitW, &fitL);
    mode = ChooseDisplayMode(report, name, static_cast<int16_t>(fitW), static_cast<int16_t>(fitL), depth);
    if (mode == 0) return;
  }

  char numbers[64];
  std::snprintf(numbers, sizeof numbers, "(Info: %dx%d, %d bits/pixel)", w, l, b);
  // On a console the name, which comes from the directory, has its control bytes shown as glyphs.
  report.Info(std::string("Loading ") + name + numbers, 0);

  kit::imgdes image;
  job.showCutShort = viewing;
  job.targetType = viewing ? static_cast<int16_t>(-1) : kit::FileTypeOf(target);
  if (LoadImage(job, name, &type, &image) != 0) return;

  // Transparent pixels are shown over a neutral check pattern, in true colour.
  if (viewing && FitToScreen() && (image.alpha || (image.bpp == 8 && image.transparent >= 0))) {
    kit::imgdes over;
    if (AllocateImage(&over, static_cast<int16_t>(image.width), static_cast<int16_t>(image.length), 24) == 0) {
      kit::ExpandOverChecks(image, &over, 8);
      kit::freeimage(&image);
      image = over;
      FitSize(image.width, image.length, 24, &fitW, &fitL);
      mode = kit::kTrue640;  // the true-colour mode holds every fitted size
    }
  }
  if (viewing && (fitW != image.width || fitL != image.length)) {
    kit::imgdes fitted;
    if (AllocateImage(&fitted, static_cast<int16_t>(fitW), static_cast<int16_t>(fitL),
                      static_cast<int16_t>(image.bpp)) != 0) {
      kit::freeimage(&image);
      report.Error("Not enough memory to load image.");
      return;
    }
    kit::ScaleImage(image, &fitted);
    kit::freeimage(&image);
    image = fitted;
  }
  if (viewing)
    View(report, name, mode, &image);
  else
    Convert(report, name, target, type, quality, &image);
}

void ShowFile(const char* name, const char* target, double quality) {
  PictureJob job(CurrentReporter());
  job.info = ImageInfo;
  ShowFile(job, name, target, quality);
  ImageInfo = job.info;
}

}  // namespace velk
