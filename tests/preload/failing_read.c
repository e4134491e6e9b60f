/* Loaded into velk by the tests (LD_PRELOAD) to make reading one file fail as a broken disk
   would: read and pread of a descriptor whose path ends in VELK_TEST_FAILING_READ return EIO,
   only for reads that reach the offset VELK_TEST_FAILING_READ_FROM when that is set (a bad
   block inside the file). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int Failing(int fd, off_t offset, size_t count) {
  const char* name = getenv("VELK_TEST_FAILING_READ");
  if (!name || !*name) return 0;
  const char* from = getenv("VELK_TEST_FAILING_READ_FROM");
  if (from && offset + (off_t)count <= atoll(from)) return 0;
  char link[64], path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0) return 0;
  path[n] = 0;
  size_t k = strlen(name);
  return (size_t)n >= k && strcmp(path + n - k, name) == 0;
}

ssize_t read(int fd, void* buffer, size_t count) {
  static ssize_t (*real)(int, void*, size_t);
  if (!real) real = (ssize_t (*)(int, void*, size_t))dlsym(RTLD_NEXT, "read");
  if (Failing(fd, lseek(fd, 0, SEEK_CUR), count)) {
    errno = EIO;
    return -1;
  }
  return real(fd, buffer, count);
}

ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
  static ssize_t (*real)(int, void*, size_t, off_t);
  if (!real) real = (ssize_t (*)(int, void*, size_t, off_t))dlsym(RTLD_NEXT, "pread");
  if (Failing(fd, offset, count)) {
    errno = EIO;
    return -1;
  }
  return real(fd, buffer, count, offset);
}

ssize_t pread64(int fd, void* buffer, size_t count, off_t offset) { return pread(fd, buffer, count, offset); }
