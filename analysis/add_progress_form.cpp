/*
 * Builds the add-progress window as a fixed-size column of three bold centred labels, a text-free
 * bar and the inherited Button1. It serves the analysis view by sending label numbers to those
 * labels and by clamping the bar position. Hiding the window enables the main window again.
 */
#include "analysis/add_progress_form.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace melodrift {

namespace {

QLabel* CentredBoldLabel(QWidget* parent, bool wraps) {
  auto* label = new QLabel(parent);
  label->setAlignment(Qt::AlignCenter);
  label->setTextFormat(Qt::PlainText);  // tags and paths are never markup
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  label->setWordWrap(wraps);
  return label;
}

}  // namespace

TAddProgress::TAddProgress(QWidget* main_window)
    : ProgressWindow(main_window, QStringLiteral("Add Files Progress")) {
  Label1 = CentredBoldLabel(this, false);
  SetStatusLabel(Label1);
  Label2 = CentredBoldLabel(this, false);
  Label3 = CentredBoldLabel(this, true);
  // Keeps room for two lines, so that a wrapped text in the third label fits inside the fixed
  // window size.
  Label3->setMinimumHeight(2 * Label3->fontMetrics().lineSpacing());
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setRange(0, 512);
  ProgressBar1->setTextVisible(false);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  layout->addWidget(Label2);
  layout->addWidget(Label3);
  layout->addWidget(ProgressBar1);
  layout->addWidget(Button1, 0, Qt::AlignHCenter);
  setFixedSize(360, 190);
}

void TAddProgress::SetLabel(int label, const std::string& text) {
  // Any number other than 1 or 2 selects Label3, so 0 or 4 writes the third label.
  QLabel* target = label == 1 ? Label1 : label == 2 ? Label2 : Label3;
  // Latin-1 turns each byte into one character, so any byte string can be shown without a decoding
  // failure.
  target->setText(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
}

void TAddProgress::SetProgress(int position) {
  // Out-of-range positions are pinned to the ends: -5 shows an empty bar and 600 a full one.
  ProgressBar1->setValue(std::clamp(position, 0, 512));
}

void TAddProgress::Repaint() {
  repaint();
}

void TAddProgress::hideEvent(QHideEvent* event) {
  // The main window may be absent, and the base class's hideEvent still runs afterwards.
  if (MainWindow() != nullptr) MainWindow()->setEnabled(true);
  ProgressWindow::hideEvent(event);
}

}  // namespace melodrift
