/*
 * Sends printed bytes to the file, device or shell command that an environment variable names for
 * the port. One stream serves the whole process: the first write opens its target, bytes gather in
 * a buffer, and a flush, a full buffer or a close passes them on. A failure sticks until Close
 * clears it, after which the next write opens the port afresh. Status queries answer from the open
 * stream when it is on that port, and otherwise probe the target without writing to it.
 */
#include "platform/printer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace velk::platform {
namespace {

constexpr size_t kBufferSize = 8192;

// Where a port leads, as its environment variable says.
struct PortTarget {
  // Stays false for a variable that is missing or empty, or that holds only blanks after the '|'.
  bool set = false;
  bool command = false;
  std::string where;  // the path, or the command line without its '|'
};

// `port` indexes the table unchecked, so it must be 0 to 2; PortIndex brings any number into that
// range.
PortTarget TargetOf(int port) {
  const char* names[] = {"VELK_LPT1", "VELK_LPT2", "VELK_LPT3"};
  const char* value = std::getenv(names[port]);
  PortTarget t;
  if (!value || !*value) return t;
  if (value[0] == '|') {
    t.command = true;
    t.where = value + 1;
    t.set = t.where.find_first_not_of(" \t") != std::string::npos;
  } else {
    t.where = value;
    t.set = true;
  }
  return t;
}

int PortIndex(int port) { return port == 0 ? 0 : (port == 1 ? 1 : 2); }

// The result is also the key in filesOpened, so a relative name still means the same file when
// spelled in full: page.prn in /tmp becomes /tmp/page.prn. If the directory cannot be read, the
// path stays relative.
std::string AbsolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) return path;
  return std::string(cwd) + "/" + path;
}

std::string ParentOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The standard printer stream.
struct Stream {
  int port = 0;              // 0 LPT1, 1 LPT2, 2 LPT3
  bool append = false;       // the fopen mode asked for appending
  int fd = -1;               // open descriptor, -1 until the first byte
  pid_t child = -1;          // the command of a pipe port
  bool failed = false;       // a byte was refused since the stream was opened
  std::vector<uint8_t> buffer;
  bool quiet = false;
  bool pipeSignalSaved = false;
  struct sigaction savedPipeSignal {};
  std::set<std::string> filesOpened;  // files emptied once in this run; later openings add

  // The stream is a static object, so a normal exit still writes out the buffer and waits for a
  // running command.
  ~Stream() { Close(); }

  bool Open() {
    if (fd >= 0) return true;
    // Without this, every byte sent to a port that cannot be opened would try the opening again.
    if (failed) return false;
    PortTarget t = TargetOf(port);
    if (!t.set) return Fail();
    return t.command ? StartCommand(t.where) : OpenFile(t.where);
  }

  bool OpenFile(const std::string& path) {
    std::string absolute = AbsolutePath(path);
    int flags = O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC;
    bool again = filesOpened.count(absolute) != 0;
    struct stat st;
    // A path that stat cannot find counts as a regular file about to be created. Devices and pipes
    // get neither the append nor the truncate flag.
    bool regular = stat(absolute.c_str(), &st) != 0 || S_ISREG(st.st_mode);
    if (regular) flags |= (append || again) ? O_APPEND : O_TRUNC;
    fd = open(absolute.c_str(), flags, 0666);
    if (fd < 0) return Fail();
    // Recorded only after a successful open, so a failed attempt does not turn the next opening
    // into an append.
    filesOpened.insert(absolute);
    return true;
  }

