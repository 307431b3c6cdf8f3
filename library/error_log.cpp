/*
 * Shortens messages to fit the error table's errmsg field and appends each one as a numbered
 * entry, flushing it to disk before the table is unlocked.
 */
#include "library/error_log.h"

#include <algorithm>
#include <string_view>

namespace melodrift {

std::string ShortenedMessage(const std::string& message, size_t room) {
  constexpr std::string_view kCut = "...";
  constexpr size_t kKeptStart = 40;
  if (message.size() <= room) return message;
  if (room <= kCut.size() + kKeptStart) return message.substr(0, room);
  const size_t slash = message.rfind('/');
  // file_name counts from the last '/' to the end, the slash included; e.g. room 254 and a
  // 300-byte message ending "/a.mp3" keep 245 bytes of start, "...", then those 6 bytes.
  const size_t file_name = slash == std::string::npos ? 0 : message.size() - slash;
  // Without a path, the middle goes: half of the room for each end.
  const size_t wanted_end = file_name > 0 ? file_name : (room - kCut.size()) / 2;
  const size_t end = std::min(wanted_end, room - kCut.size() - kKeptStart);
  const size_t start = room - kCut.size() - end;
  return message.substr(0, start) + std::string(kCut) + message.substr(message.size() - end);
}

void WriteErrMsg(TTzDbf& ErrorDBF, const std::string& message) {
  // Taken before the append, so the first entry of an empty table gets errndx 0.
  const int64_t n = ErrorDBF.RecCount();
  ErrorDBF.ALock();
  ErrorDBF.ClearRecord();
  ErrorDBF.SetFieldInt("errndx", n);
  const int field = ErrorDBF.FieldNumber("errmsg", "WriteErrMsg");
  ErrorDBF.SetFieldText(
      "errmsg", ShortenedMessage(message, static_cast<size_t>(ErrorDBF.Field(field).length)));
  ErrorDBF.AppendRec();
  ErrorDBF.FlushDbf();
  ErrorDBF.UnLock();
}

}  // namespace melodrift
