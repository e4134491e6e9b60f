// The graphics commands of the main screen and the operation behind viewing and converting.
#pragma once

#include <string>

namespace velk {

// Shows `name` (an empty target) or converts it into `target`; quality is used for JPEG targets.
void ShowFile(const char* name, const char* target, double quality);
// The same as one job: the file's information and every message stay with `job` (graphics/job.h);
// a conversion touches nothing else the program shares, so several can run side by side.
struct PictureJob;
void ShowFile(PictureJob& job, const char* name, const char* target, double quality);

// False, after "You haven't chosen a graphic file yet.", when there is no current graphic file.
bool GraphicChosen();

void CheckGifFlag();        // draws or clears the GIF comments hint
void GifCommentCommand();   // ALT-S
// The text of the file's last comment block before its first image, at most 1,999 characters;
// empty when there is none or the file cannot be read.
std::string ReadGifComment(const char* name);

// The print dialog's choices, which the main screen keeps from one print to the next.
struct PrintSettings {
  int printer = 1;   // 1 laser, 2 DeskJet 500C, 3 Epson 24-pin, as the dialog numbers them
  int halftone = 0;
  int dpi = 300;
  std::string width = "8", height = "10";  // inches, as typed
  int frame = 0;
  int port = 1;      // 1 to 3
};
// ALT-P: the dialog starts from `remembered` and leaves the choices of a print there.
void PrintCommand(PrintSettings& remembered);

}  // namespace velk
