// The MPRIS2 service on a private session bus, over a remote of the test's own: what gdbus
// reads of both interfaces, each method reaching the remote, seeking, the refused OpenUri and
// PropertiesChanged when the player's state changes.
#include "app/qt_mpris.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QTest>

#include <vector>

#include "tests/app/session_bus.h"

namespace melodrift {
namespace {

using testing::PrivateSessionBus;

// Records each call the service makes, by name, in `calls`, and hands back `state` and
// `position_us` when the service reads them; the tests set those two fields directly to steer what
// the service reports.
class FakeRemote final : public MediaPlayerRemote {
 public:
  State RemoteState() const override { return state; }
  int64_t RemotePositionUs() const override { return position_us; }
  void RemotePlay() override { calls.push_back("Play"); }
  void RemotePause() override { calls.push_back("Pause"); }
  void RemotePlayPause() override { calls.push_back("PlayPause"); }
  void RemoteStop() override { calls.push_back("Stop"); }
  void RemoteNext() override { calls.push_back("Next"); }
  void RemotePrevious() override { calls.push_back("Previous"); }
  void RemoteSetPosition(int64_t us) override {
    calls.push_back("SetPosition " + std::to_string(us));
    // Storing the new position lets a later Seek start from it: in the seeking test the final +5 s
    // seek starts from the 8 s set just before, not from the starting 4 s.
    position_us = us;
  }
  void RemoteRaise() override { calls.push_back("Raise"); }
  void RemoteQuit() override { calls.push_back("Quit"); }

  // Left at its default, it reads over the bus as Stopped, with empty Metadata and CanPlay false,
  // as the first test expects.
  State state;
  int64_t position_us = 0;
  std::vector<std::string> calls;
};

class MprisServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const QString missing = PrivateSessionBus::MissingPrograms();
    if (!missing.isEmpty()) GTEST_SKIP() << "needs" << missing.toStdString() << " (package dbus, libglib2.0-bin)";
    bus_ = std::make_unique<PrivateSessionBus>();
    ASSERT_FALSE(bus_->address().isEmpty()) << "dbus-daemon did not start";
    // The connection gets its own name so that TearDown can drop exactly this connection with
    // disconnectFromBus.
    connection_ = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(bus_->address(), QStringLiteral("mpris-test")));
    ASSERT_TRUE(connection_->isConnected());
    service_ = std::make_unique<MprisService>(remote_, *connection_);
    QString why;
    // On failure, Register puts its reason in `why`, and the assertion prints it.
    ASSERT_TRUE(service_->Register(&why)) << why.toStdString();
  }
  void TearDown() override {
    // The service, which was built on *connection_, goes first. Then the connection object goes.
    // Last, disconnectFromBus releases the named connection that Qt keeps until it is disconnected
    // by that name.
    service_.reset();
    connection_.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("mpris-test"));
  }

  // gdbus call on the player's object.
  PrivateSessionBus::Result Call(const QString& method, const QStringList& args = {}) {
    QStringList all{QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                    QString::fromLatin1(kMprisServiceName), QStringLiteral("--object-path"),
                    QString::fromLatin1(kMprisObjectPath), QStringLiteral("--method"), method};
    // Anything in `args` follows the method name, and gdbus passes it on as the method's
    // arguments.
    return bus_->Run(QStringLiteral("gdbus"), all + args);
  }
  QString Property(const char* interface, const char* name) {
    // gdbus prints the reply as a GVariant tuple in text, for example "(<'Stopped'>,)". The tests
    // compare against that text.
    return Call(QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                {QString::fromLatin1(interface), QString::fromLatin1(name)})
        .out.trimmed();
  }
  // Lets the calls queued for the next turn of the event loop run.
  void Settle() { QTest::qWait(50); }

  // Declared first, so it is destroyed last and outlives `service_`, which reads it.
  FakeRemote remote_;
  std::unique_ptr<PrivateSessionBus> bus_;
  std::unique_ptr<QDBusConnection> connection_;
  std::unique_ptr<MprisService> service_;
};

