#include "base/posix_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace melodrift {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

int UniqueFd::Close() {
  if (fd_ < 0) return 0;
  // Linux releases the descriptor even when close reports an error, so it is never retried.
  const int result = ::close(std::exchange(fd_, -1));
  return result == 0 ? 0 : errno;
}

namespace {

enum class Kinds { kAnyButFolder, kRegularOnly };

// Opens, then refuses a folder with EISDIR and, for kRegularOnly, anything else that is no
// regular file with EACCES.
UniqueFd OpenAndCheck(const std::string& path, int flags, int& error, int mode, Kinds kinds) {
  error = 0;
  UniqueFd fd(::open(path.c_str(), flags | O_CLOEXEC, mode));
  struct stat st;
  if (!fd || ::fstat(fd.get(), &st) != 0) {
    error = errno;
    return UniqueFd();
  }
  if (S_ISDIR(st.st_mode)) {
    error = EISDIR;
    return UniqueFd();
  }
  if (kinds == Kinds::kRegularOnly && !S_ISREG(st.st_mode)) {
    error = EACCES;
    return UniqueFd();
  }
  return fd;
}

// Writes all n bytes through `write_some(data, count, done)`, which returns what one call
// wrote or -1 with errno: 0 or errno (ENOSPC when nothing more fits).
template <typename WriteSome>
int WriteWhole(const void* data, size_t n, WriteSome write_some) {
  size_t done = 0;
  while (done < n) {
    const ssize_t r = write_some(static_cast<const char*>(data) + done, n - done, done);
    if (r < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (r == 0) return ENOSPC;
    done += static_cast<size_t>(r);
  }
  return 0;
}

}  // namespace

UniqueFd OpenFile(const std::string& path, int flags, int& error, int mode) {
  return OpenAndCheck(path, flags, error, mode, Kinds::kAnyButFolder);
}

UniqueFd OpenRegularFile(const std::string& path, int flags, int& error, int mode) {
  // O_NONBLOCK keeps a FIFO from blocking the open; on a regular file it changes nothing.
  return OpenAndCheck(path, flags | O_NONBLOCK, error, mode, Kinds::kRegularOnly);
}

bool SameFile(int fd, const std::string& path) {
  struct stat open_file, named;
  return ::fstat(fd, &open_file) == 0 && ::stat(path.c_str(), &named) == 0 &&
         open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

int64_t FileBytes(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return -errno;
  return st.st_size;
}

int64_t ReadAt(int fd, int64_t offset, void* buffer, size_t n) {
  size_t done = 0;
  while (done < n) {
    const ssize_t r = ::pread(fd, static_cast<char*>(buffer) + done, n - done,
                              static_cast<off_t>(offset + static_cast<int64_t>(done)));
    if (r < 0) {
      if (errno == EINTR) continue;
      return -errno;
    }
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  return static_cast<int64_t>(done);
}

int WriteAll(int fd, const void* data, size_t n) {
  return WriteWhole(
      data, n, [fd](const char* from, size_t count, size_t) { return ::write(fd, from, count); });
}

int WriteAllAt(int fd, int64_t offset, const void* data, size_t n) {
  return WriteWhole(data, n, [fd, offset](const char* from, size_t count, size_t done) {
    return ::pwrite(fd, from, count, static_cast<off_t>(offset + static_cast<int64_t>(done)));
  });
}

}  // namespace melodrift
