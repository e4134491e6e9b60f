// Public test images that carry no licence (the imagetestsuite and pcx-kryptan folders) are not kept
// in the repository: the tests read them from the shared test data beside the source tree
// (../shared/testdata), and skip, saying so, where it is not there. Everything else is in tests/data.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace velk::testdata {

inline const char* const kSharedOnlyFolders[] = {"imagetestsuite/", "pcx-kryptan/"};

// Whether `relative` (a path inside the test data) lies in one of the folders kept outside.
inline bool SharedOnly(const std::string& relative) {
  for (const char* folder : kSharedOnlyFolders)
    if (relative.rfind(folder, 0) == 0) return true;
  return false;
}

// Where a test-data file is read from.
inline std::string Path(const std::string& relative) {
  return std::string(SharedOnly(relative) ? VELK_SHARED_TESTDATA : VELK_TESTDATA) + "/" + relative;
}

// The folder of `relative` (its first component) is there to be read.
inline bool Available(const std::string& relative) {
  std::string folder = relative.substr(0, relative.find('/'));
  return std::filesystem::is_directory(Path(folder + "/"));
}

inline std::string MissingNote(const std::string& relative) {
  std::string folder = relative.substr(0, relative.find('/'));
  return folder + "/ carries no licence and is not in the repository; it is read from " +
         VELK_SHARED_TESTDATA + "/" + folder + ", which is not there";
}

// Which rows of the conformance table a run takes.
enum class Folders { kInRepository, kSharedOnly };

inline bool Takes(Folders folders, const std::string& relative) {
  return SharedOnly(relative) == (folders == Folders::kSharedOnly);
}

}  // namespace velk::testdata

// Skips the test, with a note, when the shared folder of `relative` is not there.
#define VELK_SKIP_WITHOUT(relative)                                                   \
  do {                                                                                \
    if (!velk::testdata::Available(relative))                                         \
      GTEST_SKIP() << velk::testdata::MissingNote(relative);                          \
  } while (0)
