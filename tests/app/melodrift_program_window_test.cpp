// The real executable under a private X server: the first start creates the library, a second
// start reads it, SIGTERM ends it cleanly, and its two fatal start-up errors end it with their
// codes after their boxes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "library/table_error.h"
#include "tests/app/process_output.h"
#include "tests/app/session_bus.h"
#include "tests/app/shell_fixtures.h"
#include "tests/device/pulse_server.h"
#include "tests/support/temp_dir.h"

namespace melodrift {
namespace {

using testing::FileSize;
using testing::ReadFileBytes;
using testing::TempDir;

constexpr int kWaitMs = 20000;

bool HaveTools() {
  for (const char* tool : {"Xvfb", "xwininfo", "xprop", "xdotool"}) {
    if (QStandardPaths::findExecutable(tool).isEmpty()) return false;
  }
  return true;
}

// A private X server for the life of the object. Xvfb chooses a free display itself
// (-displayfd without a number takes the first display whose lock it can create, so it never
// shares one with another server, ending or not) and tells it on standard output. It never
// resets when its last client goes (-noreset), so a program started a second time finds the
// same display ready.
class XServer {
 public:
  XServer() {
    server_.setProgram("Xvfb");
    server_.setArguments(
        {"-displayfd", "1", "-noreset", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
    server_.start();
    if (server_.waitForStarted(kWaitMs)) {
      // The number comes as one line once the server accepts connections.
      const QByteArray ready = testing::FirstLineOf(server_, kWaitMs);
      if (!ready.isEmpty()) display_ = ":" + QString::fromLatin1(ready);
    }
  }
  ~XServer() {
    server_.terminate();
    if (!server_.waitForFinished(5000)) server_.kill();
    server_.waitForFinished(5000);
  }
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  const QString& display() const { return display_; }
  bool Running() const { return server_.state() == QProcess::Running; }

  QProcessEnvironment Environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display_);
    env.insert("QT_QPA_PLATFORM", "xcb");
    return env;
  }

  // Standard output of an X client run to its end.
  QString Run(const QString& program, const QStringList& args) const {
    QProcess tool;
    tool.setProcessEnvironment(Environment());
    tool.start(program, args);
    tool.waitForFinished(kWaitMs);
    return QString::fromLocal8Bit(tool.readAllStandardOutput());
  }

  // Ids of the windows with this name that are mapped on the screen.
  QStringList VisibleWindows(const QString& name) const {
    QStringList ids;
    const QString tree = Run("xwininfo", {"-root", "-tree"});
    const QRegularExpression line("^\\s*(0x[0-9a-f]+) \"(.*)\": ");
    for (const QString& text : tree.split('\n')) {
      const auto match = line.match(text);
      if (!match.hasMatch() || match.captured(2) != name) continue;
      if (Run("xwininfo", {"-id", match.captured(1)}).contains("Map State: IsViewable")) {
        ids << match.captured(1);
      }
    }
    return ids;
  }

  // Of those, the dialog boxes (the splash window may carry the same name).
  QStringList VisibleBoxes(const QString& name) const {
    QStringList boxes;
    for (const QString& id : VisibleWindows(name)) {
      if (Run("xprop", {"-id", id, "_NET_WM_WINDOW_TYPE"}).contains("_NET_WM_WINDOW_TYPE_DIALOG")) {
        boxes << id;
      }
    }
    return boxes;
  }

  // What a user does to a box: give it the focus and press Enter (its OK button).
  void PressEnter(const QString& window_id) const {
    Run("xdotool", {"windowfocus", "--sync", window_id, "key", "Return"});
  }

 private:
  QProcess server_;
  QString display_;
};

// Polls `done` until it holds or the time is up, letting `program` report its end meanwhile.
bool WaitUntil(QProcess& program, const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    program.waitForFinished(100);
  }
  return done();
}

// A copy of the program in its own folder, as an installation would have it.
class Installation {
 public:
  explicit Installation(bool with_tables) {
    executable_ = dir_.File("melodrift");
    EXPECT_TRUE(QFile::copy(MELODRIFT_EXECUTABLE, QString::fromStdString(executable_)));
    if (with_tables) ::mkdir(dir_.File("tables").c_str(), 0755);
  }
  std::string Table(const std::string& name) const { return dir_.File("tables/" + name); }
  std::string Folder() const { return dir_.path() + "/"; }
  const std::string& executable() const { return executable_; }

