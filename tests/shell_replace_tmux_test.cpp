// The screen asks before a conversion replaces a file, in a real terminal (tmux): N keeps it and
// says so, Y replaces it; a file whose name differs only in case is never touched. Skipped where
// tmux is not installed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "lists_support.h"
#include "process_util.h"
#include "shell_command.h"
#include "tmux_pane.h"

namespace velk {
namespace {

using testing_support::Shell;
using testing_support::ShellQuote;
using testing_support::Tmux;

TEST(ReplaceQuestion, AConversionAsksBeforeItReplacesAFile) {
  if (Shell("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
  testing::TempTree tree;
  tree.Dir("home");
  tree.Dir("pics");
  std::filesystem::copy_file(VELK_TESTDATA "/gif-test-suite/all-blues.gif", tree.Path("pics/Cat.gif"));
  std::ofstream(tree.Path("pics/Cat.jpg")) << "the camera's original";
  std::ofstream(tree.Path("pics/cat.jpg")) << "another cat";
  Tmux tmux("cd " + ShellQuote(tree.Path("pics")) + " && VELK_HOME=" + ShellQuote(tree.Path("home")) +
                " VELK_PREVIEW=0 TERM=xterm-256color " + VELK_BINARY + " -nomouse; echo \"VELK-EXIT $?\"; sleep 30",
            80, 25, "velk-replace");
  ASSERT_TRUE(tmux.WaitFor("F1: Change directory")) << tmux.Capture();
  tmux.Keys("F2");
  ASSERT_TRUE(tmux.WaitFor("GRAPHIC FILES")) << tmux.Capture();
  tmux.Keys("Enter");  // Cat.gif, the first
  ASSERT_TRUE(tmux.WaitFor("Current graphic file: Cat.gif")) << tmux.Capture();

  tmux.Keys("M-3");  // to JPEG: Cat.jpg
  ASSERT_TRUE(tmux.WaitFor("Cat.jpg exists. Replace it? Y/N")) << tmux.Capture();
  tmux.Literal("n");
  ASSERT_TRUE(tmux.WaitFor("Cat.jpg was kept; Cat.gif was not converted.")) << tmux.Capture();
  EXPECT_EQ(velktest::ReadWhole(tree.Path("pics/Cat.jpg")), "the camera's original");

  tmux.Keys("M-3");
  ASSERT_TRUE(tmux.WaitFor("Cat.jpg exists. Replace it? Y/N")) << tmux.Capture();
  tmux.Literal("y");
  ASSERT_TRUE(tmux.WaitFor("Cat.jpg written (")) << tmux.Capture();
  EXPECT_EQ(velktest::ReadWhole(tree.Path("pics/Cat.jpg")).substr(0, 2), "\xFF\xD8");  // a JPEG now
  EXPECT_EQ(velktest::ReadWhole(tree.Path("pics/cat.jpg")), "another cat");

  tmux.Keys("Escape");
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitFor("VELK-EXIT 0")) << tmux.Capture();
}

}  // namespace
}  // namespace velk