TEST_F(MprisServiceTest, BothInterfacesShowThePlayerAndTheTrack) {
  const QString introspection =
      bus_->Run(QStringLiteral("gdbus"),
                {QStringLiteral("introspect"), QStringLiteral("--session"), QStringLiteral("--dest"),
                 QString::fromLatin1(kMprisServiceName), QStringLiteral("--object-path"),
                 QString::fromLatin1(kMprisObjectPath)})
          .out;
  EXPECT_TRUE(introspection.contains("interface org.mpris.MediaPlayer2 {")) << introspection.toStdString();
  EXPECT_TRUE(introspection.contains("interface org.mpris.MediaPlayer2.Player {"));

  EXPECT_EQ(Property("org.mpris.MediaPlayer2", "Identity"), "(<'Melodrift'>,)");
  EXPECT_EQ(Property("org.mpris.MediaPlayer2", "DesktopEntry"), "(<'melodrift'>,)");
  EXPECT_EQ(Property("org.mpris.MediaPlayer2", "HasTrackList"), "(<false>,)");
  EXPECT_EQ(Property("org.mpris.MediaPlayer2.Player", "PlaybackStatus"), "(<'Stopped'>,)");
  EXPECT_EQ(Property("org.mpris.MediaPlayer2.Player", "Metadata"), "(<@a{sv} {}>,)");
  EXPECT_EQ(Property("org.mpris.MediaPlayer2.Player", "CanPlay"), "(<false>,)");

  remote_.state.status = MediaPlayerRemote::Status::kPlaying;
  // The title holds a lone byte 0xE9, while the path holds UTF-8. Both must come out as é in the
  // Metadata checked below. The last field is the length in microseconds (12.5 s).
  remote_.state.track = MediaPlayerRemote::Track{7, "Caf\xE9 Song", "Tidal Drift", "Low Tide",
                                                 "/music/a b/caf\xC3\xA9.mp3", 12'500'000};
  remote_.state.can_play = remote_.state.can_pause = remote_.state.can_seek = true;
  remote_.position_us = 3'000'000;
  EXPECT_EQ(Property("org.mpris.MediaPlayer2.Player", "PlaybackStatus"), "(<'Playing'>,)");
  EXPECT_EQ(Property("org.mpris.MediaPlayer2.Player", "Position"), "(<int64 3000000>,)");
  const QString metadata = Property("org.mpris.MediaPlayer2.Player", "Metadata");
  // Track id 7 becomes the object path /org/melodrift/track/7. The path becomes a file URL in
  // which the space and the UTF-8 bytes are percent-encoded.
  for (const char* part :
       {"'mpris:trackid': <objectpath '/org/melodrift/track/7'>", "'mpris:length': <int64 12500000>",
        "'xesam:title': <'Café Song'>", "'xesam:artist': <['Tidal Drift']>",
        "'xesam:album': <'Low Tide'>", "'xesam:url': <'file:///music/a%20b/caf%C3%A9.mp3'>"}) {
    EXPECT_TRUE(metadata.contains(QString::fromUtf8(part))) << part << " in " << metadata.toStdString();
  }
}

