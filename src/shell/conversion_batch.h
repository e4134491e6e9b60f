// The files of a command-line conversion, converted on several cores at once with the result of
// one after another: the same files written, the same lines on the console and in the log, in the
// same order. Each file is converted by a worker with its messages kept; the calling thread says
// them file by file in the files' order, as each file and all before it are done.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace velk {

class PictureMemory;

struct ConversionItem {
  std::string source;
  std::string target;
  // Not empty: the item is not converted, this is said in its place instead (as an error, or as a
  // notice with `notice`).
  std::string refusal;
  bool notice = false;
};

// How many workers convert: VELK_JOBS when it is a number from 1 up (at most 64), else the cores
// this process may run on.
unsigned ConversionWorkers();

// Converts every item (quality for JPEG targets) on up to `workers` threads; one worker is the
// plain loop on the calling thread. On the calling thread, for i = 0, 1, ... in order,
// `starting(i)` runs before item i's messages come out and `finished(i)` after them. Two items that touch the same file (the target of one is
// the source or the target of another, in any case of its letters) are done one after the other,
// in their order. No more pictures are held at once than there are workers, and together they take
// no more than `memory`'s bound (nullptr: the run's, RunMemoryBound): a job reserves what its
// picture takes before reading it, and one that does not fit waits for the running ones (see
// PictureMemory); a picture that could never fit is refused with its size and the bound.
void ConvertBatch(const std::vector<ConversionItem>& items, double quality, unsigned workers,
                  const std::function<void(size_t)>& starting = {},
                  const std::function<void(size_t)>& finished = {}, PictureMemory* memory = nullptr);

}  // namespace velk