 private:
  TempDir dir_;
  std::string executable_;
};

const std::map<std::string, long long> kFreshSizes = {
    {"track_id.dbf", 322},  {"feature_values.dbf", 130},
    {"errors.dbf", 98},     {"avg_array.dbf", 97 + 256 * 15 + 1},
    {"track_id.mdx", 4096}, {"feature_values.mdx", 4096},
};

std::map<std::string, std::string> TableBytes(const Installation& program) {
  std::map<std::string, std::string> bytes;
  for (const auto& [name, size] : kFreshSizes) bytes[name] = ReadFileBytes(program.Table(name));
  return bytes;
}

class MelodriftProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTools()) {
      GTEST_SKIP() << "needs Xvfb (package xvfb), xwininfo and xprop (x11-utils) and xdotool";
    }
    x_ = std::make_unique<XServer>();
    ASSERT_FALSE(x_->display().isEmpty()) << "Xvfb did not start";
  }

  // Standard error is forwarded to the test's, unless `keep_errors` keeps it to be read.
  void Start(QProcess& process, const Installation& program,
             const QProcessEnvironment& extra = {}, bool keep_errors = false) {
    ASSERT_TRUE(x_->Running()) << "the X server of " << x_->display().toStdString() << " ended";
    QProcessEnvironment environment = x_->Environment();
    for (const QString& name : extra.keys()) environment.insert(name, extra.value(name));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(keep_errors ? QProcess::SeparateChannels
                                              : QProcess::ForwardedErrorChannel);
    process.start(QString::fromStdString(program.executable()), {});
    ASSERT_TRUE(process.waitForStarted(kWaitMs));
  }

  // The main window ("Melodrift", 467 pixels wide) when it is on the screen, else "".
  QString MainWindowId() {
    for (const QString& id : x_->VisibleWindows("Melodrift")) {
      if (x_->Run("xwininfo", {"-id", id}).contains(QRegularExpression("Width: 467\\b"))) {
        return id;
      }
    }
    return {};
  }
  bool MainWindowShownNow() { return !MainWindowId().isEmpty(); }
  bool MainWindowShown(QProcess& process) {
    return WaitUntil(process, [&] { return MainWindowShownNow(); });
  }

  // SIGTERM, as at a logout: the program closes its tables and ends with status 0.
  void Terminate(QProcess& process) {
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(kWaitMs));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
  }

  // Waits for the box and answers it with Enter.
  bool Answer(QProcess& process, const QString& caption) {
    QString box;
    if (!WaitUntil(process, [&] {
          const QStringList boxes = x_->VisibleBoxes(caption);
          if (!boxes.isEmpty()) box = boxes.first();
          return !box.isEmpty();
        })) {
      return false;
    }
    x_->PressEnter(box);
    return true;
  }

  // A start that fails on its tables: the "Could not create" box, then "Program halted.",
  // then the exit with the error's code.
  void ExpectHaltAfterCreationBox(const Installation& program, int code) {
    QProcess process;
    Start(process, program);
    ASSERT_TRUE(Answer(process, "Melodrift")) << "no \"Could not create\" box";
    ASSERT_TRUE(Answer(process, "Program halted.")) << "no \"Program halted.\" box";
    ASSERT_TRUE(process.waitForFinished(kWaitMs));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), code);
  }

  std::unique_ptr<XServer> x_;
};