TEST_F(MprisServiceTest, MethodsReachThePlayerAndSeekingStaysInTheTrack) {
  // The track is 10 s long, with the position at 4 s.
  remote_.state.track = MediaPlayerRemote::Track{7, "s", "a", "b", "/m/x.mp3", 10'000'000};
  remote_.state.can_seek = true;
  remote_.position_us = 4'000'000;
  for (const char* method : {"Play", "Pause", "PlayPause", "Stop", "Next", "Previous"}) {
    EXPECT_EQ(Call(QStringLiteral("org.mpris.MediaPlayer2.Player.") + method).status, 0) << method;
  }
  EXPECT_EQ(Call(QStringLiteral("org.mpris.MediaPlayer2.Raise")).status, 0);
  // The service passes calls to the remote through the event loop, so `calls` fills only after
  // this wait. The expected order shows that the calls arrive in the order they were sent.
  Settle();
  EXPECT_EQ(remote_.calls, (std::vector<std::string>{"Play", "Pause", "PlayPause", "Stop", "Next",
                                                      "Previous", "Raise"}));
  remote_.calls.clear();

  // 4 s + 2 s gives SetPosition 6000000, which also moves `position_us` to 6 s.
  Call(QStringLiteral("org.mpris.MediaPlayer2.Player.Seek"), {QStringLiteral("2000000")});
  // The "--" keeps gdbus from reading -9000000 as an option. 6 s − 9 s falls below zero and
  // becomes SetPosition 0.
  Call(QStringLiteral("org.mpris.MediaPlayer2.Player.Seek"), {QStringLiteral("--"), QStringLiteral("-9000000")});
  Call(QStringLiteral("org.mpris.MediaPlayer2.Player.SetPosition"),
       {QStringLiteral("/org/melodrift/track/7"), QStringLiteral("8000000")});
  // The object path names track 6, not the current track 7, so no call reaches the remote.
  Call(QStringLiteral("org.mpris.MediaPlayer2.Player.SetPosition"),
       {QStringLiteral("/org/melodrift/track/6"), QStringLiteral("1000000")});  // not this track
  // 8 s + 5 s = 13 s, which is past the 10 s length, so the service calls Next instead of setting
  // a position.
  Call(QStringLiteral("org.mpris.MediaPlayer2.Player.Seek"), {QStringLiteral("5000000")});
  Settle();
  EXPECT_EQ(remote_.calls, (std::vector<std::string>{"SetPosition 6000000", "SetPosition 0",
                                                      "SetPosition 8000000", "Next"}));

  const PrivateSessionBus::Result open =
      Call(QStringLiteral("org.mpris.MediaPlayer2.Player.OpenUri"), {QStringLiteral("file:///x.mp3")});
  // OpenUri fails with a NotSupported error, so gdbus ends with a nonzero status.
  EXPECT_NE(open.status, 0);
  EXPECT_TRUE(open.out.contains("NotSupported")) << open.out.toStdString();
}

TEST_F(MprisServiceTest, PropertiesChangedAnnouncesWhatChanged) {
  QProcess monitor;
  // The bus's environment points dbus-monitor at the private bus. Its match rule keeps only
  // signals from the Properties interface.
  monitor.setProcessEnvironment(bus_->Environment());
  monitor.start(QStringLiteral("dbus-monitor"),
                {QStringLiteral("--session"),
                 QStringLiteral("type='signal',interface='org.freedesktop.DBus.Properties'")});
  ASSERT_TRUE(monitor.waitForStarted(10000));
  // Without this wait, the signal from Refresh could be sent before the monitor subscribes, and
  // the test would miss it.
  QTest::qWait(300);  // the monitor is listening
  remote_.state.status = MediaPlayerRemote::Status::kPlaying;
  remote_.state.can_pause = true;
  service_->Refresh();
  QString seen;
  // Reads the monitor's output for up to 100 × 20 ms = 2 s, stopping once CanPause appears.
  for (int i = 0; i < 100 && !seen.contains("CanPause"); ++i) {
    QTest::qWait(20);
    seen += QString::fromUtf8(monitor.readAllStandardOutput());
  }
  monitor.kill();
  monitor.waitForFinished(5000);
  EXPECT_TRUE(seen.contains("PropertiesChanged")) << seen.toStdString();
  EXPECT_TRUE(seen.contains("org.mpris.MediaPlayer2.Player"));
  EXPECT_TRUE(seen.contains("\"PlaybackStatus\"") && seen.contains("\"Playing\""));
  // The track stayed unset, so the signal carries only the changed status and CanPause.
  EXPECT_FALSE(seen.contains("\"Metadata\"")) << "only what changed";
}

}  // namespace
}  // namespace melodrift
