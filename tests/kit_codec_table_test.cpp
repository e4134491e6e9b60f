// The codec table: every row is reached by its own extensions, and the type of a name is its last
// extension's, as a whole word in any case, or none.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "kit/codec_table.h"
#include "kit/memory_codecs.h"
#include "kit/png_codec.h"
#include "kit/webp_codec.h"
#include "kit_test_util.h"
#include "lists/collect.h"
#include "state/globals.h"

namespace velk {
namespace {

TEST(CodecTable, RowsAreReachedByTheirExtensionsAndTheirChunksFitTheBuffer) {
  auto codecs = kit::Codecs();
  std::vector<std::string> patterns = GraphicPatterns();
  for (size_t i = 0; i < codecs.size(); ++i) {
    const kit::Codec& c = codecs[i];
    SCOPED_TRACE(c.extension);
    EXPECT_EQ(c.type, static_cast<int>(i));
    EXPECT_EQ(kit::FindCodec(c.type), &c);
    EXPECT_EQ(kit::FileTypeOf(std::string("x.") + c.extension), c.type);
    EXPECT_EQ(kit::TypeOfWord(c.extension), c.type);
    EXPECT_NE(std::find(patterns.begin(), patterns.end(), std::string("*.") + c.extension), patterns.end());
    for (const char* other : c.otherExtensions)
      if (other) {
        EXPECT_EQ(kit::FileTypeOf(std::string("x.") + other), c.type);
        EXPECT_NE(std::find(patterns.begin(), patterns.end(), std::string("*.") + other), patterns.end());
      }
    EXPECT_GT(c.chunkSize, 0);
    EXPECT_LE(c.chunkSize, kBufferSize);  // the working buffer holds a chunk of every type
    ASSERT_NE(c.info, nullptr);
    ASSERT_NE(c.load, nullptr);
    ASSERT_NE(c.save, nullptr);
    EXPECT_NE(std::string(c.invalidText).find("%s"), std::string::npos);
  }
  EXPECT_EQ(kit::FindCodec(-1), nullptr);
  EXPECT_EQ(kit::FindCodec(static_cast<int>(codecs.size())), nullptr);
}

TEST(CodecTable, TheTypeOfANameIsItsLastExtensionAsAWholeWord) {
  struct Case {
    const char* name;
    int16_t type;
  } cases[] = {
      // 8.3 names as before, in any case
      {"cat.gif", kGif}, {"CAT.GIF", kGif}, {"cat.Gif", kGif}, {"x.bmp", kBmp}, {"X.PCX", kPcx},
      {"x.tga", kTga}, {"x.jpg", kJpg}, {"x.tif", kTif}, {".gif", kGif},
      // whole longer extensions
      {"portrait.jpeg", kJpg}, {"x.JPE", kJpg}, {"document.tiff", kTif}, {"SCAN.TIFF", kTif},
      // the last dot decides
      {"my.photo.jpg", kJpg}, {"photo.2024.01.jpg", kJpg}, {"PIC.OLD.GIF", kGif}, {"scan.final.tif", kTif},
      {"Holiday photo 2024 - beach.jpg", kJpg}, {"x.jpg.bak", kNoType},
      // a dot in a folder above is not the file's
      {"/tmp/tmp.x1/CAT.GIF", kGif}, {"../pics/SCAN.TIF", kTif}, {"old.dir/README", kNoType},
      {"pics.jpg/README", kNoType},
      // no known extension: no type, never a guess from a letter
      {"old.bak", kNoType}, {"notes.txt", kNoType}, {"README", kNoType}, {"A.B", kNoType}, {"x.", kNoType},
      {"x.jp", kNoType}, {"x.qqa", kNoType}, {"x.tiff2", kNoType}, {"jpg", kNoType}, {"", kNoType},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kit::FileTypeOf(c.name), c.type);
  }
}

TEST(CodecTable, TypeWordsAreExtensionsOrTheTypesLetter) {
  struct Case {
    const char* word;
    int16_t type;
  } cases[] = {
      {"gif", kGif}, {"G", kGif}, {"GIF", kGif}, {"b", kBmp}, {"jpeg", kJpg}, {"j", kJpg}, {"p", kPcx},
      {"tga", kTga}, {"TIFF", kTif}, {"t", kTif},
      {"xyz", kNoType}, {"50", kNoType}, {"", kNoType}, {"a", kNoType}, {"gi", kNoType}, {"gifs", kNoType},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(kit::TypeOfWord(c.word), c.type);
  }
}

TEST(CodecTable, TheUnknownTypeMessageNamesEveryType) {
  EXPECT_STREQ(kit::UnknownTypeText(), "%s is not a BMP, GIF, JPG, PCX, TGA, TIF, PNG or WebP file.");
}

TEST(CodecTable, TheContentTellsTheTypeWhereTheFormatHasASignature) {
  kit::imgdes image;
  ASSERT_EQ(kit::cmallocimage(&image, 8, 4, 24), kit::kOk);
  std::vector<uint8_t> bmp, pcx, tga, png, webp;
  image.bpp = 24;
  ASSERT_EQ(kit::EncodeTga(image, &tga), kit::kOk);
  ASSERT_EQ(kit::EncodePng(image, &png), kit::kOk);
  ASSERT_EQ(kit::EncodeWebp(image, &webp, 75), kit::kOk);
  kit::freeimage(&image);
  ASSERT_EQ(kit::cmallocimage(&image, 8, 4, 8), kit::kOk);
  ASSERT_EQ(kit::EncodeBmp(image, &bmp), kit::kOk);
  ASSERT_EQ(kit::EncodePcx(image, &pcx), kit::kOk);
  kit::freeimage(&image);
  using kit::testing::ReadFileBytes;
  using kit::testing::TestData;
  struct Case {
    std::vector<uint8_t> bytes;
    int16_t type;
  } cases[] = {
      {bmp, kBmp}, {pcx, kPcx}, {png, kPng}, {webp, kWebp}, {tga, kNoType},  // TGA has no signature
      {ReadFileBytes(TestData("pillow/jpeg/hopper.jpg")), kJpg},
      {ReadFileBytes(TestData("gif-test-suite/image-inside-bg.gif")), kGif},
      {ReadFileBytes(TestData("libtiff/images/rgb-3c-8b.tiff")), kTif},
      {{'h', 'e', 'l', 'l', 'o'}, kNoType}, {{}, kNoType}, {{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, kNoType},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(kit::TypeOfContent(c.bytes), c.type);
  }
}

// The table is the one place that names a format's extensions and chunk sizes: no other source
// of the program spells an extension in code (comments may) or a chunk size of its own.
TEST(CodecTable, NoOtherSourceNamesAnExtensionOrAChunkSize) {
  std::string words;
  for (const kit::Codec& c : kit::Codecs()) {
    words += (words.empty() ? "" : "|") + std::string(c.extension);
    for (const char* other : c.otherExtensions)
      if (other) words += std::string("|") + other;
  }
  const std::regex extension("\"[*.]?(" + words + ")\"");
  const std::regex chunk("\\b(30000|47000|27000|30,000|47,000|27,000)\\b|uiBuffSize");
  const std::filesystem::path src = std::filesystem::path(VELK_FIXTURES).parent_path().parent_path() / "src";
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(src)) {
    const std::string path = entry.path().string();
    if (!entry.is_regular_file() || path.ends_with("kit/codec_table.cpp")) continue;
    std::ifstream in(path);
    std::string line, code;
    while (std::getline(in, line)) code += line.substr(0, line.find("//")) + "\n";
    ++files;
    EXPECT_FALSE(std::regex_search(code, extension)) << path << " names an extension";
    EXPECT_FALSE(std::regex_search(code, chunk)) << path << " names a chunk size";
  }
  EXPECT_GT(files, 100);
}

}  // namespace
}  // namespace velk
