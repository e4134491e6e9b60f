// Viewing and converting one picture (ShowFile), and the text of a GIF's comment.
#pragma once

#include <string>

namespace velk {

// Shows `name` (an empty target) or converts it into `target`; quality is used for JPEG targets.
void ShowFile(const char* name, const char* target, double quality);
// The same as one job: the file's information and every message stay with `job` (graphics/job.h);
// a conversion touches nothing else the program shares, so several can run side by side.
struct PictureJob;
void ShowFile(PictureJob& job, const char* name, const char* target, double quality);

// The text of the file's last comment block before its first image, at most 1,999 characters;
// empty when there is none or the file cannot be read.
std::string ReadGifComment(const char* name);

}  // namespace velk
