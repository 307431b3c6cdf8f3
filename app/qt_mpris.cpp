/*
 * Publishes the player on the session bus as an MPRIS2 service. MprisService registers one object
 * that carries two adaptors, the root interface and the Player interface. Their commands, except
 * OpenUri, are queued through Later, so the remote acts on a later event-loop turn and Refresh
 * follows at once. A 250 ms poll also calls Refresh, which compares the remote's state with the
 * last announced one and sends a single PropertiesChanged signal holding only the properties that
 * changed. Property reads go to the remote when asked, and polling begins only once Register has
 * succeeded.
 */
#include "app/qt_mpris.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QUrl>

#include <algorithm>

namespace melodrift {

namespace {

constexpr char kPlayerInterface[] = "org.mpris.MediaPlayer2.Player";
// Changes made outside this service, which no bus command triggered, are announced on the next
// tick, so at most about this long after they happen.
constexpr int kPollMs = 250;

// The library holds ISO-8859-1 text, so each byte maps to the code point of the same value: the
// byte 0xE9 becomes U+00E9.
QString Held(const std::string& text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// A track id of 42 gives /org/melodrift/track/42; SetPosition compares the caller's id against
// this to tell whether its track is still the open one.
QDBusObjectPath MprisTrackId(int32_t unique_id) {
  return QDBusObjectPath(QStringLiteral("/org/melodrift/track/%1").arg(unique_id));
}

MprisService::MprisService(MediaPlayerRemote& remote, QDBusConnection bus, QObject* parent)
    : QObject(parent), remote_(remote), bus_(std::move(bus)) {
  // Both adaptors are children of the service and are exported with it when the object is
  // registered.
  new MprisRootAdaptor(this);
  new MprisPlayerAdaptor(this);
  poll_.setInterval(kPollMs);
  connect(&poll_, &QTimer::timeout, this, &MprisService::Refresh);
}

bool MprisService::Register(QString* why) {
  if (!bus_.isConnected()) {
    *why = bus_.lastError().message();
    return false;
  }
  if (!bus_.registerObject(QString::fromLatin1(kMprisObjectPath), this)) {
    *why = bus_.lastError().message();
    return false;
  }
  if (!bus_.registerService(QString::fromLatin1(kMprisServiceName))) {
    *why = bus_.lastError().message();
    // If claiming the name fails, the object is taken off the bus again, so a failed Register
    // leaves nothing published.
    bus_.unregisterObject(QString::fromLatin1(kMprisObjectPath));
    return false;
  }
  // Reached only after both registrations succeed; on any failure the timer stays stopped and
  // `why` holds the bus's last error.
  poll_.start();
  return true;
}

QString MprisService::PlaybackStatus(MediaPlayerRemote::Status status) {
  switch (status) {
    case MediaPlayerRemote::Status::kPlaying:
      return QStringLiteral("Playing");
    case MediaPlayerRemote::Status::kPaused:
      return QStringLiteral("Paused");
    case MediaPlayerRemote::Status::kStopped:
      break;
  }
  return QStringLiteral("Stopped");
}

QVariantMap MprisService::Metadata(const MediaPlayerRemote::State& state) {
  QVariantMap metadata;
  // With no open track the metadata is an empty map.
  if (!state.track) return metadata;
  const MediaPlayerRemote::Track& track = *state.track;
  metadata.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(MprisTrackId(track.unique_id)));
  metadata.insert(QStringLiteral("mpris:length"), QVariant::fromValue(qlonglong{track.length_us}));
  metadata.insert(QStringLiteral("xesam:title"), Held(track.song));
  metadata.insert(QStringLiteral("xesam:artist"), QStringList{Held(track.artist)});
  metadata.insert(QStringLiteral("xesam:album"), Held(track.album));
  // The path is held as file-system bytes: it is decoded with the local 8-bit encoding, then
  // turned into a fully percent-encoded file URL, which is ASCII.
  const QByteArray path(track.path.data(), static_cast<qsizetype>(track.path.size()));
  metadata.insert(QStringLiteral("xesam:url"),
                  QString::fromLatin1(QUrl::fromLocalFile(QString::fromLocal8Bit(path))
                                          .toEncoded(QUrl::FullyEncoded)));
  return metadata;
}

void MprisService::Refresh() {
  const MediaPlayerRemote::State now = remote_.RemoteState();
  // announced_ starts as a default State (stopped, no track, every flag false), so the first tick
  // announces whatever differs from that.
  if (now == announced_) return;
  QVariantMap changed;
  if (now.status != announced_.status) {
    changed.insert(QStringLiteral("PlaybackStatus"), PlaybackStatus(now.status));
  }
  if (now.track != announced_.track) changed.insert(QStringLiteral("Metadata"), Metadata(now));
  // Pointers to members let one loop compare and announce the five flags.
  const std::pair<const char*, bool MediaPlayerRemote::State::*> flags[] = {
      {"CanPlay", &MediaPlayerRemote::State::can_play},
      {"CanPause", &MediaPlayerRemote::State::can_pause},
      {"CanSeek", &MediaPlayerRemote::State::can_seek},
      {"CanGoNext", &MediaPlayerRemote::State::can_go_next},
      {"CanGoPrevious", &MediaPlayerRemote::State::can_go_previous},
  };
  for (const auto& [name, flag] : flags) {
    if (now.*flag != announced_.*flag) changed.insert(QString::fromLatin1(name), now.*flag);
  }
  announced_ = now;
  QDBusMessage signal =
      QDBusMessage::createSignal(QString::fromLatin1(kMprisObjectPath),
                                 QStringLiteral("org.freedesktop.DBus.Properties"),
                                 QStringLiteral("PropertiesChanged"));
  // PropertiesChanged takes the interface name, the changed map and a list of invalidated names,
  // here empty.
  signal << QString::fromLatin1(kPlayerInterface) << changed << QStringList();
  bus_.send(signal);
}

void MprisService::Later(std::function<void(MediaPlayerRemote&)> action) {
  // A zero-delay timer runs the action on a later event-loop turn, so the bus call returns first;
  // the Refresh after it announces the result without waiting for the poll.
  QTimer::singleShot(0, this, [this, action = std::move(action)] {
    action(remote_);
    Refresh();
  });
}

MprisRootAdaptor::MprisRootAdaptor(MprisService* service)
    : QDBusAbstractAdaptor(service), service_(service) {}

void MprisRootAdaptor::Raise() {
  service_->Later([](MediaPlayerRemote& remote) { remote.RemoteRaise(); });
}

void MprisRootAdaptor::Quit() {
  service_->Later([](MediaPlayerRemote& remote) { remote.RemoteQuit(); });
}

MprisPlayerAdaptor::MprisPlayerAdaptor(MprisService* service)
    : QDBusAbstractAdaptor(service), service_(service) {}

QString MprisPlayerAdaptor::PlaybackStatus() const {
  return MprisService::PlaybackStatus(State().status);
}

QVariantMap MprisPlayerAdaptor::Metadata() const {
  return MprisService::Metadata(State());
}

qlonglong MprisPlayerAdaptor::Position() const {
  return service_->remote().RemotePositionUs();
}

void MprisPlayerAdaptor::Next() {
  service_->Later([](MediaPlayerRemote& remote) { remote.RemoteNext(); });
}

void MprisPlayerAdaptor::Previous() {
  service_->Later([](MediaPlayerRemote& remote) { remote.RemotePrevious(); });
}

void MprisPlayerAdaptor::Pause() {
  service_->Later([](MediaPlayerRemote& remote) { remote.RemotePause(); });
}

void MprisPlayerAdaptor::PlayPause() {
  service_->Later([](MediaPlayerRemote& remote) { remote.RemotePlayPause(); });
}

void MprisPlayerAdaptor::Stop() {
  service_->Later([](MediaPlayerRemote& remote) { remote.RemoteStop(); });
}

void MprisPlayerAdaptor::Play() {
  service_->Later([](MediaPlayerRemote& remote) { remote.RemotePlay(); });
}

void MprisPlayerAdaptor::Seek(qlonglong offset_us) {
  service_->Later([this, offset_us](MediaPlayerRemote& remote) {
    const MediaPlayerRemote::State state = remote.RemoteState();
    if (!state.track || !state.can_seek) return;
    // The offset is relative to the current position and clamped at zero: at 10 s, an offset of
    // -30 s seeks to 0.
    const int64_t target = std::max<int64_t>(0, remote.RemotePositionUs() + offset_us);
    // Past the end: the next track, as the interface asks.
    if (target > state.track->length_us) {
      remote.RemoteNext();
      return;
    }
    remote.RemoteSetPosition(target);
    // Seeked carries the position read back after the move, not the requested one.
    emit Seeked(remote.RemotePositionUs());
  });
}

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath& track, qlonglong position_us) {
  service_->Later([this, track, position_us](MediaPlayerRemote& remote) {
    const MediaPlayerRemote::State state = remote.RemoteState();
    // A position for a track no longer playing, or outside it, is ignored.
    if (!state.track || !state.can_seek || track != MprisTrackId(state.track->unique_id) ||
        position_us < 0 || position_us > state.track->length_us) {
      return;
    }
    remote.RemoteSetPosition(position_us);
    emit Seeked(remote.RemotePositionUs());
  });
}

void MprisPlayerAdaptor::OpenUri(const QString&) {
  // Answered with a NotSupported error at once, with nothing queued.
  service_->Refuse(QDBusError::NotSupported,
                   QStringLiteral("Melodrift plays the tracks of its library; it opens no URI"));
}

}  // namespace melodrift
