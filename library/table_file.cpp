/*
 * Opens table files through one process-wide opener that can be replaced, falling back to a POSIX
 * implementation that wraps a file descriptor. OpenTableFile uses the installed opener when it is
 * non-empty; otherwise OpenPosixTableFile opens the regular file, creating or truncating it on
 * request, and takes a non-blocking exclusive flock when asked. Failures come back as errno
 * values, which TableErrorCodeFromErrno turns into the table layer's error codes.
 */
#include "library/table_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/posix_file.h"
#include "library/table_error.h"

namespace melodrift {

namespace {

class PosixTableFile final : public TableFile {
 public:
  explicit PosixTableFile(UniqueFd fd) : fd_(std::move(fd)) {}

  int64_t ReadAt(int64_t offset, void* buf, size_t n) override {
    return melodrift::ReadAt(fd_.get(), offset, buf, n);
  }
  int WriteAt(int64_t offset, const void* buf, size_t n) override {
    return WriteAllAt(fd_.get(), offset, buf, n);
  }
  // Like WriteAt, returns 0 on success and an errno value otherwise.
  int Truncate(int64_t size) override { return ::ftruncate(fd_.get(), size) == 0 ? 0 : errno; }
  int64_t Size() override { return FileBytes(fd_.get()); }

 private:
  UniqueFd fd_;
};

// A function-local static, so the opener stays empty until SetTableFileOpener installs one.
TableFileOpener& Opener() {
  static TableFileOpener opener;
  return opener;
}

bool FolderOfPathExists(const std::string& path) {
  auto slash = path.find_last_of('/');
  // A bare file name lies in the current folder, which counts as existing; "/x.dbf" checks "/".
  if (slash == std::string::npos) return true;
  std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  struct stat st;
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

TableFileOpenResult OpenPosixTableFile(const std::string& path, TableFileFlags flags) {
  int mode = flags.read_only ? O_RDONLY : O_RDWR;
  if (flags.create) mode |= O_CREAT | O_TRUNC;
  int err = 0;
  UniqueFd fd = OpenRegularFile(path, mode, err);
  if (!fd) return {nullptr, err};
  // The lock does not wait: a file already locked gives EWOULDBLOCK, which TableErrorCodeFromErrno
  // maps to kSharingViolation.
  if (flags.exclusive && ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return {nullptr, errno};
  return {std::make_unique<PosixTableFile>(std::move(fd)), 0};
}

TableFileOpenResult OpenTableFile(const std::string& path, TableFileFlags flags) {
  if (Opener()) return Opener()(path, flags);
  return OpenPosixTableFile(path, flags);
}

TableFileOpener SetTableFileOpener(TableFileOpener opener) {
  return std::exchange(Opener(), std::move(opener));
}

bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int RemoveFile(const std::string& path) {
  // A file that is already missing counts as removed.
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return 0;
  return errno;
}

int TableErrorCodeFromErrno(int err, const std::string& path, int fallback) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      // A missing name is split by its folder: for "/data/x.dbf" this gives kFileNotFound when
      // /data exists and kPathNotFound when it does not.
      return FolderOfPathExists(path) ? table_error::kFileNotFound : table_error::kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return table_error::kAccessDenied;
    case EWOULDBLOCK:
      return table_error::kSharingViolation;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return table_error::kDiskWrite;
    default:
      return fallback;
  }
}

}  // namespace melodrift
