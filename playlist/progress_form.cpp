/*
 * A small progress window with a bold "visited of rows" label and a bar, laid out with Button1 on
 * a ProgressWindow that gives it the title "Playlist Progress". SetProgress updates both the label
 * and the bar, fitting the 64-bit counts into the bar's int range.
 */
#include "playlist/progress_form.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace melodrift {

namespace {

// Clamps to the bar's range: 3000000000 becomes INT_MAX, and -5 becomes 0.
int BarValue(int64_t value) {
  return static_cast<int>(std::clamp<int64_t>(value, 0, INT_MAX));
}

}  // namespace

TProgressForm::TProgressForm(QWidget* main_window)
    : ProgressWindow(main_window, QStringLiteral("Playlist Progress")) {
  Label1 = new QLabel(QStringLiteral("0 of 0"), this);
  Label1->setObjectName("Label1");
  Label1->setAlignment(Qt::AlignCenter);
  QFont font = Label1->font();
  font.setBold(true);
  Label1->setFont(font);
  SetStatusLabel(Label1);
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName("ProgressBar1");
  // The range starts at 0 to 1 so the bar is never a busy indicator.
  ProgressBar1->setRange(0, 1);
  ProgressBar1->setValue(0);
  ProgressBar1->setTextVisible(false);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 12, 16, 12);
  layout->addWidget(Label1);
  layout->addWidget(ProgressBar1);
  layout->addWidget(Button1, 0, Qt::AlignHCenter);
  setFixedSize(300, 120);
}

void TProgressForm::SetProgress(int64_t visited, int64_t rows) {
  // A maximum of 0 would turn the bar into a busy indicator.
  ProgressBar1->setRange(0, std::max(BarValue(rows), 1));
  // The value is capped at the maximum. With visited 12 and rows 10, the bar is full while the
  // label reads "12 of 10".
  ProgressBar1->setValue(std::min(BarValue(visited), ProgressBar1->maximum()));
  Label1->setText(QStringLiteral("%1 of %2").arg(visited).arg(rows));
}

}  // namespace melodrift
