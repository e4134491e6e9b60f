/* Loaded into velk by the tests (LD_PRELOAD) to make syncs fail as a full or broken disk would:
   the calls of fsync and syncfs numbered in VELK_TEST_FAILING_SYNC (from 1, counted over the whole
   process, both kinds together; one number or several, "3" or "1,2") return EIO without syncing;
   every other call syncs. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

static int calls;

static int Failing(void) {
  const char* failing = getenv("VELK_TEST_FAILING_SYNC");
  if (!failing) return 0;
  const int call = __atomic_add_fetch(&calls, 1, __ATOMIC_SEQ_CST);
  for (const char* p = failing; *p;) {
    char* end;
    long n = strtol(p, &end, 10);
    if (end == p) return 0;
    if (n == call) return 1;
    p = *end == ',' ? end + 1 : end;
  }
  return 0;
}

int fsync(int fd) {
  static int (*real)(int);
  if (!real) real = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
  if (Failing()) {
    errno = EIO;
    return -1;
  }
  return real(fd);
}

int syncfs(int fd) {
  static int (*real)(int);
  if (!real) real = (int (*)(int))dlsym(RTLD_NEXT, "syncfs");
  if (Failing()) {
    errno = EIO;
    return -1;
  }
  return real(fd);
}
