/*
 * Builds a playlist from the top rows of the candidate table under a count, time or size limit,
 * then tests, writes or copies it. WalkPlaylist is the one walk all commands share. It goes from
 * record 1 upward, adds each row to a running total, stops before the first row that would pass
 * the limit, and hands each row it takes to an optional callback. TestPlaylist only moves the
 * cursor. WritePlaylist feeds rows to a LineWriter, and CopyPlaylistFiles copies each track
 * through a temporary file that is renamed over the destination. Measuring or writing failures
 * throw PlaylistFileError, while copy failures are collected as texts.
 */
#include "playlist/playlist_export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "base/posix_file.h"
#include "base/rounding.h"
#include "library/dbf_field.h"
#include "library/table_error.h"
#include "library/table_file.h"

namespace melodrift {

namespace {

// One 1 MiB buffer per copy; each chunk read is fully written before the next read.
constexpr size_t kCopyChunk = 1 << 20;
constexpr char kLineEnd[] = "\r\n";

// "<path>: <reason>", the reason in the words of the table layer where it has them.
std::string FileErrorText(int err, const std::string& path) {
  // When the table layer maps the errno to a nonzero code, its description is used; otherwise the
  // C library's strerror text.
  const int code = TableErrorCodeFromErrno(err, path, 0);
  return path + ": " + (code != 0 ? ErrorDescription(code) : std::string(std::strerror(err)));
}

// Size of a track file in kilobytes, rounded halves to even.
int64_t TrackKilobytes(const std::string& path) {
  int err = 0;
  const UniqueFd fd = OpenRegularFile(path, O_RDONLY, err);
  if (!fd) throw PlaylistFileError(FileErrorText(err, path));
  const int64_t bytes = FileBytes(fd.get());
  // FileBytes reports failure as a negated errno, so negating it recovers the error number for the
  // message.
  if (bytes < 0) throw PlaylistFileError(FileErrorText(static_cast<int>(-bytes), path));
  // For example, 1536 bytes is 1.5 and rounds to 2, and 2560 bytes is 2.5 and also rounds to 2.
  return RoundToInt64(static_cast<double>(bytes) / 1024.0);
}

// The file name part of a path: the text after its last '/'.
std::string FileNamePart(const std::string& path) {
  const size_t slash = path.rfind('/');
  // A path without '/' is returned whole. A path ending in '/' gives an empty name, which
  // CopyPlaylistFiles reports as file not found.
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Removes a half-written copy unless it was handed over.
class PartialFile {
 public:
  explicit PartialFile(std::string path) : path_(std::move(path)) {}
  // Every early return in CopyFile after the temporary file exists ends here, so no half-written
  // copy stays behind.
  ~PartialFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  // Not copyable, so only one object can unlink the name.
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;
  void Release() { path_.clear(); }

 private:
  std::string path_;
};

// Copies source to `folder` (ending in '/') + `name` through a file beside the destination,
// which replaces it only when complete. Returns "" or the failure text.
std::string CopyFile(const std::string& source, const std::string& folder,
                     const std::string& name) {
  // `folder` must already end in '/'; CopyPlaylistFiles ensures that.
  const std::string destination = folder + name;
  int err = 0;
  const UniqueFd in = OpenRegularFile(source, O_RDONLY, err);
  if (!in) return FileErrorText(err, source);

  // A new name of its own in the destination folder: nothing there is touched before the rename.
  std::string partial_path = folder + ".melodrift-copy-XXXXXX";
  // mkostemp rewrites the XXXXXX in partial_path in place, which is why the string is mutable. A
  // failure is reported against the destination, since the temporary name means nothing to the
  // user.
  UniqueFd out(::mkostemp(partial_path.data(), O_CLOEXEC));
  if (!out) return FileErrorText(errno, destination);
  PartialFile partial(partial_path);
  ::fchmod(out.get(), 0644);  // mkostemp makes 0600; file systems without modes ignore this

  std::vector<char> buffer(kCopyChunk);
  for (;;) {
    const ssize_t r = ::read(in.get(), buffer.data(), buffer.size());
    if (r < 0) {
      // A read interrupted by a signal is simply retried.
      if (errno == EINTR) continue;
      return FileErrorText(errno, source);
    }
    if (r == 0) break;
    if (const int w = WriteAll(out.get(), buffer.data(), static_cast<size_t>(r)); w != 0) {
      return FileErrorText(w, destination);
    }
  }
  // A write error may only show at close, and a file that did not close cleanly must not replace
  // the destination.
  if (const int c = out.Close(); c != 0) return FileErrorText(c, destination);
  // The temporary file sits in the destination folder, so it is on the same file system and POSIX
  // rename swaps it in atomically.
  if (::rename(partial_path.c_str(), destination.c_str()) != 0) {
    return FileErrorText(errno, destination);
  }
  // The temporary name no longer exists after the rename; Release stops the destructor from
  // unlinking that name.
  partial.Release();
  return {};
}

// Appends lines to a file created anew; every line ends with CR LF.
class LineWriter {
 public:
  explicit LineWriter(const std::string& path) : path_(path) {
    int err = 0;
    // O_TRUNC empties an existing file; a new one gets mode 0666 less the umask. A LineWriter that
    // was constructed always holds an open descriptor.
    fd_ = OpenFile(path, O_WRONLY | O_CREAT | O_TRUNC, err, 0666);
    if (!fd_) throw PlaylistFileError(FileErrorText(err, path));
  }
  void Line(const std::string& text) {
    // Text and CR LF go out in a single WriteAll.
    std::string line = text + kLineEnd;
    if (const int err = WriteAll(fd_.get(), line.data(), line.size()); err != 0) {
      throw PlaylistFileError(FileErrorText(err, path_));
    }
  }
  void Entry(const CandidateRow& row) {
    Line(ExtInfLine(row));
    Line(TrimTrailing(row.Path));
  }
  void Close() {
    if (const int err = fd_.Close(); err != 0) throw PlaylistFileError(FileErrorText(err, path_));
  }

 private:
  std::string path_;
  UniqueFd fd_;
};

// Each CR or LF becomes one blank, so the length stays the same.
std::string WithoutLineBreaks(std::string text) {
  std::replace_if(
      text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return text;
}

}  // namespace

// Records are numbered from 1. Count example: with songs 3, the fourth row makes count 4 > 3, so
// the result is 3. Time example: with seconds 600 and rows of 200, 250 and 180 seconds, the totals
// are 202, 454 and 636, so the result is 2.
int64_t WalkPlaylist(const TCandidateTable& table, const PlaylistLimits& limits,
                     const std::function<void(const CandidateRow&)>& take) {
  int64_t count = 0;
  int64_t total = 0;
  const int64_t rows = table.RecordCount();
  for (int64_t recno = 1; recno <= rows; ++recno) {
    const CandidateRow& row = table.Row(recno);
    bool beyond = false;
    switch (limits.kind) {
      case LimitKind::kCount:
        beyond = ++count > limits.songs;
        break;
      case LimitKind::kTime:
        total += static_cast<int64_t>(row.Seconds) + 2;
        beyond = total > limits.seconds;
        break;
      case LimitKind::kSize:
        // Each file is opened while walking, so a missing track throws only after earlier rows
        // already reached `take`.
        total += TrackKilobytes(TrimTrailing(row.Path));
        beyond = total > limits.kilobytes;
        break;
    }
    // recno - 1 is the number of rows taken, since the current row is not taken.
    if (beyond) return recno - 1;
    if (take) take(row);
  }
  return rows;
}

int64_t TestPlaylist(TCandidateTable& table, const PlaylistLimits& limits) {
  const int64_t taken = WalkPlaylist(table, limits);
  // The RecordCount check leaves an empty table's cursor alone. max(taken, 1) puts the cursor on
  // row 1 when nothing fits.
  if (table.RecordCount() > 0) table.MoveTo(std::max<int64_t>(taken, 1));
  return taken;
}

std::string WithPlaylistExtension(const std::string& path) {
  const std::string name = FileNamePart(path);
  // A leading dot makes a hidden file, not an extension.
  if (name.size() > 1 && name.find('.', 1) != std::string::npos) return path;
  return path + ".m3u";
}

std::string ExtInfLine(const CandidateRow& row) {
  return "#EXTINF:" + std::to_string(row.Seconds) + "," +
         WithoutLineBreaks(TrimTrailing(row.Artist)) + " - " +
         WithoutLineBreaks(TrimTrailing(row.Song));
}

int64_t WritePlaylist(const TCandidateTable& table, const PlaylistLimits& limits,
                      const std::string& path) {
  // The file is created and its header written before the walk, so the header is there even when
  // no row is taken.
  LineWriter file(path);
  file.Line("#EXTM3U");
  const int64_t entries =
      WalkPlaylist(table, limits, [&](const CandidateRow& row) { file.Entry(row); });
  // Reached only when the walk finishes; a throw leaves the lines already written.
  file.Close();
  return entries;
}

void WritePlaylistRows(const std::vector<CandidateRow>& rows, const std::string& path) {
  LineWriter file(path);
  file.Line("#EXTM3U");
  for (const CandidateRow& row : rows) file.Entry(row);
  file.Close();
}

CopyOutcome CopyPlaylistFiles(const TCandidateTable& table, const PlaylistLimits& limits,
                              const std::string& folder) {
  CopyOutcome outcome;
  // "/music" becomes "/music/", and "/music/" stays as it is.
  const std::string prefix = !folder.empty() && folder.back() == '/' ? folder : folder + "/";
  // The returned count is not needed; a failed row is recorded and the walk goes on.
  WalkPlaylist(table, limits, [&](const CandidateRow& row) {
    const std::string source = TrimTrailing(row.Path);
    const std::string name = FileNamePart(source);
    // An empty file name is reported without opening anything.
    const std::string failure = name.empty()
                                    ? source + ": " + ErrorDescription(table_error::kFileNotFound)
                                    : CopyFile(source, prefix, name);
    if (failure.empty()) {
      ++outcome.copied;
    } else {
      outcome.failures.push_back(failure);
    }
  });
  return outcome;
}

}  // namespace melodrift
