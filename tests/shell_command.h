// Running shell commands from the tests: a command's standard output, and a word quoted for the
// shell.
#pragma once

#include <cstdio>
#include <string>

namespace velk::testing_support {

// Runs a shell command, returning its standard output.
inline std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

// `s` in single quotes, any single quote in it kept.
inline std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

}  // namespace velk::testing_support