TEST_F(MelodriftProgramTest, FirstStartCreatesTheLibraryAndASecondStartReadsIt) {
  Installation program(true);
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    QProcess process;
    Start(process, program);
    ASSERT_TRUE(MainWindowShown(process));
    EXPECT_TRUE(WaitUntil(process, [&] {
      return !x_->VisibleWindows("Configuration Wizard").isEmpty();
    })) << "an empty library offers the wizard";
    Terminate(process);
    for (const auto& [name, size] : kFreshSizes) {
      EXPECT_EQ(FileSize(program.Table(name)), size) << name;
    }
  }
}

// Without a session bus the program runs as before: one line on standard error, no box.
TEST_F(MelodriftProgramTest, WithoutASessionBusTheProgramSaysSoInOneLineAndRuns) {
  Installation program(true);
  QProcess process;
  QProcessEnvironment no_bus;
  no_bus.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/melodrift-test-bus");
  Start(process, program, no_bus, true);
  ASSERT_TRUE(MainWindowShown(process));
  EXPECT_TRUE(x_->VisibleBoxes("Melodrift").isEmpty()) << "no box";
  Terminate(process);
  const QStringList lines =
      QString::fromLocal8Bit(process.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
  const QStringList about_the_bus = lines.filter("media keys and player controls are off");
  EXPECT_EQ(about_the_bus.size(), 1) << lines.join('\n').toStdString();
}

TEST_F(MelodriftProgramTest, SigtermDuringTheOpeningEndsCleanlyOnceTheOpeningIsDone) {
  Installation program(true);
  {
    // Large enough that the opening (which builds the average from every feature row, letting
    // events run after each) is still running when the signal comes: about a second here.
    ScopedThrowingTableErrors throwing;
    std::vector<NewTrack> tracks;
    for (int i = 0; i < 3000; ++i) tracks.push_back(testing::Track("Artist", std::to_string(i)));
    testing::WriteLibrary(program.Folder(), tracks);
  }
  ASSERT_EQ(FileSize(program.Table("avg_array.dbf")), 97 + 1) << "the opening builds the average";

  QProcess process;
  Start(process, program);
  // The splash paints from the opening's first pump on, after the signal watch is installed.
  ASSERT_TRUE(WaitUntil(process, [&] {
    for (const QString& id : x_->VisibleWindows("Melodrift")) {
      if (x_->Run("xprop", {"-id", id, "_NET_WM_WINDOW_TYPE"}).contains("SPLASH")) return true;
    }
    return false;
  }));
  // The main window appears when the opening is done.
  if (MainWindowShownNow()) std::printf("note: the opening ended before the signal was sent\n");
  process.terminate();
  ASSERT_TRUE(process.waitForFinished(kWaitMs));
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process.exitCode(), 0);
  // The opening finished its work and the tables were closed with their headers.
  EXPECT_EQ(FileSize(program.Table("avg_array.dbf")), 97 + 256 * 15 + 1);
  const std::string avg = ReadFileBytes(program.Table("avg_array.dbf"));
  EXPECT_EQ(avg.substr(4, 4), std::string("\x00\x01\x00\x00", 4)) << "256 rows in the header";
}

TEST_F(MelodriftProgramTest, MissingTablesFolderEndsWithPathNotFound) {
  Installation program(false);
  ExpectHaltAfterCreationBox(program, 3);
  struct stat info;
  EXPECT_NE(::stat(program.Table("").c_str(), &info), 0) << "the program never makes the folder";
}

TEST_F(MelodriftProgramTest, TableFileThatIsAFolderEndsWithAccessDeniedAfterItsBoxes) {
  Installation program(true);
  ASSERT_EQ(::mkdir(program.Table("track_id.dbf").c_str(), 0755), 0);
  ExpectHaltAfterCreationBox(program, 5);
  struct stat info;
  ASSERT_EQ(::stat(program.Table("track_id.dbf").c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode)) << "the folder was replaced";
}

