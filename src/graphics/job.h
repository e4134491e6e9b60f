// One picture job (viewing, converting or printing one file) and what it carries down the
// pipeline: the information read from its file's header and the reporter its messages go to.
// Nothing of a job is read back from the program's shared state, so jobs can run side by side on
// several threads, each with its own reporter (a RecordingReporter replayed in order afterwards).
// The entry points without a job (ShowFile, LoadImage, GetImageInfo) run one with the run's
// reporter and leave the file's information in ImageInfo, as their callers expect.
#pragma once

#include <cstdint>

#include "graphics/picture_memory.h"
#include "state/globals.h"
#include "ui/reporter.h"

namespace velk {

// What a job holds of its run's memory: taken before its picture is read, given back when the
// job ends.
class HeldMemory {
 public:
  HeldMemory() = default;
  HeldMemory(const HeldMemory&) = delete;
  HeldMemory& operator=(const HeldMemory&) = delete;
  ~HeldMemory() { Release(); }
  void Take(PictureMemory* from, uint64_t bytes) {
    Release();
    from->Reserve(bytes);
    from_ = from;
    bytes_ = bytes;
  }
  void Release() {
    if (from_) from_->Release(bytes_);
    from_ = nullptr;
    bytes_ = 0;
  }

 private:
  PictureMemory* from_ = nullptr;
  uint64_t bytes_ = 0;
};

struct PictureJob {
  explicit PictureJob(Reporter& to) : reporter(&to) {}

  Reporter* reporter;
  // Width, length and bits per pixel of the job's file, once its header has been read; the values
  // of an earlier file stay when reading fails.
  ImageInfoRecord info;
  // True once the job has read its own file's header (info is then that file's).
  bool infoRead = false;
  // For a job run ahead of the files before it (several at once): a file whose header cannot be
  // read, where the failure is not reported at once, goes on with the information of the file
  // before it, which such a job does not have yet. It then stops before it says or writes anything
  // and sets needsEarlierInfo, to be run again in its turn.
  bool ahead = false;
  bool needsEarlierInfo = false;
  // Viewing shows a file cut short as far as it goes (with a notice); a conversion or a print
  // refuses it.
  bool showCutShort = false;
  // The notice that the file is another format than its name says has been given.
  bool contentNoted = false;
  // The type a conversion writes (-1: none, viewing or printing), for what its picture takes.
  int16_t targetType = -1;
  // The memory the jobs of a run share (nullptr: a job alone, its picture only checked against
  // the run's bound), and what this job holds of it.
  PictureMemory* memory = nullptr;
  HeldMemory held;
};

// Fills job.info from the file's header; the type is stored before the file is touched.
int GetImageInfo(PictureJob& job, const char* name, int16_t* type);

}  // namespace velk
