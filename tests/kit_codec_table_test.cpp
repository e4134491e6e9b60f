// The codec table: every row is reached by its own extension, and the archive's chunk sizes are the
// table's.
#include <gtest/gtest.h>

#include <string>

#include "kit/codec_table.h"
#include "lists/collect.h"
#include "state/globals.h"

namespace velk {
namespace {

TEST(CodecTable, RowsAreReachedByTheirExtensionAndAgreeWithTheArchiveChunks) {
  auto codecs = kit::Codecs();
  ASSERT_EQ(codecs.size(), uiBuffSize.size());
  std::vector<std::string> patterns = GraphicPatterns();
  ASSERT_EQ(patterns.size(), codecs.size());
  for (size_t i = 0; i < codecs.size(); ++i) {
    const kit::Codec& c = codecs[i];
    SCOPED_TRACE(c.extension);
    EXPECT_EQ(c.type, static_cast<int>(i));
    EXPECT_EQ(&kit::CodecOfExtension(c.extension), &c);
    EXPECT_EQ(c.chunkSize, uiBuffSize[i]);
    EXPECT_EQ(patterns[i], std::string("*.") + c.extension);
    ASSERT_NE(c.info, nullptr);
    ASSERT_NE(c.load, nullptr);
    ASSERT_NE(c.save, nullptr);
    EXPECT_NE(std::string(c.invalidText).find("%s"), std::string::npos);
  }
  // Outside the table: the fallback row, as for an unknown extension.
  EXPECT_EQ(kit::CodecOf(-1).type, kTif);
  EXPECT_EQ(kit::CodecOf(6).type, kTif);
  EXPECT_EQ(kit::CodecOfExtension("xyz").type, kTif);
  EXPECT_EQ(kit::CodecOfExtension("").type, kTif);
  EXPECT_EQ(kit::CodecOfExtension("ta").type, kTif);   // no third letter
  EXPECT_EQ(kit::CodecOfExtension("pga").type, kPcx);  // the first letter wins
}

}  // namespace
}  // namespace velk
