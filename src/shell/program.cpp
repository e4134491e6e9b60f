#include "shell/program.h"

#include <cstdio>
#include <cstdlib>

#include "state/globals.h"

namespace velk {

int VelkMain(int argc, char** argv) {
  (void)argc;
  (void)argv;
  CompressBuffer = static_cast<uint8_t*>(std::malloc(uiBuffSize[2]));
  if (!CompressBuffer) return 1;
  std::free(CompressBuffer);
  return 0;
}

}  // namespace velk
