/*
 * Builds a fixed-size, non-modal dialog with six frequency marks across the top, a QLabel that
 * shows the graph as a pixmap, and a raised panel holding two centred lines for artist and song.
 * GraphImage converts a GraphPicture to an RGB32 image one pixel at a time through RgbOf.
 * ShowGraph sets the texts and the pixmap, and because the label keeps the pixmap, the picture
 * survives hiding or covering the window.
 */
#include "viz/viz_form.h"

#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QPixmap>

#include "base/qt_window_place.h"

namespace melodrift {

namespace {

constexpr int kClientWidth = 284;
constexpr int kClientHeight = 262;
constexpr int kGraphLeft = 14;
constexpr int kGraphTop = 28;
constexpr int kMarkTop = 8;
constexpr int kMarkSpacing = 51;
constexpr int kFirstMarkLeft = 7;
// The panel is 31 pixels high. Integer division splits it into two lines of 15, and the second
// starts at 15.
constexpr int kPanelHeight = 31;

QFont BoldFont() {
  QFont font;
  font.setBold(true);
  return font;
}

}  // namespace

QImage GraphImage(const GraphPicture& picture) {
  QImage image(kGraphWidth, kGraphHeight, QImage::Format_RGB32);
  for (int y = 0; y < kGraphHeight; ++y) {
    for (int x = 0; x < kGraphWidth; ++x) {
      const GraphRgb rgb = RgbOf(picture.At(x, y));
      image.setPixel(x, y, qRgb(rgb.red, rgb.green, rgb.blue));
    }
  }
  return image;
}

TVizForm::TVizForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint) {
  setObjectName(QStringLiteral("VizForm"));
  setWindowTitle(QStringLiteral("Frequency Graph"));
  setModal(false);
  setFixedSize(kClientWidth, kClientHeight);

  // The frequency marks: fixed text, 51 pixels apart across the graph area.
  for (int mark = 0; mark <= 5; ++mark) {
    auto* label = new QLabel(QStringLiteral("%1K").arg(mark), this);
    label->setObjectName(QStringLiteral("Mark%1K").arg(mark));
    label->setFont(BoldFont());
    label->adjustSize();
    label->move(kFirstMarkLeft + mark * kMarkSpacing, kMarkTop);
  }

  PaintBox1 = new QLabel(this);
  PaintBox1->setObjectName(QStringLiteral("PaintBox1"));
  PaintBox1->setGeometry(kGraphLeft, kGraphTop, kGraphWidth, kGraphHeight);
  // Until ShowGraph is called, the graph area shows an all-background picture.
  PaintBox1->setPixmap(QPixmap::fromImage(GraphImage(GraphPicture{})));

  auto* panel = new QFrame(this);
  panel->setObjectName(QStringLiteral("Panel1"));
  panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  // The panel's top is at 262-31 = 231, below the graph area, which ends at 28+192 = 220.
  panel->setGeometry(0, kClientHeight - kPanelHeight, kClientWidth, kPanelHeight);
  auto line = [&](const char* name, int top) {
    auto* label = new QLabel(panel);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(BoldFont());
    label->setAlignment(Qt::AlignCenter);
    // Tags are never markup, whatever they contain.
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(0, top, kClientWidth, kPanelHeight / 2);
    return label;
  };
  Label1 = line("Label1", 0);
  Label2 = line("Label2", kPanelHeight / 2);
}

void TVizForm::ShowGraph(const TrackGraph& graph) {
  // fromLatin1 maps each byte of the tag to one character.
  Label1->setText(QString::fromLatin1(graph.artist));
  Label2->setText(QString::fromLatin1(graph.song));
  PaintBox1->setPixmap(QPixmap::fromImage(GraphImage(graph.picture)));
  // Centring happens only when the window is hidden, so an already visible window keeps its place.
  if (!isVisible()) CentreOverOwner(*this);
  show();
  // Raising and activating bring an already open window to the front.
  raise();
  activateWindow();
}

}  // namespace melodrift