  bool StartCommand(const std::string& command) {
    int fds[2];
    // Close-on-exec matters for the write end: if the command inherited a copy, it would never see
    // the end of its input.
    if (pipe2(fds, O_CLOEXEC) != 0) return Fail();
    // A command that ends early must not end this program: its pipe then refuses bytes instead.
    if (!pipeSignalSaved) {
      struct sigaction ignore {};
      ignore.sa_handler = SIG_IGN;
      sigemptyset(&ignore.sa_mask);
      if (sigaction(SIGPIPE, &ignore, &savedPipeSignal) == 0) pipeSignalSaved = true;
    }
    pid_t pid = fork();
    if (pid < 0) {
      close(fds[0]);
      close(fds[1]);
      return Fail();
    }
    if (pid == 0) {
      // An ignored signal stays ignored across exec, so the command gets the default back first.
      signal(SIGPIPE, SIG_DFL);
      dup2(fds[0], STDIN_FILENO);
      if (quiet) {
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
          dup2(null, STDOUT_FILENO);
          dup2(null, STDERR_FILENO);
        }
      }
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      // Reached only when the shell could not be started. _exit skips the parent's exit handlers
      // and stdio buffers, which the child holds copies of; Close reads 127 as a failure.
      _exit(127);
    }
    // While this process held the read end, writing to a command that has ended would not fail.
    close(fds[0]);
    fd = fds[1];
    child = pid;
    return true;
  }

  bool Fail() {
    failed = true;
    return false;
  }

  bool WriteOut(const uint8_t* data, size_t size) {
    while (size > 0) {
      ssize_t n = write(fd, data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return Fail();
      data += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }

  bool Write(const void* data, size_t size) {
    if (!Open()) return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Older bytes go out first to keep the order. With 8000 buffered, 300 more would make 8300, so
    // the 8000 are flushed and the 300 buffered; a block of 8192 or more is then written directly.
    if (buffer.size() + size > kBufferSize) {
      if (!Flush()) return false;
      if (size >= kBufferSize) return WriteOut(bytes, size);
    }
    buffer.insert(buffer.end(), bytes, bytes + size);
    return true;
  }

  bool Flush() {
    if (failed) return false;
    // Nothing has been opened, so nothing can be waiting, and a flush alone creates no file.
    if (fd < 0) return true;
    bool ok = WriteOut(buffer.data(), buffer.size());
    buffer.clear();
    return ok;
  }

  // Closes the descriptor; for a command, waits for it. False when anything was refused.
  bool Close() {
    bool ok = Flush();
    buffer.clear();
    if (fd >= 0) {
      // Has to come before waitpid: the command may read until its input ends, and both sides
      // would then wait forever.
      close(fd);
      fd = -1;
    }
    if (child > 0) {
      int status = 0;
      while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
      // A command killed by a signal counts as failed, like one with a nonzero exit code.
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ok = false;
      child = -1;
    }
    // Restored only after the last flush and the close, since those writes could still raise the
    // signal.
    if (pipeSignalSaved) {
      sigaction(SIGPIPE, &savedPipeSignal, nullptr);
      pipeSignalSaved = false;
    }
    bool wasFailed = failed;
    failed = false;
    return ok && !wasFailed;
  }
};

Stream& TheStream() {
  static Stream stream;
  return stream;
}

}  // namespace

const char* PrinterDeviceName(int port) {
  static const char* names[] = {"LPT1", "LPT2", "LPT3"};
  return names[PortIndex(port)];
}

uint8_t PrinterStatus(int port) {
  int index = PortIndex(port);
  Stream& s = TheStream();
  if (s.port == index && s.fd >= 0) return s.failed ? kPrinterIoError : kPrinterReady;
  PortTarget t = TargetOf(index);
  if (!t.set) return kPrinterTimeOut;
  // Only the shell is checked; a command that does not exist shows up as a failure when the stream
  // is closed.
  if (t.command) return access("/bin/sh", X_OK) == 0 ? kPrinterReady : kPrinterTimeOut;
  std::string path = AbsolutePath(t.where);
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    // A file that does not exist yet is created at the first byte.
    std::string parent = ParentOf(path);
    return access(parent.c_str(), W_OK | X_OK) == 0 ? kPrinterReady : kPrinterTimeOut;
  }
  if (S_ISDIR(st.st_mode)) return kPrinterTimeOut;
  if (S_ISREG(st.st_mode)) return access(path.c_str(), W_OK) == 0 ? kPrinterReady : kPrinterTimeOut;
  // A device: try it without waiting and without writing.
  int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno == EIO ? kPrinterIoError : kPrinterTimeOut;
  close(fd);
  return kPrinterReady;
}

bool ReopenPrinter(const char* device, const char* mode) {
  if (!device) return false;
  int index = -1;
  if (strcasecmp(device, "LPT1") == 0 || strcasecmp(device, "PRN") == 0) index = 0;
  if (strcasecmp(device, "LPT2") == 0) index = 1;
  if (strcasecmp(device, "LPT3") == 0) index = 2;
  // An unknown name leaves the current stream open and unchanged.
  if (index < 0) return false;
  Stream& s = TheStream();
  s.Close();
  s.port = index;
  s.append = mode && std::strchr(mode, 'a') != nullptr;
  return true;
}

std::string PrinterDevice() { return PrinterDeviceName(TheStream().port); }

bool PrinterWrite(const void* data, size_t size) { return TheStream().Write(data, size); }

bool PrinterPut(uint8_t byte) { return TheStream().Write(&byte, 1); }

bool PrinterFlush() { return TheStream().Flush(); }

bool EndPrinterJob() {
  Stream& s = TheStream();
  // A file or device stays open between jobs, so the next job continues where this one stopped.
  if (s.child > 0) return s.Close();
  bool ok = s.Flush();
  if (s.failed) {
    // The next job starts over on a fresh opening of the port.
    s.Close();
    return false;
  }
  return ok;
}

// Read when a command is started; one already running keeps its output.
void SetPrinterCommandQuiet(bool quiet) { TheStream().quiet = quiet; }

void ClosePrinter() { TheStream().Close(); }

}  // namespace velk::platform
