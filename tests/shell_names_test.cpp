// Names as Linux has them, on the command line of the built program: a folder of colliding names
// (Cat.bmp beside cat.BMP, a.jpeg beside a.jpg, DSC00005.JPG beside DSC00005.tif, several dots),
// conversion targets named up to the last dot, nothing written over a picture the run reads,
// names taken as given, and the command line's usage errors and exit codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "graphics_show_support.h"
#include "process_util.h"

namespace velk {
namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// A picture `width` wide of the type of `kind` ("bmp", "jpg", "tif"), under any name.
void Put(const std::string& name, int width, const std::string& kind = "bmp") {
  const std::string made = ".made." + kind;
  ASSERT_EQ(WritePicture(made, width, 8, 24, Solid({200, 100, 50})), 0) << name;
  fs::rename(made, name);
}

// The width of a TGA file as its header states it (0 when there is none).
unsigned TgaWidth(const std::string& name) {
  std::string bytes = ReadFile(name);
  return bytes.size() < 18 ? 0 : Le(bytes, 12, 2);
}

velktest::RunResult Velk(const std::vector<std::string>& args) {
  return velktest::Run(VELK_BINARY, args, fs::current_path(), {"VELK_HOME=" + fs::current_path().string()});
}

TEST(Names, ConversionTargetsKeepTheWholeNameAndNeverCollide) {
  ScratchDir dir;
  Put("photo.2024.01.bmp", 11);
  Put("IMG_0001.BMP", 12);
  Put("Cat.bmp", 13);
  Put("cat.BMP", 14);
  Put("x.bmp", 15);
  Put("a.jpeg", 17, "jpg");
  Put("a.jpg", 18, "jpg");
  Put("scan.final.tif", 19, "tif");
  Put("scan.v2.final.tif", 20, "tif");

  velktest::RunResult r = Velk({"-q", "-c", "*.bmp", "*.BMP", "*.jp*", "*.tif", "tga"});
  EXPECT_EQ(r.exitCode, 1);
  // Both patterns match every BMP file, in any case; each is converted once.
  EXPECT_EQ(r.out.find("Loading Cat.bmp"), r.out.rfind("Loading Cat.bmp")) << r.out;
  // Each file under its own name, up to its last dot; Cat and cat are two.
  const struct {
    const char* target;
    unsigned width;
  } written[] = {{"photo.2024.01.tga", 11}, {"IMG_0001.tga", 12}, {"Cat.tga", 13}, {"cat.tga", 14},
                 {"a.tga", 17},             {"scan.final.tga", 19}, {"scan.v2.final.tga", 20}};
  for (const auto& w : written) EXPECT_EQ(TgaWidth(w.target), w.width) << w.target;
  // a.jpg would give a.jpeg's target; x.tga is not read by this run, so it is replaced, as -c does.
  EXPECT_EQ(r.err, "velk: a.jpeg and a.jpg both give a.tga; a.jpg was not converted.\n");
  EXPECT_EQ(TgaWidth("x.tga"), 15u);

  // A picture the run reads is never written over.
  Put("x.tga", 16, "tga");
  const std::string xBefore = ReadFile("x.tga");
  r = Velk({"-c", "x.tga", "x.bmp", "tga"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err,
            "velk: x.tga: Can't convert to the same file type.\n"
            "velk: x.bmp was not converted: x.tga is a picture this run reads.\n");
  EXPECT_EQ(ReadFile("x.tga"), xBefore);
  EXPECT_FALSE(Exists("img_0001.tga"));
  EXPECT_FALSE(Exists("photo.tga"));

  // -n keeps every target that is there; keeping is no failure.
  const std::string catBefore = ReadFile("Cat.tga");
  r = Velk({"-c", "-n", "Cat.bmp", "tga"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Cat.tga exists; Cat.bmp was not converted.\n");
  EXPECT_EQ(ReadFile("Cat.tga"), catBefore);
}

// The camera's DSC00005.JPG is another file than DSC00005.jpg, the TIF's target.
TEST(Names, AConversionNeverReplacesAFileNamedOnlyLikeItsTarget) {
  ScratchDir dir;
  Put("DSC00005.JPG", 30, "jpg");
  Put("DSC00005.tif", 31, "tif");
  const std::string original = ReadFile("DSC00005.JPG");
  velktest::RunResult r = Velk({"-c", "*.tif", "jpg", "85"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadFile("DSC00005.JPG"), original);
  EXPECT_TRUE(Exists("DSC00005.jpg"));
}

TEST(Names, ANameMeansThatFile) {
  ScratchDir dir;
  Put("Cat.bmp", 13);
  Put("cat.BMP", 14);
  Put("photo.2024.01.bmp", 11);
  Put("-x.bmp", 12);
  fs::create_directory("sub.bmp");
  // Names no DOS could have had: bytes that are no UTF-8, a line feed, two spellings of é.
  const std::string odd = "bad\xff\nname.bmp", composed = "caf\xc3\xa9.bmp", decomposed = "cafe\xcc\x81.bmp";
  const std::string longName = std::string(251, 'l') + ".bmp";
  for (const std::string& name : {odd, composed, decomposed, longName}) Put(name, 21);
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string err;
    const char* written;  // a file the run makes, or ""
  } cases[] = {
      {{"-c", "Cat.bmp", "gif"}, 0, "", "Cat.gif"},  // exactly that file, not cat.BMP too
      {{"-c", "cat.bmp", "gif"}, 1, "velk: Can't open cat.bmp: Cat.bmp and cat.BMP differ from it only in case.\n", ""},
      {{"-c", "PHOTO.2024.01.BMP", "pcx"}, 0, "", "photo.2024.01.pcx"},  // the one file that spells it so
      {{"-c", "sub.bmp", "gif"}, 1, "velk: sub.bmp is a folder.\n", ""},
      {{"-c", "none*.bmp", "gif"}, 1, "velk: no file matches none*.bmp\n", ""},
      {{"-c", "--", "-x.bmp", "gif"}, 0, "", "-x.gif"},
      {{"-c", odd, "gif"}, 0, "", "bad\xff\nname.gif"},
      {{"-c", composed, "gif"}, 0, "", "caf\xc3\xa9.gif"},
      {{"-c", longName, "tif"}, 0, "", ""},
      {{"-c", "Cat.bmp", "jpg", "-3"}, 0, "", "Cat.jpg"},  // a negative quality is no option
      {{"-a", "n.vlk", "cat.bmp"}, 1, "velk: n.vlk: Can't open cat.bmp: Cat.bmp and cat.BMP differ from it only in case.\n", ""},
      {{"none*.bmp"}, 1, "velk: no file matches none*.bmp\n", ""},
      {{"-s", "sub.bmp"}, 1, "velk: sub.bmp is a folder.\n", ""},
      {{"-a", "n.vlk", "sub.bmp"}, 1, "velk: n.vlk: sub.bmp is a folder.\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    velktest::RunResult r = Velk(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.err, c.err);
    if (*c.written) EXPECT_TRUE(Exists(c.written)) << c.written;
    EXPECT_EQ(r.out.find('\xff'), std::string::npos);  // shown escaped, never raw
  }
  EXPECT_FALSE(Exists("cat.gif"));
  EXPECT_FALSE(Exists("cafe\xcc\x81.gif"));  // the other spelling of é is another file
  EXPECT_TRUE(Exists(std::string(251, 'l') + ".tif"));
}

// A wrong command line in any mode: the problem and the usage on standard error, exit code 2,
// nothing written, never the viewer.
TEST(Names, WrongCommandLinesGiveTheUsageAndExitTwo) {
  ScratchDir dir;
  Put("a.bmp", 8);
  struct Case {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"-v"}, "velk: unknown option -v"},
      {{"-V", "a.bmp"}, "velk: unknown option -V"},
      {{"--verbose"}, "velk: unknown option --verbose"},
      {{"-c", "a.bmp", "xyz"}, "velk: -c: xyz is not a type to convert to: give one of BMP, GIF, JPG, PCX, TGA, TIF, PNG or WebP"},
      {{"-c", "a.bmp", "50"}, "velk: -c: 50 is not a type to convert to: give one of BMP, GIF, JPG, PCX, TGA, TIF, PNG or WebP"},
      {{"-c", "a.bmp"}, "velk: -c: Invalid syntax for conversion: the files and the type are both needed"},
      {{"-c", "-z", "a.bmp", "gif"}, "velk: -c: unknown option -z"},
      {{"-s", "--bogus", "a.bmp"}, "velk: -s: unknown option --bogus"},
      {{"-s"}, "velk: -s: the files to show are missing"},
      {{"a.bmp", "-k"}, "velk: unknown option -k"},
      {{"-x", "a.vlk", "-f"}, "velk: -x: unknown option -f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    velktest::RunResult r = Velk(c.args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.line);
    EXPECT_NE(r.err.find("usage: velk"), std::string::npos);
    EXPECT_EQ(r.out, "");
  }
  // Each mode's -h: its usage on standard output, exit 0.
  for (const char* mode : {"-c", "-s", "-la", "-a", "-x", "-d", "-t"}) {
    velktest::RunResult r = Velk({mode, "-h"});
    EXPECT_EQ(r.exitCode, 0) << mode;
    EXPECT_EQ(r.out.rfind(std::string("usage: velk ") + mode, 0), 0u) << mode << ": " << r.out;
  }
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(".")) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"a.bmp"});
}

TEST(Names, ExtractionWithNKeepsTheFilesThere) {
  ScratchDir dir;
  WriteFile("a.gif", "ay");
  WriteFile("b.gif", "bee");
  ASSERT_EQ(Velk({"-a", "p.vlk", "a.gif", "b.gif"}).exitCode, 0);
  WriteFile("a.gif", "changed");
  fs::remove("b.gif");
  velktest::RunResult r = Velk({"-x", "-n", "p.vlk"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "a.gif exists; it was kept.\nExtracting b.gif from p.vlk...\n");
  EXPECT_EQ(ReadFile("a.gif"), "changed");
  EXPECT_EQ(ReadFile("b.gif"), "bee");
}

// An entry's name, like a file's: exactly it, another case only when one entry alone spells it so.
TEST(Names, EntriesAreNamedAsFilesAre) {
  ScratchDir dir;
  WriteFile("Cat.gif", "upper");
  WriteFile("cat.GIF", "lower");
  WriteFile("sun.gif", "sun");
  ASSERT_EQ(Velk({"-a", "q.vlk", "Cat.gif", "cat.GIF", "sun.gif"}).exitCode, 0);
  fs::create_directory("out");
  fs::current_path("out");
  velktest::RunResult r = Velk({"-x", "../q.vlk", "Cat.gif", "CAT.GIF", "SUN.GIF"});
  fs::current_path("..");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "velk: ../q.vlk: CAT.GIF is not in the archive; Cat.gif and cat.GIF differ from it only in case.\n");
  EXPECT_EQ(ReadFile("out/Cat.gif"), "upper");
  EXPECT_EQ(ReadFile("out/sun.gif"), "sun");
  EXPECT_FALSE(Exists("out/cat.GIF"));
}

}  // namespace
}  // namespace velk
