#include "platform/core/files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/core/log.h"

namespace volley {

#ifndef VOLLEY_CONTENT_DIR
#define VOLLEY_CONTENT_DIR "content"
#endif

namespace fs = std::filesystem;

namespace {
std::string& DataPath() {
  static std::string path;
  return path;
}
std::string& ContentDir() {
  static std::string path = VOLLEY_CONTENT_DIR;
  return path;
}
}  // namespace

const std::string& Files::PersistentDataPath() {
  std::string& p = DataPath();
  if (p.empty()) {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (xdg && *xdg)
      p = Combine(xdg, "volley");
    else if (home && *home)
      p = Combine(Combine(home, ".local/share"), "volley");
    else {
      p = "volley-data";
      std::error_code ec;
      fs::path where = fs::absolute(p, ec);
      Log::Warning("neither XDG_DATA_HOME nor HOME is set: settings and data are kept in " + (ec ? p : where.string()));
    }
  }
  return p;
}

void Files::SetPersistentDataPath(const std::string& path) { DataPath() = path; }
const std::string& Files::ContentPath() { return ContentDir(); }
void Files::SetContentPath(const std::string& path) { ContentDir() = path; }
std::string Files::InContent(const std::string& relative) { return Combine(ContentDir(), relative); }

std::string Files::Combine(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  if (b[0] == '/') return b;
  return a.back() == '/' ? a + b : a + "/" + b;
}

std::string Files::DirectoryName(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return "";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool Files::DirectoryExists(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

bool Files::CreateDirectories(const std::string& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) return true;
  std::error_code made;
  fs::create_directories(path, made);
  if (fs::is_directory(path, ec)) return true;
  // The cause is the making's, not the look afterwards: a read-only
  // mount is not "No such file or directory".
  errno = made ? made.value() : ENOTDIR;
  return false;
}

bool Files::FileExists(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

namespace {
// Text and bytes alike, each straight into its own buffer: a sound file
// read as text and copied cost twice its size in page faults at start-up.
template <class Buffer>
bool ReadWhole(const std::string& path, Buffer& out, std::string* error, size_t maxBytes, bool pipes = false) {
  auto fail = [&](int err, const std::string& why) {
    if (error) *error = why;
    errno = err;
    return false;
  };
  // One read of the size the file says it has: start-up reads some ninety
  // files, and a stream copied through a string stream took twice as long.
  // Non-blocking, so a pipe put in a file's place cannot hang the game. A
  // pipe asked for waits for its writer, as any reader does: opened without
  // waiting, it would read as empty until the writer came.
  struct stat st {};
  const bool pipe = pipes && ::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
  int fd;
  do fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (pipe ? 0 : O_NONBLOCK));
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    int err = errno;
    return fail(err, std::string("cannot be opened: ") + std::strerror(err));
  }
  if (::fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || (pipes && S_ISFIFO(st.st_mode)))) {
    ::close(fd);
    return fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL,
                pipes ? "is not a regular file or a pipe" : "is not a regular file");
  }
  if (S_ISFIFO(st.st_mode)) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  auto tooLarge = [&](unsigned long long size) {
    ::close(fd);
    return fail(EFBIG,
                "is " + std::to_string(size) + " bytes, more than the " + std::to_string(maxBytes) + " it may have");
  };
  if (static_cast<unsigned long long>(st.st_size) > maxBytes)
    return tooLarge(static_cast<unsigned long long>(st.st_size));
  Buffer text;
  // One byte more than the size, so the read that finds the end needs no
  // larger buffer (and no copy) for a file that did not grow.
  text.resize(st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : 0);
  size_t got = 0;
  for (;;) {
    // A file that grew since fstat (or reports no size, as /proc does) is read to its end.
    if (got == text.size()) {
      if (got > maxBytes) return tooLarge(got);
      text.resize(text.size() + 4096);
    }
    ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      return fail(err, std::string("cannot be read: ") + std::strerror(err));
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  if (got > maxBytes)
    return fail(EFBIG,
                "is " + std::to_string(got) + " bytes, more than the " + std::to_string(maxBytes) + " it may have");
  text.resize(got);
  out = std::move(text);
  return true;
}
}  // namespace

bool Files::ReadText(const std::string& path, std::string& out, std::string* error, size_t maxBytes) {
  return ReadWhole(path, out, error, maxBytes);
}

bool Files::ReadTextOrPipe(const std::string& path, std::string& out, std::string* error, size_t maxBytes) {
  return ReadWhole(path, out, error, maxBytes, true);
}

bool Files::ReadBytes(const std::string& path, std::vector<unsigned char>& out, std::string* error, size_t maxBytes) {
  return ReadWhole(path, out, error, maxBytes);
}

