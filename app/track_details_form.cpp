/*
 * Builds a fixed-size, non-modal dialog of six stacked, centred labels and fills them from one
 * TrackRow. The constructor lays the labels out from top to bottom below a 20-pixel strip and
 * stores each one in its member pointer. ShowTrack then fills them through FormShow before it
 * centres, shows, raises and activates the window, so the constructor must have run before any
 * track is shown.
 */
#include "app/track_details_form.h"

#include <QFile>
#include <QFont>
#include <QLabel>

#include "app/qt_logo.h"
#include "base/qt_window_place.h"
#include "base/time_text.h"
#include "library/dbf_field.h"

namespace melodrift {

namespace {

constexpr int kClientWidth = 276;
constexpr int kClientHeight = 243;
constexpr int kTopStrip = 20;

QFont LabelFont(int pixel_size, bool bold) {
  QFont font;
  font.setPixelSize(pixel_size);
  font.setBold(bold);
  return font;
}

}  // namespace

TTrackDetails::TTrackDetails(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint) {
  setWindowTitle(QStringLiteral("Track Details"));
  setWindowIcon(MelodriftIcon());
  setModal(false);
  setFixedSize(kClientWidth, kClientHeight);

  struct Line {
    QLabel** label;
    const char* name;
    const char* design_text;
    int height;
    int pixel_size;
    bool bold;
    bool wraps;
  };
  const Line lines[] = {
      {&Artist, "Artist", "Artist", 30, 13, true, true},
      {&Song, "Song", "Song", 30, 13, true, true},
      {&Album, "Album", "Album", 30, 13, true, true},
      {&Label1, "Label1", "", 13, 11, false, false},
      {&Seconds, "Seconds", "", 16, 13, true, false},
      {&Path, "Path", "Path", 0, 13, true, true},  // takes the rest
  };
  int top = kTopStrip;
  for (const Line& line : lines) {
    auto* label = new QLabel(QString::fromLatin1(line.design_text), this);
    label->setObjectName(QString::fromLatin1(line.name));
    label->setFont(LabelFont(line.pixel_size, line.bold));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setWordWrap(line.wraps);
    // Tags and file names are never markup, whatever they contain.
    label->setTextFormat(Qt::PlainText);
    // A zero height makes the label take what is left. After the 20-pixel strip and the fixed
    // heights 30 + 30 + 30 + 13 + 16, Path starts at 139 and gets 243 - 139 = 104 pixels.
    const int height = line.height > 0 ? line.height : kClientHeight - top;
    label->setGeometry(0, top, kClientWidth, height);
    top += height;
    *line.label = label;
  }
}

void TTrackDetails::ShowTrack(const TrackRow& row) {
  // The text is set before CentreOverOwner and show, so a window that is already open takes the
  // new track's text before it is placed again and raised.
  FormShow(row);
  CentreOverOwner(*this);
  show();
  raise();
  activateWindow();
}

void TTrackDetails::FormShow(const TrackRow& row) {
  // Tag fields pass through TrimTrailing and are read as Latin-1, while the path is decoded as a
  // file-system name.
  Artist->setText(QString::fromLatin1(TrimTrailing(row.artist)));
  Song->setText(QString::fromLatin1(TrimTrailing(row.song)));
  Album->setText(QString::fromLatin1(TrimTrailing(row.album)));
  Seconds->setText(QString::fromStdString(MinutesSeconds(row.seconds)));
  const QString path = QFile::decodeName(QByteArray::fromStdString(TrimTrailing(row.filepath)));
  Path->setText(path);
  // A file name too long for one line is cut at the window's edge; the tip shows it whole.
  Path->setToolTip(path);
}

}  // namespace melodrift
