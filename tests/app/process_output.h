// What a helper process (a server started by a test) says on its first line.
#pragma once

#include <QByteArray>
#include <QProcess>

#include <chrono>

namespace melodrift::testing {

// The process's first line of standard output, trimmed, once it comes within `timeout_ms`
// while the process runs; empty otherwise.
inline QByteArray FirstLineOf(QProcess& process, int timeout_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!process.canReadLine() && std::chrono::steady_clock::now() < end &&
         process.state() == QProcess::Running) {
    process.waitForReadyRead(100);
  }
  return process.readLine().trimmed();
}

}  // namespace melodrift::testing