TEST_F(MelodriftProgramTest, SecondCopyOnTheSameFolderEndsWithSharingViolationAndChangesNothing) {
  Installation program(true);
  QProcess first;
  Start(first, program);
  ASSERT_TRUE(MainWindowShown(first));
  ASSERT_TRUE(WaitUntil(first, [&] { return FileSize(program.Table("feature_values.mdx")) > 0; }));
  const auto before = TableBytes(program);

  QProcess second;
  Start(second, program);
  ASSERT_TRUE(Answer(second, "Program halted."));
  ASSERT_TRUE(second.waitForFinished(kWaitMs));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 32);
  EXPECT_TRUE(TableBytes(program) == before) << "the second copy touched the library";

  Terminate(first);
}

TEST_F(MelodriftProgramTest, CommandLineWhileTheProgramRunsIsRefusedWithSharingViolation) {
  Installation program(true);
  QProcess window;
  Start(window, program);
  ASSERT_TRUE(MainWindowShown(window));
  ASSERT_TRUE(WaitUntil(window, [&] { return FileSize(program.Table("feature_values.mdx")) > 0; }));
  const QString cli = QString::fromStdString(program.Folder() + "melodrift-cli");
  ASSERT_TRUE(QFile::copy(MELODRIFT_CLI_EXECUTABLE, cli));
  const auto before = TableBytes(program);

  for (const QStringList& args :
       {QStringList{"tracks"}, QStringList{"import", MELODRIFT_TEST_MP3_DIR},
        QStringList{"check"}}) {
    SCOPED_TRACE(args.join(' ').toStdString());
    QProcess command;
    command.start(cli, args);
    ASSERT_TRUE(command.waitForFinished(kWaitMs));
    EXPECT_EQ(command.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(command.exitCode(), 32);
    EXPECT_TRUE(command.readAllStandardError().contains("File sharing violation"));
    EXPECT_TRUE(TableBytes(program) == before) << "the command line touched the library";
    EXPECT_FALSE(QFile::exists(QString::fromStdString(program.Folder() + "xxxyyzzz.wav")));
  }

  Terminate(window);
}

// The demo library imported into an installation, and a sound server of the test's own for
// the program to play into.
class PlayingProgramTest : public MelodriftProgramTest {
 protected:
  void SetUp() override {
    MelodriftProgramTest::SetUp();
    const std::string missing = testing::PrivatePulseServer::MissingPrograms();
    if (!missing.empty()) GTEST_SKIP() << "PulseAudio is not installed (missing:" << missing << ")";
    pulse_ = std::make_unique<testing::PrivatePulseServer>();
    ASSERT_TRUE(pulse_->error().empty()) << pulse_->error();
    ASSERT_TRUE(QFile::copy(MELODRIFT_CLI_EXECUTABLE, Cli()));
    QProcess import;
    import.start(Cli(), {"import", MELODRIFT_DEMO_DIR});
    ASSERT_TRUE(import.waitForFinished(60000));
    ASSERT_EQ(import.exitCode(), 0) << import.readAllStandardError().toStdString();
  }

  // The window program on the library (which the command line cannot open meanwhile).
  void StartProgram() {
    QProcessEnvironment sound;
    sound.insert("PULSE_SERVER", pulse_->Address());
    sound.insert("PULSE_COOKIE", QString::fromStdString(cookie_.File("cookie")));
    for (const QString& name : extra_env_.keys()) sound.insert(name, extra_env_.value(name));
    Start(window_, program_, sound);
    ASSERT_TRUE(MainWindowShown(window_));
    main_id_ = MainWindowId();
  }

  QString Cli() const { return QString::fromStdString(program_.Folder() + "melodrift-cli"); }
  // Lines of the command line's output for these arguments, without the header.
  QStringList CliRows(const QStringList& args) {
    QProcess cli;
    cli.start(Cli(), args);
    EXPECT_TRUE(cli.waitForFinished(60000));
    QStringList rows = QString::fromUtf8(cli.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    if (!rows.isEmpty()) rows.removeFirst();
    return rows;
  }
  // The program's streams on the sound server, by their index.
  QStringList Streams() {
    const QString stream = QString("application.process.id = \"%1\"").arg(window_.processId());
    QStringList indexes;
    const QString list = pulse_->Run("pactl", {"list", "sink-inputs"});
    for (const QString& input : list.split("Sink Input #")) {
      if (input.contains(stream)) indexes << input.section('\n', 0, 0).trimmed();
    }
    return indexes;
  }
  bool Playing() { return !Streams().isEmpty(); }
  void Type(const QString& window_id, const char* key) {
    x_->Run("xdotool", {"windowfocus", "--sync", window_id, "key", key});
  }
  // The first visible window of this name, once there is one.
  QString WaitForWindow(const QString& name) {
    QString id;
    WaitUntil(window_, [&] {
      const QStringList ids = x_->VisibleWindows(name);
      if (!ids.isEmpty()) id = ids.first();
      return !id.isEmpty();
    });
    return id;
  }

  Installation program_{true};
  std::unique_ptr<testing::PrivatePulseServer> pulse_;
  const TempDir cookie_;
  QProcess window_;
  QString main_id_;
  QProcessEnvironment extra_env_;  // more for the program's environment
};

// The keys typed into the real windows play the demo library into the sound server: X in the
// main window starts the jukebox, V in the jukebox window ends the stream, X and B play on.
TEST_F(PlayingProgramTest, PlaybackKeysPlayTheLibraryIntoTheSoundServer) {
  StartProgram();
  Type(main_id_, "x");
  const QString jukebox = WaitForWindow("Auto-Play Jukebox");
  ASSERT_FALSE(jukebox.isEmpty()) << "X opened no jukebox window";
  EXPECT_TRUE(WaitUntil(window_, [&] { return Playing(); })) << "X started no stream";
  Type(main_id_, "v");  // the main window is disabled behind the jukebox: nothing happens
  EXPECT_TRUE(Playing());
  Type(jukebox, "v");
  EXPECT_TRUE(WaitUntil(window_, [&] { return !Playing(); })) << "V left the stream playing";
  EXPECT_TRUE(WaitUntil(window_, [&] { return x_->VisibleWindows("Auto-Play Jukebox").isEmpty(); }));
  Type(main_id_, "x");
  const QString again = WaitForWindow("Auto-Play Jukebox");
  ASSERT_FALSE(again.isEmpty());
  Type(again, "b");
  EXPECT_TRUE(WaitUntil(window_, [&] { return Playing(); })) << "X and B play on";
  EXPECT_EQ(window_.state(), QProcess::Running);
  Terminate(window_);
}

// The jukebox plays the first track of the grid, then, when it ends, the track nearest to it;
// Write saves the two as an extended M3U file.
TEST_F(PlayingProgramTest, TheJukeboxPlaysTheNearestTrackNextAndWritesItsPlayLog) {
  const QStringList tracks = CliRows({"tracks"});
  ASSERT_FALSE(tracks.isEmpty());
  const QString first = tracks.first().section('\t', 0, 0);
  // The ranking from the first track: itself first, then the nearest.
  const QStringList ranked = CliRows({"rank", "--seed", first});
  ASSERT_GE(ranked.size(), 2);
  const QString first_path = ranked[0].section('\t', 5, 5);
  const QString nearest_path = ranked[1].section('\t', 5, 5);
  ASSERT_EQ(ranked[0].section('\t', 0, 0), first);

  StartProgram();
  Type(main_id_, "x");
  const QString jukebox = WaitForWindow("Auto-Play Jukebox");
  ASSERT_FALSE(jukebox.isEmpty()) << "X opened no jukebox window";
  ASSERT_TRUE(WaitUntil(window_, [&] { return Playing(); })) << "X started no stream";
  const QStringList first_streams = Streams();
  // The demo tracks last 11 to 14 seconds: the next one has a stream of its own.
  bool next_started = false;
  for (int wait = 0; wait < 6 && !next_started; ++wait) {
    next_started = WaitUntil(window_, [&] {
      const QStringList now = Streams();
      return !now.isEmpty() && now != first_streams;
    });
  }
  ASSERT_TRUE(next_started) << "no next track played after the first";

  Type(jukebox, "alt+w");
  const QString playlist = WaitForWindow("Playlist");
  ASSERT_FALSE(playlist.isEmpty()) << "Write opened no playlist window";
  Type(playlist, "alt+w");
  const QString dialog = WaitForWindow("Write playlist file");
  ASSERT_FALSE(dialog.isEmpty()) << "no save dialog";
  const TempDir out;
  const std::string file = out.File("played.m3u");
  x_->Run("xdotool", {"windowfocus", "--sync", dialog, "type", "--delay", "10",
                      QString::fromStdString(file)});
  x_->PressEnter(dialog);
  ASSERT_TRUE(WaitUntil(window_, [&] { return FileSize(file) > 0; })) << "no playlist written";
  QFile m3u(QString::fromStdString(file));
  ASSERT_TRUE(m3u.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(m3u.readAll()).split("\r\n");
  ASSERT_GE(lines.size(), 5);
  EXPECT_EQ(lines[0], "#EXTM3U");
  EXPECT_EQ(lines[2], first_path);
  EXPECT_EQ(lines[4], nearest_path);
  EXPECT_EQ(window_.state(), QProcess::Running);
  Terminate(window_);
}

// The desktop's media controls through MPRIS2 on a session bus of the test's own: gdbus sees
// both interfaces; playerctl starts the jukebox, reads the playing track's artist and title,
// pauses, skips to the next track and stops.
TEST_F(PlayingProgramTest, PlayerctlControlsThePlayerThroughMpris) {
  if (QStandardPaths::findExecutable("playerctl").isEmpty() ||
      !testing::PrivateSessionBus::MissingPrograms().isEmpty()) {
    GTEST_SKIP() << "needs playerctl, dbus-daemon, gdbus and dbus-monitor";
  }
  QStringList songs;
  for (const QString& row : CliRows({"tracks"})) songs << row.section('\t', 4, 4);
  ASSERT_EQ(songs.size(), 8);
  testing::PrivateSessionBus bus;
  ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
  extra_env_.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
  StartProgram();
  const auto ctl = [&](const QStringList& args) {
    return bus.Run("playerctl", QStringList{"-p", "melodrift"} + args).out.trimmed();
  };
  ASSERT_TRUE(WaitUntil(window_, [&] { return ctl({"status"}) == "Stopped"; }))
      << "no MPRIS service: " << ctl({"status"}).toStdString();
  const QString introspection =
      bus.Run("gdbus", {"introspect", "--session", "--dest", "org.mpris.MediaPlayer2.melodrift",
                        "--object-path", "/org/mpris/MediaPlayer2"})
          .out;
  EXPECT_TRUE(introspection.contains("interface org.mpris.MediaPlayer2 {"));
  EXPECT_TRUE(introspection.contains("interface org.mpris.MediaPlayer2.Player {"));

  ctl({"play"});  // the Play button: the jukebox opens and plays
  ASSERT_TRUE(WaitUntil(window_, [&] { return Playing() && ctl({"status"}) == "Playing"; }));
  EXPECT_FALSE(WaitForWindow("Auto-Play Jukebox").isEmpty());
  const QString first = ctl({"metadata", "title"});
  EXPECT_TRUE(songs.contains(first)) << first.toStdString();
  EXPECT_FALSE(ctl({"metadata", "artist"}).isEmpty());

  ctl({"pause"});
  EXPECT_TRUE(WaitUntil(window_, [&] { return ctl({"status"}) == "Paused"; }));
  ctl({"play"});
  EXPECT_TRUE(WaitUntil(window_, [&] { return ctl({"status"}) == "Playing"; }));
  ctl({"next"});
  EXPECT_TRUE(WaitUntil(window_, [&] {
    const QString title = ctl({"metadata", "title"});
    return !title.isEmpty() && title != first && songs.contains(title);
  })) << "next played no other track";
  ctl({"stop"});
  EXPECT_TRUE(WaitUntil(window_, [&] { return ctl({"status"}) == "Stopped" && !Playing(); }));
  EXPECT_EQ(window_.state(), QProcess::Running);
  Terminate(window_);
}

}  // namespace
}  // namespace melodrift
