/*
 * Implements local stream sockets over Unix-domain sockets bound to a filesystem path. Connecting
 * sockets are non-blocking from the start, and every send and receive passes MSG_DONTWAIT, so all
 * blocking goes through waitReady. Under the virtual clock, waitReady polls with zero time-outs
 * inside virtualWait; otherwise it hands the time-out to poll. A listener removes any file at its
 * path before binding and removes it again when destroyed. Accepted and connected sockets share
 * the same send and receive code.
 */
#include "platform/os/local_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/os/clock.h"
#include "platform/os/errors.h"
#include "platform/os/linux/wait.h"

namespace q7310::os {

namespace {

// Fills a zeroed address. Returns false for an empty path or for one whose bytes plus the
// terminator do not fit sun_path, so a path of exactly sizeof sun_path characters is refused.
bool makeAddress(const std::filesystem::path& path, sockaddr_un& address) {
  std::string text = path.string();
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (text.empty() || text.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return true;
}

// True once fd is ready for events, or false after timeoutMs of platform time.
bool waitReady(int fd, short events, uint32_t timeoutMs) {
  auto ready = [&](int ms) {
    pollfd p{fd, events, 0};
    return ::poll(&p, 1, ms) > 0;
  };
  // Under the virtual clock each check is a zero-time poll, so a time-out counts virtual time
  // while readiness caused by other processes is still seen. With the real clock, kInfinite
  // becomes poll's -1.
  if (virtualClockInstalled()) return detail::virtualWait(timeoutMs, [&] { return ready(0); });
  return ready(timeoutMs == kInfinite ? -1 : static_cast<int>(timeoutMs));
}

}  // namespace

std::unique_ptr<LocalSocket> LocalSocket::connect(const std::filesystem::path& path) {
  sockaddr_un address;
  if (!makeAddress(path, address)) {
    setLastError(kErrorInvalidName);
    return nullptr;
  }
  // Non-blocking, so that a listener that does not accept cannot hold the
  // caller: a local connection either completes or is refused at once.
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    setLastError(kErrorGenFailure);
    return nullptr;
  }
  // Every connect failure, whether refused or a full queue, is reported as kErrorFileNotFound.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    setLastError(kErrorFileNotFound);
    return nullptr;
  }
  return std::unique_ptr<LocalSocket>(new LocalSocket(fd));
}

LocalSocket::~LocalSocket() { ::close(fd_); }

bool LocalSocket::send(std::span<const uint8_t> bytes, uint32_t timeoutMs) {
  const uint64_t start = tickCount64();
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a closed peer into an EPIPE failure (kErrorWriteFault) instead of a
    // SIGPIPE.
    ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // The budget covers the whole send: with timeoutMs 1000 and 300 ms already spent, the next
      // wait may last at most 700.
      const uint64_t waited = tickCount64() - start;
      if (waited >= timeoutMs || !waitReady(fd_, POLLOUT, static_cast<uint32_t>(timeoutMs - waited))) {
        setLastError(kErrorTimeout);
        return false;
      }
      continue;
    }
    if (n <= 0) {
      setLastError(kErrorWriteFault);
      return false;
    }
    // A partial send drops only the bytes taken and loops for the rest.
    bytes = bytes.subspan(static_cast<size_t>(n));
  }
  return true;
}

std::optional<size_t> LocalSocket::receive(std::span<uint8_t> out, uint32_t timeoutMs) {
  if (out.empty()) return 0;
  if (!waitReady(fd_, POLLIN, timeoutMs)) return 0;
  for (;;) {
    ssize_t n = ::recv(fd_, out.data(), out.size(), MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    // Readiness can be gone again by the time recv runs, and that reads as a time-out.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    // recv returning 0 means the peer closed the connection.
    if (n <= 0) {
      setLastError(kErrorReadFault);
      return std::nullopt;
    }
    return static_cast<size_t>(n);
  }
}

bool LocalSocket::receiveAll(std::span<uint8_t> out, uint32_t timeoutMs) {
  while (!out.empty()) {
    // Each chunk gets the full timeoutMs, so timeoutMs bounds the gap between chunks, not the
    // total.
    auto n = receive(out, timeoutMs);
    if (!n || *n == 0) return false;
    out = out.subspan(*n);
  }
  return true;
}

std::unique_ptr<LocalListener> LocalListener::listen(const std::filesystem::path& path) {
  sockaddr_un address;
  if (!makeAddress(path, address)) {
    setLastError(kErrorInvalidName);
    return nullptr;
  }
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  // Errors here are ignored. bind fails on an existing file, so a stale one must go first; a bind
  // that still fails reports kErrorAccessDenied.
  std::filesystem::remove(path, ec);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0) {
    if (fd >= 0) ::close(fd);
    setLastError(kErrorAccessDenied);
    return nullptr;
  }
  return std::unique_ptr<LocalListener>(new LocalListener(fd, path));
}

LocalListener::~LocalListener() {
  ::close(fd_);
  std::error_code ec;
  std::filesystem::remove(path_, ec);
}

std::unique_ptr<LocalSocket> LocalListener::accept(uint32_t timeoutMs) {
  if (!waitReady(fd_, POLLIN, timeoutMs)) return nullptr;
  // The accepted socket is not made non-blocking; send and receive still never block in the system
  // call because they pass MSG_DONTWAIT.
  int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return nullptr;
  return std::unique_ptr<LocalSocket>(new LocalSocket(fd));
}

}  // namespace q7310::os
