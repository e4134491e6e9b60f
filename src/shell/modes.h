// The modes of a run, each chosen once by the first argument. `args` are the lower-cased arguments
// after the program path; each mode returns the exit code.
#pragma once

#include <string>
#include <vector>

namespace velk {

using Arguments = std::vector<std::string>;

int RunInteractive();                      // no argument, or "-nomouse"
int RunListing(const Arguments& args);     // "-la ARCHIVE"
int RunConversion(const Arguments& args);  // "-c PATTERN TYPE [QUALITY]"
int RunSlideShow(const Arguments& args);   // "-s PATTERN..."
int RunViewing(const Arguments& args);     // "PATTERN"
int RunArchiveTool(const Arguments& args); // "-a", "-x", "-d"
int RunPrint(const Arguments& args);       // "-p FILE [options]"
int RunTest(const Arguments& args);        // "-t ARCHIVE..."

}  // namespace velk
