/* Loaded into velk by the tests (LD_PRELOAD) to make one fsync fail as a full or broken disk
   would: the call numbered VELK_TEST_FAILING_SYNC (from 1, counted over the whole process)
   returns EIO without syncing; every other call syncs. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>

static int calls;

int fsync(int fd) {
  static int (*real)(int);
  if (!real) real = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
  const char* failing = getenv("VELK_TEST_FAILING_SYNC");
  if (failing && __atomic_add_fetch(&calls, 1, __ATOMIC_SEQ_CST) == atoi(failing)) {
    errno = EIO;
    return -1;
  }
  return real(fd);
}
