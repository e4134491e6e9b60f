// The graphics commands of the main screen and the operation behind viewing and converting.
#pragma once

namespace velk {

// Shows `name` (an empty target) or converts it into `target`; quality is used for JPEG targets.
void ShowFile(const char* name, const char* target, double quality);

extern char szGifComments[2000];
void CheckGifFlag();        // draws or clears the GIF comments hint
void GifCommentCommand();   // ALT-S

void PrintCommand();        // ALT-P

}  // namespace velk
