// Extracting many entries with the disk kept busy: the calling thread reads and unpacks one entry
// after another (its chunks on all cores), while writer threads write the files before, sync them
// and give them their names. A sync mostly waits for the disk, so several of them at once share
// the disk's commits. Every file is still synced before it takes its name, and the messages come
// out in the entries' order, as they would one entry after another.
#pragma once

#include <memory>
#include <string>

namespace velk {

class ExtractionQueue {
 public:
  // `writers` threads write the files; with 1 or less each entry is written before Extract returns,
  // on the calling thread.
  explicit ExtractionQueue(unsigned writers);
  // Waits for the files still being written (see Finish).
  ~ExtractionQueue();
  ExtractionQueue(const ExtractionQueue&) = delete;
  ExtractionQueue& operator=(const ExtractionQueue&) = delete;

  // Extracts entry `index` of the current archive into the current directory under its own name,
  // as ExtractFileFromArchive does; its file may still be on its way when this returns. `notice`,
  // when not empty, is the entry's first message.
  void Extract(int index, const std::string& notice);
  // An entry refused before it is unpacked: `error` is said in its turn, and Finish is false.
  void Refuse(const std::string& error);
  // An entry passed over by choice (a file kept): `notice` is said in its turn; Finish stays true.
  void Note(const std::string& notice);
  // Waits until every file is written and every message is out; true when every entry so far was
  // extracted.
  bool Finish();

  // How many writer threads the command-line extraction uses: none with VELK_JOBS=1, else enough
  // for the disk (the syncs overlap) whatever the cores.
  static unsigned DefaultWriters();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace velk
