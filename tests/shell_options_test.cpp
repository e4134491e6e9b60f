// The conventions of the option-taking modes (-a, -x, -d, -t, -p): usage errors with exit code 2,
// -h, "--" before a file named like an option, one-line errors naming the file; where Velk's home
// is, installed and in its build tree; the progress line on a terminal, and nowhere else.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/progress_line.h"
#include "process_util.h"

namespace {

using namespace velktest;
namespace fs = std::filesystem;

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

TEST(ModeOptions, AWrongCommandLineGivesTheUsageAndExitCodeTwo) {
  TempDir dir;
  struct Case {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"-a"}, "velk: -a: the archive is missing"},
      {{"-x", "-q"}, "velk: -x: the archive is missing"},
      {{"-d", "x.vlk"}, "velk: -d: the names of the entries to delete are missing"},
      {{"-t"}, "velk: -t: the archive is missing"},
      {{"-x", "x.vlk", "-z"}, "velk: -x: unknown option -z"},
      {{"-t", "--bogus=1", "x.vlk"}, "velk: -t: unknown option --bogus"},
      {{"-a", "x.vlk", "-x.gif"}, "velk: -a: unknown option -x"},
      {{"-p", "a.bmp", "--dpi"}, "velk: -p: --dpi needs a value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    RunResult r = velktest::Run(VELK_BINARY, c.args, dir.path());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(FirstLine(r.err), c.line);
    EXPECT_EQ(r.err.substr(r.err.find('\n') + 1, 12), "usage: velk ");
    EXPECT_EQ(r.out, "");
  }
  EXPECT_FALSE(fs::exists(dir / "velk.log"));
  EXPECT_FALSE(fs::exists(dir / "x.vlk"));
}

TEST(ModeOptions, HelpDoubleDashAndOptionsAfterOperands) {
  TempDir dir;
  RunResult h = velktest::Run(VELK_BINARY, {"-x", "-h"}, dir.path());
  EXPECT_EQ(h.exitCode, 0);
  EXPECT_EQ(h.out, "usage: velk -x [-q] [-n] ARCHIVE [NAME...]\n");
  EXPECT_EQ(velktest::Run(VELK_BINARY, {"-t", "--help"}, dir.path()).out, "usage: velk -t [-q] ARCHIVE...\n");
  EXPECT_EQ(velktest::Run(VELK_BINARY, {"-h"}, dir.path()).out, velktest::Run(VELK_BINARY, {"--help"}, dir.path()).out);

  // "--" lets a file be called like an option; -q may come after the operands.
  WriteWhole(dir / "-x.gif", "dash");
  RunResult a = velktest::Run(VELK_BINARY, {"-a", "d.vlk", "-q", "--", "-x.gif"}, dir.path());
  EXPECT_EQ(a.exitCode, 0) << a.err;
  fs::create_directory(dir / "out");
  RunResult x = velktest::Run(VELK_BINARY, {"-x", "../d.vlk", "--", "-x.gif"}, dir / "out");
  EXPECT_EQ(x.exitCode, 0) << x.err;
  EXPECT_EQ(ReadWhole(dir / "out" / "-x.gif"), "dash");
  RunResult d = velktest::Run(VELK_BINARY, {"-d", "d.vlk", "--", "-x.gif"}, dir.path());
  EXPECT_EQ(d.exitCode, 0) << d.err;
}

TEST(ModeOptions, EachErrorIsOneLineNamingTheFileBesidesTheLog) {
  TempDir dir;
  WriteWhole(dir / "a.gif", "ay");
  ASSERT_EQ(velktest::Run(VELK_BINARY, {"-a", "p.vlk", "a.gif"}, dir.path()).exitCode, 0);
  RunResult r = velktest::Run(VELK_BINARY, {"-x", "p.vlk", "nothere.gif", "a.gif"}, dir.path());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "velk: p.vlk: nothere.gif is not in the archive.\n");
  EXPECT_EQ(r.out, "Extracting a.gif from p.vlk...\n");
  EXPECT_EQ(ReadWhole(dir / "velk.log"), "nothere.gif is not in the archive.\n");
  // A message that names the archive already is not given its name twice.
  r = velktest::Run(VELK_BINARY, {"-x", "missing.vlk"}, dir.path());
  EXPECT_EQ(r.err, "velk: Can't open missing.vlk.\n");
}

