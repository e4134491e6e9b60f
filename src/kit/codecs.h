// The imaging kit's file operations: header information, loading, saving, colour reduction and
// GIF comments, for BMP, GIF, JPEG, PCX, TGA and TIFF. Results are 0 or a negative KitResult.
#pragma once

#include "kit/image.h"

namespace velk::kit {

// What an information operation reports of a file.
struct FileInfo {
  int width = 0;
  int length = 0;
  int bpp = 0;  // bits per pixel as the kit will hold the image (see each operation)
};

int bmpinfo(const char* name, FileInfo* info);   // bpp: the header's bit count as stored
int gifinfo(const char* name, FileInfo* info);   // size of the first image; bpp always 8
int jpeginfo(const char* name, FileInfo* info);  // bpp 8 for one component, else 24
int pcxinfo(const char* name, FileInfo* info);   // bpp bits x planes; 16-colour files 8
int tgainfo(const char* name, FileInfo* info);   // bpp 8 for an 8-bit file, else 24
int tiffinfo(const char* name, FileInfo* info);  // bpp 1, 24 (8-bit RGB), else 8

// Loaders fill an image already allocated with the file's width, length and depth.
int loadbmp(const char* name, imgdes* image);
int loadgif(const char* name, imgdes* image);
int loadjpg(const char* name, imgdes* image);
int loadpcx(const char* name, imgdes* image);
int loadtga(const char* name, imgdes* image);
int loadtif(const char* name, imgdes* image);

// Savers (an alpha plane is taken as straight colours, not laid over black: see kit/alpha). A
// failed save leaves no file; -10 when the file cannot be created, -26 for a depth the
// format does not take.
int savebmp(const char* name, imgdes* image, int compression);  // 1, 8, 24; uncompressed
int savegif(const char* name, imgdes* image);                   // 8; GIF87a (GIF89a with a transparent index in use)
int savejpg(const char* name, imgdes* image, int quality);      // 8, 24; quality clamped 1-100
int savepcx(const char* name, imgdes* image);                   // 1 (black and white), 8
int savetga(const char* name, imgdes* image, int compression);  // 24 (32 with an alpha plane); uncompressed
int savetif(const char* name, imgdes* image, int compression);  // 1, 8, 24 (RGBA with an alpha plane); uncompressed, Intel

// Reduces a 24-bit image to at most `colors` colours into an 8-bit image of the same size.
int convertrgbtopal(int colors, imgdes* source, imgdes* target);

// The text of the last comment block before the first image, at most size - 1 characters and a
// NUL; the buffer is left unchanged when there is none or the file cannot be read.
int getgifcomment(const char* name, char* buffer, int size);

}  // namespace velk::kit
