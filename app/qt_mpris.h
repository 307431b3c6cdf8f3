// The program on the session bus as org.mpris.MediaPlayer2.melodrift (MPRIS2), so that media
// keys, the desktop's player controls and playerctl reach it: the root and the Player
// interfaces over a MediaPlayerRemote, PropertiesChanged whenever what they show changes
// (looked at four times a second and after every call), Seeked after a seek.
#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusObjectPath>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include <functional>

#include "app/media_player_remote.h"

namespace melodrift {

inline constexpr char kMprisServiceName[] = "org.mpris.MediaPlayer2.melodrift";
inline constexpr char kMprisObjectPath[] = "/org/mpris/MediaPlayer2";

// The context of a D-Bus call is the adaptors' parent's, so the service answers with errors.
class MprisService final : public QObject, protected QDBusContext {
  Q_OBJECT

 public:
  MprisService(MediaPlayerRemote& remote, QDBusConnection bus, QObject* parent = nullptr);

  // Registers the object and takes the service name; false, with the bus's reason, when the
  // bus refuses either.
  bool Register(QString* why);

  // Announces what changed since the last announcement.
  void Refresh();

  MediaPlayerRemote& remote() { return remote_; }
  // The Metadata property of a state (empty without a track).
  static QVariantMap Metadata(const MediaPlayerRemote::State& state);
  static QString PlaybackStatus(MediaPlayerRemote::Status status);
  // Runs `action` on the remote at the next turn of the event loop, then announces what
  // changed: the caller's reply goes at once, however long the player takes (a jukebox
  // ranking lets events run).
  void Later(std::function<void(MediaPlayerRemote&)> action);
  // Inside a D-Bus call to an adaptor: the caller gets this error instead of a reply.
  void Refuse(QDBusError::ErrorType type, const QString& text) { sendErrorReply(type, text); }

 private:
  MediaPlayerRemote& remote_;
  QDBusConnection bus_;
  QTimer poll_;
  MediaPlayerRemote::State announced_;
};

// org.mpris.MediaPlayer2
class MprisRootAdaptor final : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
  Q_PROPERTY(bool CanQuit READ CanQuit)
  Q_PROPERTY(bool CanRaise READ CanRaise)
  Q_PROPERTY(bool HasTrackList READ HasTrackList)
  Q_PROPERTY(QString Identity READ Identity)
  Q_PROPERTY(QString DesktopEntry READ DesktopEntry)
  Q_PROPERTY(QStringList SupportedUriSchemes READ SupportedUriSchemes)
  Q_PROPERTY(QStringList SupportedMimeTypes READ SupportedMimeTypes)

 public:
  explicit MprisRootAdaptor(MprisService* service);
  bool CanQuit() const { return true; }
  bool CanRaise() const { return true; }
  bool HasTrackList() const { return false; }
  QString Identity() const { return QStringLiteral("Melodrift"); }
  QString DesktopEntry() const { return QStringLiteral("melodrift"); }
  QStringList SupportedUriSchemes() const { return {}; }
  QStringList SupportedMimeTypes() const { return {}; }

 public slots:
  void Raise();
  void Quit();

 private:
  MprisService* service_;
};

// org.mpris.MediaPlayer2.Player
class MprisPlayerAdaptor final : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
  Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
  Q_PROPERTY(double Rate READ Rate WRITE SetRate)
  Q_PROPERTY(QVariantMap Metadata READ Metadata)
  Q_PROPERTY(double Volume READ Volume WRITE SetVolume)
  Q_PROPERTY(qlonglong Position READ Position)
  Q_PROPERTY(double MinimumRate READ Rate)
  Q_PROPERTY(double MaximumRate READ Rate)
  Q_PROPERTY(bool CanGoNext READ CanGoNext)
  Q_PROPERTY(bool CanGoPrevious READ CanGoPrevious)
  Q_PROPERTY(bool CanPlay READ CanPlay)
  Q_PROPERTY(bool CanPause READ CanPause)
  Q_PROPERTY(bool CanSeek READ CanSeek)
  Q_PROPERTY(bool CanControl READ CanControl)

 public:
  explicit MprisPlayerAdaptor(MprisService* service);
  QString PlaybackStatus() const;
  // One speed and one volume: the player has no controls for either, so writes are ignored.
  double Rate() const { return 1.0; }
  void SetRate(double) {}
  double Volume() const { return 1.0; }
  void SetVolume(double) {}
  QVariantMap Metadata() const;
  qlonglong Position() const;
  bool CanGoNext() const { return State().can_go_next; }
  bool CanGoPrevious() const { return State().can_go_previous; }
  bool CanPlay() const { return State().can_play; }
  bool CanPause() const { return State().can_pause; }
  bool CanSeek() const { return State().can_seek; }
  bool CanControl() const { return true; }

 public slots:
  void Next();
  void Previous();
  void Pause();
  void PlayPause();
  void Stop();
  void Play();
  void Seek(qlonglong offset_us);
  void SetPosition(const QDBusObjectPath& track, qlonglong position_us);
  void OpenUri(const QString& uri);

 signals:
  void Seeked(qlonglong position_us);

 private:
  MediaPlayerRemote::State State() const { return service_->remote().RemoteState(); }
  MprisService* service_;
};

// The object path of a track's mpris:trackid.
QDBusObjectPath MprisTrackId(int32_t unique_id);

}  // namespace melodrift
