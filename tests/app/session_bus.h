// A private D-Bus session bus for the life of the object (dbus-daemon --session), and command
// line clients of it run while this thread's event loop turns, so that a service living on
// this thread can answer them.
#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <chrono>

#include "tests/app/process_output.h"

namespace melodrift::testing {

class PrivateSessionBus {
 public:
  // Empty when dbus-daemon, gdbus and dbus-monitor can run; else what is missing.
  static QString MissingPrograms() {
    QString missing;
    for (const char* tool : {"dbus-daemon", "gdbus", "dbus-monitor"}) {
      if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
        missing += QStringLiteral(" ") + QString::fromLatin1(tool);
      }
    }
    return missing;
  }

  PrivateSessionBus() {
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"),
                   QStringLiteral("--print-address=1")});
    if (daemon_.waitForStarted(10000)) address_ = QString::fromLatin1(FirstLineOf(daemon_, 10000));
  }
  ~PrivateSessionBus() {
    daemon_.terminate();
    if (!daemon_.waitForFinished(5000)) daemon_.kill();
    daemon_.waitForFinished(5000);
  }
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

  const QString& address() const { return address_; }

  QProcessEnvironment Environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
    return env;
  }

  struct Result {
    int status = -1;
    QString out;
  };
  // A client on this bus run to its end, the event loop turning meanwhile.
  Result Run(const QString& program, const QStringList& args) const {
    QProcess client;
    client.setProcessEnvironment(Environment());
    client.start(program, args);
    Result result;
    if (!client.waitForStarted(10000)) return result;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (client.state() != QProcess::NotRunning && std::chrono::steady_clock::now() < end) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      client.waitForFinished(10);
    }
    if (client.state() != QProcess::NotRunning) client.kill();
    client.waitForFinished(1000);
    result.status = client.exitStatus() == QProcess::NormalExit ? client.exitCode() : -1;
    result.out = QString::fromUtf8(client.readAllStandardOutput() + client.readAllStandardError());
    return result;
  }

 private:
  QProcess daemon_;
  QString address_;
};

}  // namespace melodrift::testing