// The folder of the screen's archives, as --help names it.
std::string HomeOf(const std::string& velk, const std::vector<std::string>& env) {
  TempDir cwd;
  RunResult r = velktest::Run(velk, {"--help"}, cwd.path(), env);
  const std::string marker = "Archives chosen on the screen live in ";
  size_t at = r.out.find(marker);
  if (at == std::string::npos) return "(not named): " + r.out;
  at += marker.size();
  return r.out.substr(at, r.out.find('\n', at) - at);
}

TEST(Home, InstalledInTheUsersDataFolderAndBesideItselfInTheBuildTree) {
  TempDir root;
  fs::create_directories(root / "bin");
  const std::string installed = (root / "bin" / "velk").string();
  fs::copy_file(VELK_BINARY, installed);
  const std::string home = (root / "home").string();
  const std::string bin = (root / "bin").string();
  // The tests may run as root, who may write anywhere: the rule must not depend on that.
  struct Case {
    const char* what;
    std::string velk;
    std::vector<std::string> env;
    std::string expected;
  } cases[] = {
      {"installed", installed, {"HOME=" + home, "XDG_DATA_HOME=", "VELK_HOME="}, home + "/.local/share/velk"},
      {"XDG_DATA_HOME", installed, {"HOME=" + home, "XDG_DATA_HOME=" + home + "/data", "VELK_HOME="},
       home + "/data/velk"},
      {"a relative XDG_DATA_HOME is ignored", installed, {"HOME=" + home, "XDG_DATA_HOME=data", "VELK_HOME="},
       home + "/.local/share/velk"},
      {"VELK_HOME first", installed, {"HOME=" + home, "VELK_HOME=" + home + "/pics"}, home + "/pics"},
      {"the checkout's build", VELK_BINARY, {"HOME=" + home, "XDG_DATA_HOME=", "VELK_HOME="},
       fs::path(VELK_BINARY).parent_path().string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(HomeOf(c.velk, c.env), c.expected);
  }
  // --help and --version name the folder and make nothing; the screen makes it on first use.
  EXPECT_EQ(velktest::Run(installed, {"--version"}, root.path(), {"HOME=" + home, "XDG_DATA_HOME=", "VELK_HOME="}).exitCode, 0);
  EXPECT_FALSE(fs::exists(home));
  velktest::Run(installed, {"-nomouse"}, root.path(), {"HOME=" + home, "XDG_DATA_HOME=", "VELK_HOME="});
  EXPECT_TRUE(fs::is_directory(home + "/.local/share/velk"));
  EXPECT_FALSE(fs::exists(bin + "/velk.log"));
  // A copy in a build tree of its own keeps its archives beside itself.
  WriteWhole(root / "bin" / "CMakeCache.txt", "");
  EXPECT_EQ(HomeOf(installed, {"HOME=" + home, "VELK_HOME="}), bin);
}

TEST(Progress, TheLineFitsItsWidthAndShowsNamesSafely) {
  using velk::platform::ProgressFigures;
  using velk::platform::ProgressText;
  ProgressFigures f;
  f.filesDone = 1;
  f.filesTotal = 4;
  f.bytesDone = 2'000'000;
  f.bytesTotal = 8'000'000;
  f.seconds = 2;
  f.name = "sunset.jpg";
  EXPECT_EQ(ProgressText(f, 79), "1/4 sunset.jpg  1.0 MB/s  0:06 left");
  EXPECT_EQ(ProgressText(f, 30), "1/4 suns~  1.0 MB/s  0:06 left");
  EXPECT_EQ(ProgressText(f, 10), "1/4 sunset");
  f.seconds = 0.1;  // too early for a rate
  EXPECT_EQ(ProgressText(f, 79), "1/4 sunset.jpg");
  f.seconds = 4000;
  f.name = "\x1b[2J\n.gif";
  EXPECT_EQ(ProgressText(f, 79), "1/4 ←[2J .gif  500 B/s  3:20:00 left");
}

// Runs velk with standard error on a terminal (a pseudo-terminal) and standard output into a file;
// returns what reached the terminal.
std::string OnATerminal(const std::vector<std::string>& args, const fs::path& dir) {
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    int out = open(".out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int in = open("/dev/null", O_RDONLY);
    dup2(out, STDOUT_FILENO);
    dup2(in, STDIN_FILENO);
    std::vector<char*> argv{const_cast<char*>(VELK_BINARY)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(VELK_BINARY, argv.data());
    _exit(127);
  }
  std::string seen;
  char buffer[4096];
  for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) seen.append(buffer, static_cast<size_t>(n));
  close(master);
  waitpid(pid, nullptr, 0);
  return seen;
}

TEST(Progress, OnlyOnATerminalAndNotWithQ) {
  TempDir dir;
  WriteWhole(dir / "a.gif", std::string(100000, 'a'));
  WriteWhole(dir / "b.gif", std::string(50000, 'b'));
  ASSERT_EQ(velktest::Run(VELK_BINARY, {"-a", "p.vlk", "a.gif", "b.gif"}, dir.path()).exitCode, 0);
  fs::create_directory(dir / "out");

  std::string seen = OnATerminal({"-x", "../p.vlk"}, dir / "out");
  EXPECT_NE(seen.find("\r0/2 a.gif\033[K"), std::string::npos) << seen;
  EXPECT_NE(seen.find("\r1/2 b.gif"), std::string::npos) << seen;
  EXPECT_EQ(seen.substr(seen.size() - 4), "\r\033[K");  // cleared at the end
  // The listing on standard output is as without a terminal.
  EXPECT_EQ(ReadWhole(dir / "out" / ".out"), "Extracting a.gif from ../p.vlk...\nExtracting b.gif from ../p.vlk...\n");

  EXPECT_EQ(OnATerminal({"-x", "-q", "../p.vlk"}, dir / "out"), "");
  EXPECT_EQ(OnATerminal({"-q", "-x", "../p.vlk"}, dir / "out"), "");
  RunResult piped = velktest::Run(VELK_BINARY, {"-x", "../p.vlk"}, dir / "out");
  EXPECT_EQ(piped.exitCode, 0);
  EXPECT_EQ(piped.err, "");
}

// -c keeps its own lines on standard output, word for word, with the progress line on the terminal.
TEST(Progress, ConversionLinesAreUnchanged) {
  TempDir dir;
  for (const char* name : {"a.bmp", "b.bmp"}) fs::copy_file(std::string(VELK_TESTDATA) + "/bmpsuite/g/pal8.bmp", dir / name);
  std::string seen = OnATerminal({"-c", "*.bmp", "gif"}, dir.path());
  const std::string onTerminal = ReadWhole(dir / ".out");
  EXPECT_NE(seen.find("\r1/2 b.bmp"), std::string::npos) << seen;
  EXPECT_EQ(seen.substr(seen.size() - 4), "\r\033[K");
  fs::remove(dir / "a.gif");
  fs::remove(dir / "b.gif");
  RunResult piped = velktest::Run(VELK_BINARY, {"-c", "*.bmp", "gif"}, dir.path());
  EXPECT_EQ(piped.err, "");
  EXPECT_EQ(onTerminal, piped.out);
  EXPECT_NE(piped.out.find("Loading b.bmp"), std::string::npos) << piped.out;
}

}  // namespace
