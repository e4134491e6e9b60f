// The tests run with the lists' room made, as every run of the program but the version and the
// usage does.
#include <gtest/gtest.h>

#include "state/globals.h"

namespace {

class ListsRoom : public ::testing::Environment {
 public:
  void SetUp() override { velk::PrepareLists(); }
};

[[maybe_unused]] ::testing::Environment* const kListsRoom = ::testing::AddGlobalTestEnvironment(new ListsRoom);

}  // namespace
