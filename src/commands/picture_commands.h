// The picture commands of the main screen: the GIF comments (ALT-S, with the hint on the main
// screen while the current graphic file is a GIF) and the print dialog (ALT-P).
#pragma once

#include <string>

namespace velk {

// False, after "You haven't chosen a graphic file yet.", when there is no current graphic file.
bool GraphicChosen();

void CheckGifFlag();        // draws or clears the GIF comments hint
void GifCommentCommand();   // ALT-S

// The print dialog's choices, which the main screen keeps from one print to the next.
struct PrintSettings {
  int printer = 1;   // the dialog's number of the printer: its row in the kit's printer table, from 1
  int halftone = 0;
  int dpi = 300;
  std::string width = "8", height = "10";  // inches, as typed
  int frame = 0;
  int port = 1;      // 1 to 3
};
// ALT-P: the dialog starts from `remembered` and leaves the choices of a print there.
void PrintCommand(PrintSettings& remembered);

}  // namespace velk