// A process killed while it wrote left "<file>.tmp.<pid>.<n>" behind.
static void RemoveTemporariesOfGoneProcesses(const std::string& path) {
  namespace fs = std::filesystem;
  const fs::path target(path);
  const std::string prefix = target.filename().string() + ".tmp.";
  std::error_code ec;
  fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.rfind(prefix, 0) != 0) continue;
    char* rest = nullptr;
    long pid = std::strtol(name.c_str() + prefix.size(), &rest, 10);
    if (pid <= 0 || rest == name.c_str() + prefix.size() || *rest != '.') continue;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) ::unlink(it->path().c_str());
  }
}

static bool WriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

namespace {
// Through symbolic links to the file they name, so a link stays a link.
// Only a regular file is replaced: renaming over a pipe or a device
// would turn it into a plain file.
bool ReplaceTarget(const std::string& path, std::string& target, std::string* error) {
  auto fail = [&](const std::string& what) {
    if (error) *error = what + " '" + path + "': " + std::strerror(errno);
    return false;
  };
  target = path;
  for (int hops = 0;; hops++) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0) {
      if (errno == ENOENT) return true;
      return fail("cannot look at");
    }
    if (S_ISLNK(st.st_mode)) {
      errno = ELOOP;
      if (hops >= 40) return fail("cannot follow");
      std::error_code ec;
      fs::path link = fs::read_symlink(target, ec);
      if (ec) return fail("cannot follow");
      target = link.is_absolute() ? link.string() : Files::Combine(Files::DirectoryName(target), link.string());
      continue;
    }
    if (!S_ISREG(st.st_mode)) {
      if (error) *error = "will not replace '" + path + "': it is not a regular file";
      return false;
    }
    return true;
  }
}
}  // namespace

bool Files::CanReplace(const std::string& path, std::string* error) {
  std::string target;
  if (!ReplaceTarget(path, target, error)) return false;
  // The temporary is made in the target's folder.
  std::string dir = DirectoryName(target);
  if (dir.empty()) dir = ".";
  // A folder that is a file was already found out looking at the target.
  if (::access(dir.c_str(), W_OK | X_OK) == 0) return true;
  if (error) *error = "cannot write in the folder of '" + path + "': " + std::strerror(errno);
  return false;
}

bool Files::WriteBytes(const std::string& path, const void* data, size_t size, bool atomic, std::string* error) {
  // The cause is taken before the clean-up calls that may change errno.
  auto fail = [&](const std::string& what, int err) {
    if (error) *error = what + " '" + path + "': " + std::strerror(err);
    return false;
  };
  if (!atomic) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return fail("cannot open", errno);
    bool ok = WriteAll(fd, data, size);
    int err = errno;
    if (::close(fd) != 0 && ok) {
      ok = false;
      err = errno;
    }
    return ok ? true : fail("cannot write", err);
  }
  std::string target;
  if (!ReplaceTarget(path, target, error)) return false;
  // A temporary of this write's own: two processes saving the same file at
  // once must not write into each other's half-written copy.
  static std::atomic<unsigned> serial{0};
  std::string tmp = target + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(serial++);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return fail("cannot open", errno);
  bool written = WriteAll(fd, data, size) && ::fsync(fd) == 0;
  int err = errno;
  if (::close(fd) != 0 && written) {
    written = false;
    err = errno;
  }
  if (!written) {
    ::unlink(tmp.c_str());
    return fail("cannot write", err);
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    err = errno;
    ::unlink(tmp.c_str());
    return fail("cannot replace", err);
  }
  RemoveTemporariesOfGoneProcesses(target);
  // Make the rename itself durable.
  std::string dir = DirectoryName(target);
  int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

bool Files::WriteText(const std::string& path, const std::string& text, bool atomic, std::string* error) {
  return WriteBytes(path, text.data(), text.size(), atomic, error);
}

bool Files::AppendText(const std::string& path, const std::string& text, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
  // A pipe nobody reads refuses a non-blocking open with "No such device".
  if (fd < 0) return fail(errno == ENXIO ? "is not a regular file" : std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail("is not a regular file");
  }
  bool wrote = WriteAll(fd, text.data(), text.size());
  int err = errno;
  if (::close(fd) != 0 && wrote) {
    wrote = false;
    err = errno;
  }
  return wrote ? true : fail(std::strerror(err));
}

bool Files::Delete(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool Files::Rename(const std::string& from, const std::string& to) { return ::rename(from.c_str(), to.c_str()) == 0; }

void Files::OpenMissingStandardStreams() {
  for (int fd = 0; fd <= 2; fd++) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is the one just found closed.
    int got = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (got >= 0 && got != fd) ::close(got);
  }
}

}  // namespace volley
