/*
 * Draws the import's progress as one line on standard error, rewritten in place with a carriage
 * return and an erase-to-end-of-line escape. Until BeginAnalysis the line shows a bar for
 * SetProgress's 0 to 512 position, then the file count and the three labels. After BeginAnalysis
 * it shows files done of files found, the rate and the time left. A failure or error first clears
 * the line, then prints a line of its own.
 */
#include "app/cli_import_view.h"

#include <algorithm>
#include <cstdio>

#include "base/time_text.h"
#include "library/error_log.h"
#include "library/table_dump.h"

namespace melodrift {

namespace {

constexpr size_t kBarWidth = 24;
constexpr size_t kLineWidth = 79;
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

// "[###---]": `filled` of the bar's cells.
std::string Bar(size_t filled) {
  // filled must not exceed kBarWidth, or the count of '-' characters underflows.
  return "[" + std::string(filled, '#') + std::string(kBarWidth - filled, '-') + "]";
}

}  // namespace

void CliImportView::SetLabel(int label, const std::string& text) {
  if (label >= 1 && label <= 3) labels_[label - 1] = text;
  Draw(false);
}

void CliImportView::SetProgress(int position) {
  position_ = position < 0 ? 0 : position > 512 ? 512 : position;
  Draw(false);
}

void CliImportView::Repaint() {
  Draw(false);
}

void CliImportView::ShowProgressWindow() {
  shown_ = true;
  Draw(true);
}

void CliImportView::HideProgressWindow() {
  ClearLine();
  shown_ = false;
}

void CliImportView::ShowFileCount(const std::string& text) {
  file_count_ = text;
  Draw(false);
}

void CliImportView::ReportFailure(const std::string& status_text, const std::string& log_message) {
  ClearLine();
  err_ << EscapeField(status_text) << '\n';
  WriteErrMsg(error_table_, log_message);
  ++failures_;
  Draw(true);
}

void CliImportView::ShowError(const std::string& text) {
  ClearLine();
  err_ << "melodrift-cli: " << EscapeField(text) << '\n';
}

void CliImportView::BeginAnalysis(size_t files) {
  analysing_ = true;
  files_found_ = files;
  files_done_ = 0;
  last_file_.clear();
  analysis_start_ = std::chrono::steady_clock::now();
  Draw(true);
}

void CliImportView::FileDone(const std::string& path) {
  ++files_done_;
  // With no '/' in the path, rfind gives npos and npos + 1 wraps to 0, which keeps the whole path.
  last_file_ = path.substr(path.rfind('/') + 1);
  if (!terminal_) {
    err_ << files_done_ << '/' << files_found_ << ' ' << EscapeField(path) << '\n';
    return;
  }
  // The last file forces a draw, so the finished count is never lost to the 100 ms throttle.
  Draw(files_done_ == files_found_);
}

std::string CliImportView::AnalysisBarLine(double elapsed_seconds) const {
  std::string line = Bar(files_found_ > 0 ? files_done_ * kBarWidth / files_found_ : kBarWidth) +
                     " " + std::to_string(files_done_) + "/" + std::to_string(files_found_) +
                     " files";
  if (files_done_ > 0 && elapsed_seconds > 0) {
    const double rate = static_cast<double>(files_done_) / elapsed_seconds;
    char text[32];
    std::snprintf(text, sizeof text, "  %.1f/s", rate);
    line += text;
    const double left = static_cast<double>(files_found_ - files_done_) / rate;
    // Example: 30 of 120 files in 10 s is 3.0/s, which leaves 90 / 3 = 30 s.
    line += "  " + MinutesSeconds(static_cast<int64_t>(left + 0.5)) + " left";
  }
  // The file name as the file system holds it (UTF-8 on a usual system), cut whole.
  if (!last_file_.empty()) line += "  " + EscapeField(last_file_);
  size_t cut = std::min(line.size(), kLineWidth);
  // Steps back over UTF-8 continuation bytes (10xxxxxx), so the cut never splits a character.
  while (cut < line.size() && cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
    --cut;
  line.resize(cut);
  return line;
}

std::string CliImportView::BarLine() const {
  if (analysing_) {
    return AnalysisBarLine(std::chrono::duration<double>(std::chrono::steady_clock::now() -
                                                         analysis_start_)
                               .count());
  }
  std::string line = Bar(static_cast<size_t>(position_ * kBarWidth / 512));
  if (!file_count_.empty()) {
    line += ' ';
    line += file_count_;
  }
  for (const std::string& label : labels_) {
    if (label.empty()) continue;
    line += "  ";
    line += label;
  }
  line = EscapeField(line);
  // Cut while the text is still Latin-1, one byte per character. After conversion the line can be
  // longer than kLineWidth bytes, but it never holds a split character.
  if (line.size() > kLineWidth) line.resize(kLineWidth);
  return Latin1ToUtf8(line);
}

void CliImportView::Draw(bool force) {
  if (!terminal_ || !shown_) return;
  const auto now = std::chrono::steady_clock::now();
  // Unforced draws come at most once every 100 ms; the first draw is never held back.
  if (!force && drawn_ && now - last_draw_ < kRedrawInterval) return;
  last_draw_ = now;
  err_ << "\r\x1b[K" << BarLine() << std::flush;
  drawn_ = true;
}

void CliImportView::ClearLine() {
  if (!drawn_) return;
  err_ << "\r\x1b[K" << std::flush;
  drawn_ = false;
}

}  // namespace melodrift
