// The error log: failures that concern one file or track are appended to the error table,
// which survives restarts. Main thread only; table failures are fatal table errors.
#pragma once

#include <string>

#include "library/tz_dbf.h"

namespace melodrift {

// Appends an entry: errndx = the number of rows the table held before, errmsg = the message.
// A message longer than the field (254 characters) loses its middle, so that it keeps its
// start and the file name at its end (ShortenedMessage). The header's count is written at once: the
// file's track is stored next and never read again, so an entry lost to a killed process would be
// lost for good.
void WriteErrMsg(TTzDbf& ErrorDBF, const std::string& message);

// `message` in at most `room` bytes: unchanged when it fits; else its start, "...", and its end
// from the last '/' on (the file name), as much of it as leaves the start 40 bytes.
std::string ShortenedMessage(const std::string& message, size_t room);

}  // namespace melodrift
