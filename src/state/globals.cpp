#include "state/globals.h"

namespace velk {

uint8_t* CompressBuffer = nullptr;

std::array<FileRecord, kMaxListEntries> GraphicFiles;
int16_t iNumberOfGraphicFiles = 0;
std::array<FileRecord, kMaxListEntries> ArchiveFiles;
int16_t iNumberOfArchives = 0;
std::array<FileRecord, kMaxListEntries> CurrentArchive;
int16_t iNumberOfArchiveFiles = 0;
int16_t iNumberOfFiles = 0;

char szChosenGraphicFile[256] = {};
char szChosenArchiveFile[301] = {};
char szCwd[301] = {};
char szVelkDir[201] = {};
char szTempConv[13] = {};
char szTempConvDir[301] = {};
char szMark[2] = {};
uint8_t ScreenContents[4000] = {};
ImageInfoRecord ImageInfo;

int16_t iScreenType = 0;
int16_t iScreen = 0;
int16_t iMouse = -1;
int16_t iMouseRow = 0, iMouseColumn = 0;
int16_t iClick = 0;
int16_t iKeyHit = 0;
int16_t iGifFlag = 0;
int16_t iLastDrive = 0;
int16_t iDone = 0;
int16_t iCursor = 0;
int16_t iCurrentRow = 0, iScrollCount = 0, iChoice = 0;

}  // namespace velk
