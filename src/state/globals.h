// The program's named globals: the working buffer, the three file lists, the current archive and
// graphic file, the mouse and list-picker state, where the program's interfaces pass things
// through them. Other state belongs to objects of the layers that use it (the reporter to the run,
// the drive table and the video card to their modules, a picture's information to its job ...).
// Data, and ListRoom, which only sizes a list.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace velk {

constexpr float kVersion = 1.1f;        // printed with one decimal on the title line
constexpr int kMaxListEntries = 256;    // an archive's entries; the folder lists grow past it
constexpr uint16_t kBufferSize = 65500; // CompressBuffer, every block copy and buffer refill

// One entry of a file list or of an archive directory.
struct FileRecord {
  char szName[13] = {};        // lower case; at most 12 characters (see sLongName)
  char cMark = 0;              // 0 not marked, non-zero marked
  int64_t lOldSize = 0;        // a file's size, or an archive entry's old size
  int64_t lNewSize = 0;        // an archive entry's stored size
  char szDescription[21] = {}; // an archive entry's description (format 2: see sDescription)
  int64_t lOffset = 0;         // file position of an archive entry's stored data
  // The name as it is on disk, whole, with its case (lists of files, archives and directories fill
  // it for every name, and show and open the file by it; szName then holds its lower-case 12-character
  // form). Empty where szName is the whole name (drives, and archive entries of at most 12 bytes; a
  // longer format-2 entry name is here, szName holding a shortened form).
  std::string sLongName;
  // What only a format-2 archive entry has (see archive/format.h); zero for the others.
  int16_t iType = -1;           // the entry's type number, -1 when the name gives it
  uint8_t cFlags = 0;           // which of the fields below are known
  int64_t lModified = 0;        // modification time, nanoseconds since 1970 UTC (folder lists fill it too)
  uint64_t ullChecksum = 0;     // of the file's own bytes
  uint64_t ullStoredChecksum = 0;  // of the stored data
  int64_t lHeader = 0;          // file position of the entry's header
  std::string sDescription;     // the whole description, UTF-8 (szDescription its first bytes)
};

// Width, length and bits per pixel of the graphic file examined last.
struct ImageInfoRecord {
  int16_t iBitsPerPixel = 0;
  int16_t iLength = 0;
  int16_t iWidth = 0;
};

extern uint8_t* CompressBuffer;

// The lists of a folder's files, directories and archives hold any number of entries: they are
// given room for kMaxListEntries before a mode runs (PrepareLists) and grow (ListRoom) as they are
// filled, the current archive's directory too (a format-2 archive holds any number of entries).
// They start empty, so that a run that needs none (--version) does not build 768 records.
extern std::vector<FileRecord> GraphicFiles;
extern int32_t iNumberOfGraphicFiles;
extern std::vector<FileRecord> ArchiveFiles;
extern int32_t iNumberOfArchives;
extern std::vector<FileRecord> CurrentArchive;
extern int32_t iNumberOfArchiveFiles;
// The format of the current archive: 1 (the 1.1 layout) or 2.
extern int16_t iArchiveFormat;

// The current graphic file is a bare name in the current directory; Linux names may exceed 12
// characters, so the buffer holds a whole file name.
extern char szChosenGraphicFile[256];
extern char szChosenArchiveFile[301];
extern char szCwd[301];
extern char szVelkDir[201];
extern char szMark[2];
extern uint8_t ScreenContents[4000];
extern ImageInfoRecord ImageInfo;

extern int16_t iScreen;      // 0 main screen, -1 message box, else the running command's key code
extern int16_t iMouse;       // -1 not yet detected, 0 none or switched off, 1 in use
extern int16_t iMouseRow, iMouseColumn;
extern int16_t iClick;
extern int16_t iKeyHit;
extern int16_t iGifFlag;
extern int16_t iLastDrive;
extern int16_t iCursor;
extern int32_t iCurrentRow, iScrollCount, iChoice;  // positions in a list of any length

// Makes `list` hold at least `count` records (never fewer than kMaxListEntries) and returns its
// first record. Records already filled keep their place.
FileRecord* ListRoom(std::vector<FileRecord>& list, size_t count);
// Gives each of the three lists room for kMaxListEntries.
void PrepareLists();

}  // namespace velk
