/*
 * Defines the program's shared state with its starting values and sizes its three lists. A list's
 * size is only its room; ListRoom leaves the separate iNumberOf counters alone.
 */
#include "state/globals.h"

#include <algorithm>

namespace velk {

uint8_t* CompressBuffer = nullptr;

std::vector<FileRecord> GraphicFiles;
int32_t iNumberOfGraphicFiles = 0;
std::vector<FileRecord> ArchiveFiles;
int32_t iNumberOfArchives = 0;
std::vector<FileRecord> CurrentArchive;
int32_t iNumberOfArchiveFiles = 0;
int16_t iArchiveFormat = 1;

char szChosenGraphicFile[256] = {};
char szChosenArchiveFile[301] = {};
char szCwd[301] = {};
char szVelkDir[201] = {};
char szMark[2] = {};
uint8_t ScreenContents[4000] = {};
ImageInfoRecord ImageInfo;

int16_t iScreen = 0;
int16_t iMouse = -1;
int16_t iMouseRow = 0, iMouseColumn = 0;
int16_t iClick = 0;
int16_t iKeyHit = 0;
int16_t iGifFlag = 0;
int16_t iLastDrive = 0;
int16_t iCursor = 0;
int32_t iCurrentRow = 0, iScrollCount = 0, iChoice = 0;

void PrepareLists() {
  for (std::vector<FileRecord>* list : {&GraphicFiles, &ArchiveFiles, &CurrentArchive}) ListRoom(*list, 0);
}

FileRecord* ListRoom(std::vector<FileRecord>& list, size_t count) {
  // At least doubling keeps repeated growth cheap: from 256 records, a count of 257 gives 512 and
  // 1000 gives 1000. Growth can move the records, so pointers taken earlier become invalid.
  if (list.size() < count) list.resize(std::max(count, list.size() * 2));
  if (list.size() < kMaxListEntries) list.resize(kMaxListEntries);
  return list.data();
}

}  // namespace velk
