/*
 * File operations on paths passed through mapPath, built on POSIX calls and std::filesystem, each
 * reporting failure through setLastError with errno translated by setErrorFromErrno. Reads size
 * their buffer from fstat and read on to end of file, and writes loop over short writes and EINTR.
 * writeFileAtomic writes a sibling temporary file, syncs it and renames it over the target, so the
 * target holds either the old or the new contents.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <system_error>

#include "platform/os/errors.h"
#include "platform/os/files.h"
#include "platform/os/paths.h"

namespace fs = std::filesystem;

namespace q7310::os {

namespace {

// EISDIR counts as access denied, and any errno not listed becomes a general failure.
void setErrorFromErrno(int err) {
  switch (err) {
    case ENOENT: setLastError(kErrorFileNotFound); break;
    case ENOTDIR: setLastError(kErrorPathNotFound); break;
    case EACCES:
    case EPERM:
    case EISDIR: setLastError(kErrorAccessDenied); break;
    case EEXIST: setLastError(kErrorFileExists); break;
    case ENOMEM: setLastError(kErrorNotEnoughMemory); break;
    default: setLastError(kErrorGenFailure); break;
  }
}

// Resumes after short writes and retries calls interrupted by a signal; on any other error it
// returns false with errno left by the failing write for the caller to translate.
bool writeAll(int fd, const void* data, size_t size) {
  auto* p = static_cast<const uint8_t*>(data);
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

}  // namespace

bool appendToFile(std::string_view path, std::string_view bytes) {
  fs::path p = mapPath(path);
  int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) {
    setErrorFromErrno(errno);
    return false;
  }
  bool ok = writeAll(fd, bytes.data(), bytes.size());
  if (!ok) setErrorFromErrno(errno);
  ::close(fd);
  return ok;
}

std::optional<std::vector<uint8_t>> readFile(std::string_view path) {
  fs::path p = mapPath(path);
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    setErrorFromErrno(errno);
    return std::nullopt;
  }
  // Read straight into a buffer of the file's size (spool files are pages of
  // pixels): no growing, no copy. A file that grows meanwhile is read on.
  struct stat info {};
  // A failed fstat or a zero size, as some special files report, leaves expected at 0, so reading
  // starts with a one-byte buffer and grows.
  size_t expected = ::fstat(fd, &info) == 0 && info.st_size > 0 ? static_cast<size_t>(info.st_size) : 0;
  // The byte past the expected size lets the end-of-file read happen without a resize: for a
  // 100-byte file the buffer is 101, the first read fills 100 and the second returns 0.
  std::vector<uint8_t> out(expected + 1);
  size_t filled = 0;
  for (;;) {
    // Grows by half the buffer or 64 KiB, whichever is larger, so a full one-byte buffer becomes
    // 65537 bytes.
    if (filled == out.size()) out.resize(out.size() + std::max<size_t>(out.size() / 2, 65536));
    ssize_t n = ::read(fd, out.data() + filled, out.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      setErrorFromErrno(errno);
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    filled += static_cast<size_t>(n);
  }
  ::close(fd);
  out.resize(filled);
  return out;
}

std::optional<std::string> readTextFile(std::string_view path) {
  auto bytes = readFile(path);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

bool writeFileAtomic(std::string_view path, std::span<const uint8_t> bytes) {
  fs::path p = mapPath(path);
  fs::path tmp = p;
  // The process id keeps two processes writing the same target apart, e.g. out.bin becomes
  // out.bin.tmp1234.
  tmp += ".tmp" + std::to_string(::getpid());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    setErrorFromErrno(errno);
    return false;
  }
  bool ok = writeAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
  // errno is saved before close can change it, so the error reported is that of the write or
  // fsync.
  int err = errno;
  ::close(fd);
  if (ok && ::rename(tmp.c_str(), p.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  // On any failure the temporary file is removed and the target is left as it was.
  if (!ok) {
    ::unlink(tmp.c_str());
    setErrorFromErrno(err);
  }
  return ok;
}

bool writeFileAtomic(std::string_view path, std::string_view text) {
  return writeFileAtomic(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

bool deleteFile(std::string_view path) {
  fs::path p = mapPath(path);
  if (::unlink(p.c_str()) != 0) {
    setErrorFromErrno(errno);
    return false;
  }
  return true;
}

bool copyFile(std::string_view from, std::string_view to, bool overwrite) {
  std::error_code ec;
  auto options = overwrite ? fs::copy_options::overwrite_existing : fs::copy_options::none;
  if (!fs::copy_file(mapPath(from), mapPath(to), options, ec)) {
    // A false result with no error code is reported as file exists.
    setErrorFromErrno(ec ? ec.value() : EEXIST);
    return false;
  }
  return true;
}

bool fileExists(std::string_view path) {
  std::error_code ec;
  return fs::is_regular_file(mapPath(path), ec);
}

bool folderExists(std::string_view path) {
  std::error_code ec;
  return fs::is_directory(mapPath(path), ec);
}

bool createFolder(std::string_view path) {
  std::error_code ec;
  fs::path p = mapPath(path);
  fs::create_directories(p, ec);
  // Success is judged by the folder existing afterwards, so one that already exists counts as
  // created; if it is not a folder and no error code was set, path not found is reported.
  if (fs::is_directory(p)) return true;
  setErrorFromErrno(ec ? ec.value() : ENOTDIR);
  return false;
}

bool removeFolder(std::string_view path) {
  std::error_code ec;
  // remove_all on a path that does not exist is not an error, so this returns true.
  fs::remove_all(mapPath(path), ec);
  if (ec) {
    setErrorFromErrno(ec.value());
    return false;
  }
  return true;
}

std::vector<std::string> listFolder(std::string_view path) {
  std::vector<std::string> names;
  std::error_code ec;
  // Iteration stops quietly at the first error, so a missing or unreadable folder gives an empty
  // or partial list with no error set.
  for (fs::directory_iterator it(mapPath(path), ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<uint64_t> fileSize(std::string_view path) {
  std::error_code ec;
  auto size = fs::file_size(mapPath(path), ec);
  if (ec) {
    setErrorFromErrno(ec.value());
    return std::nullopt;
  }
  return size;
}

}  // namespace q7310::os
