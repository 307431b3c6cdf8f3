/*
 * The playlist parameter window: it builds the size limit (three radio buttons, each with a number
 * field), the seconds filter with two digit-only spin fields, the artist and boost radio groups
 * and two 1 to 5 sliders. It hands out their state through a PlaylistSettings object that reads
 * the controls on every call and keeps no copy. That object holds a reference to the form, which
 * owns it, so it lives exactly as long as the form. The window is modeless, only hidden by Close,
 * and centred over the main window on its first showing only.
 */
#include "playlist/parameter_form.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

#include "base/qt_window_place.h"

namespace melodrift {

namespace {

// Nine digits always fit in an int (at most 999,999,999), so the toInt in validate cannot
// overflow.
constexpr int kMaxSpinDigits = 9;

// A spin field that takes digits only. What is typed may lie outside the range until the
// field loses the focus; then it is clamped, and a text that is no number becomes the minimum.
class SpinEdit final : public QSpinBox {
 public:
  SpinEdit(int minimum, int maximum, int value, QWidget* parent) : QSpinBox(parent) {
    setRange(minimum, maximum);
    setValue(value);
    // An entry left out of range becomes the nearest bound when the field loses the focus, instead
    // of going back to the last accepted value.
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
  }

  // An empty text is Intermediate so the field can be cleared and retyped. Any non-digit, a minus
  // sign included, is Invalid and never enters the field. A number out of range is Intermediate:
  // 950 may be typed into SpinMin (0 to 900) and becomes 900 only when the focus leaves.
  QValidator::State validate(QString& input, int&) const override {
    if (input.isEmpty()) return QValidator::Intermediate;
    if (input.size() > kMaxSpinDigits) return QValidator::Invalid;
    for (QChar c : input) {
      if (c < u'0' || c > u'9') return QValidator::Invalid;
    }
    const int value = input.toInt();
    return value >= minimum() && value <= maximum() ? QValidator::Acceptable
                                                    : QValidator::Intermediate;
  }

  // Without a number (ok false, as for an empty field) the text becomes the minimum: an empty
  // SpinMax turns into "1", and 9999 in it becomes "9000".
  void fixup(QString& input) const override {
    bool ok = false;
    const int value = input.toInt(&ok);
    input = QString::number(ok ? std::clamp(value, minimum(), maximum()) : minimum());
  }
};

// The value of a spin field as its text says at this moment: a text that is not an integer
// reads as the minimum.
int SpinValue(const QSpinBox& spin) {
  // The text is read instead of value(), so a setting read while the field still has the focus
  // sees what is typed, even an out-of-range number not yet clamped.
  const std::optional<int32_t> value = ParseInteger(spin.cleanText().toStdString());
  return value ? *value : spin.minimum();
}

QSlider* LevelBar(QWidget* parent) {
  auto* bar = new QSlider(Qt::Horizontal, parent);
  // Five notches starting in the middle. A page step of 1 makes a click in the groove move one
  // notch only.
  bar->setRange(1, 5);
  bar->setValue(3);
  bar->setPageStep(1);
  bar->setSingleStep(1);
  bar->setTickPosition(QSlider::TicksBelow);
  bar->setTickInterval(1);
  return bar;
}

// Field text as the program holds text: ISO-8859-1 (anything else is no digit anyway).
std::string FieldText(const QLineEdit& edit) {
  return edit.text().toLatin1().toStdString();
}

}  // namespace

// ---------------------------------------------------------------- radio group

TRadioGroup::TRadioGroup(const QString& caption, const QStringList& items, int columns, int checked,
                         QWidget* parent)
    : QGroupBox(caption, parent), group_(new QButtonGroup(this)) {
  // Items fill the grid row by row: with 3 columns, item 4 sits in row 1, column 1. Each button's
  // id is its index, so checkedId gives the item's position.
  auto* layout = new QGridLayout(this);
  for (int i = 0; i < items.size(); ++i) {
    auto* item = new QRadioButton(items[i], this);
    group_->addButton(item, i);
    layout->addWidget(item, i / columns, i % columns);
    items_.push_back(item);
  }
  // An index outside the items checks nothing, which leaves the group with no checked item.
  SetItemIndex(checked);
}

int TRadioGroup::ItemIndex() const {
  // -1 when no item is checked.
  return group_->checkedId();
}

void TRadioGroup::SetItemIndex(int index) {
  if (QRadioButton* item = Item(index)) item->setChecked(true);
}

QRadioButton* TRadioGroup::Item(int index) const {
  return index >= 0 && static_cast<size_t>(index) < items_.size()
             ? items_[static_cast<size_t>(index)]
             : nullptr;
}

// ---------------------------------------------------------------- settings

class TParameterForm::ControlSettings final : public PlaylistSettings {
 public:
  explicit ControlSettings(const TParameterForm& form) : form_(form) {}

  bool FilterOn() const override { return form_.FilterBox->isChecked(); }
  int SpinMin() const override { return SpinValue(*form_.SpinMin); }
  int SpinMax() const override { return SpinValue(*form_.SpinMax); }
  // The item's index is cast straight to the enum, so the order of the captions (Off, Same,
  // Different; Off, Low, High, Auto) must follow the enums' order.
  melodrift::ArtistFilter ArtistFilter() const override {
    return static_cast<melodrift::ArtistFilter>(form_.ArtistGroup->ItemIndex());
  }
  melodrift::BoostType BoostType() const override {
    return static_cast<melodrift::BoostType>(form_.BoostRadio->ItemIndex());
  }
  int BoostWeight() const override { return form_.BoostBar->value(); }
  int RandomLevel() const override { return form_.RandomBar->value(); }
  // The count limit is what remains when neither Time nor Size is checked.
  LimitKind Limit() const override {
    if (form_.TimeButton->isChecked()) return LimitKind::kTime;
    if (form_.SizeButton->isChecked()) return LimitKind::kSize;
    return LimitKind::kCount;
  }
  // The fields' raw text is returned; no number is checked or parsed here.
  std::string SongsText() const override { return FieldText(*form_.Edit1); }
  std::string MinutesText() const override { return FieldText(*form_.Edit2); }
  std::string MegabytesText() const override { return FieldText(*form_.Edit3); }

 private:
  const TParameterForm& form_;
};

// ---------------------------------------------------------------- window

TParameterForm::TParameterForm(QWidget* main_window)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      main_window_(main_window),
      settings_(std::make_unique<ControlSettings>(*this)) {
  setWindowTitle(QStringLiteral("Playlist Parameters"));
  setModal(false);

  // The size limit: one of three, each with its number.
  auto* limits = new QGroupBox(this);
  auto* limit_grid = new QGridLayout(limits);
  auto limit_row = [&](int row, const QString& caption, const QString& value, const QString& unit,
                       QRadioButton*& button, QLineEdit*& edit) {
    button = new QRadioButton(caption, limits);
    edit = new QLineEdit(value, limits);
    edit->setMaximumWidth(70);
    limit_grid->addWidget(button, row, 0);
    limit_grid->addWidget(edit, row, 1);
    limit_grid->addWidget(new QLabel(unit, limits), row, 2);
  };
  limit_row(0, QStringLiteral("Count"), QStringLiteral("40"), QStringLiteral("Songs"), CountButton,
            Edit1);
  limit_row(1, QStringLiteral("Time"), QStringLiteral("80"), QStringLiteral("Minutes"), TimeButton,
            Edit2);
  limit_row(2, QStringLiteral("Size"), QStringLiteral("700"), QStringLiteral("MB"), SizeButton,
            Edit3);
  limit_grid->setColumnStretch(3, 1);
  CountButton->setChecked(true);  // the three share their parent, so they exclude each other

  FilterBox = new QCheckBox(QStringLiteral("Seconds Filter"), this);
  // Defaults of 135 and 285 seconds. Both fields stay disabled until FilterBox is checked.
  SpinMin = new SpinEdit(0, 900, 135, this);
  SpinMax = new SpinEdit(1, 9000, 285, this);
  SpinMin->setToolTip(QStringLiteral("Tracks must be longer than this many seconds"));
  SpinMax->setToolTip(QStringLiteral("Tracks must be shorter than this many seconds"));
  SpinMin->setEnabled(false);
  SpinMax->setEnabled(false);
  // toggled is also raised by a setChecked from code, so the spin fields follow the box whichever
  // way it changes.
  connect(FilterBox, &QCheckBox::toggled, this, &TParameterForm::FilterBoxClick);
  auto* filter_row = new QHBoxLayout;
  filter_row->addWidget(FilterBox);
  filter_row->addStretch();
  filter_row->addWidget(SpinMin);
  filter_row->addWidget(SpinMax);

  ArtistGroup = new TRadioGroup(
      QStringLiteral("Artist Filter"),
      {QStringLiteral("Off"), QStringLiteral("Same"), QStringLiteral("Different")}, 3, 0, this);
  BoostRadio = new TRadioGroup(QStringLiteral("Boost Type"),
                               {QStringLiteral("Off"), QStringLiteral("Low"),
                                QStringLiteral("High"), QStringLiteral("Auto")},
                               4, 3, this);

  BoostBar = LevelBar(this);
  RandomBar = LevelBar(this);
  auto* bars = new QGridLayout;
  bars->addWidget(new QLabel(QStringLiteral("Boost"), this), 0, 0);
  bars->addWidget(BoostBar, 0, 1);
  bars->addWidget(new QLabel(QStringLiteral("Random"), this), 1, 0);
  bars->addWidget(RandomBar, 1, 1);

  CloseButton = new QPushButton(QStringLiteral("Close"), this);
  connect(CloseButton, &QPushButton::clicked, this, &TParameterForm::CloseButtonClick);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(CloseButton);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(limits);
  layout->addLayout(filter_row);
  layout->addWidget(ArtistGroup);
  layout->addWidget(BoostRadio);
  layout->addLayout(bars);
  layout->addLayout(buttons);
  // The window takes the layout's size and cannot be resized.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  const std::pair<QWidget*, const char*> names[] = {
      {CountButton, "CountButton"}, {Edit1, "Edit1"},
      {TimeButton, "TimeButton"},   {Edit2, "Edit2"},
      {SizeButton, "SizeButton"},   {Edit3, "Edit3"},
      {FilterBox, "FilterBox"},     {SpinMin, "SpinMin"},
      {SpinMax, "SpinMax"},         {ArtistGroup, "ArtistGroup"},
      {BoostRadio, "BoostRadio"},   {BoostBar, "BoostBar"},
      {RandomBar, "RandomBar"},     {CloseButton, "CloseButton"}};
  // The object names let the widgets be found by name with findChild.
  for (const auto& [widget, name] : names) widget->setObjectName(name);
}

TParameterForm::~TParameterForm() = default;

const PlaylistSettings& TParameterForm::Settings() const {
  return *settings_;
}

void TParameterForm::ShowWindow() {
  // Raising and activating bring an already visible window to the front as well.
  show();
  raise();
  activateWindow();
}

void TParameterForm::showEvent(QShowEvent* event) {
  StayAbove(*this, main_window_);
  QDialog::showEvent(event);
  // Centred once; afterwards it opens where the user left it. The frame's size is known once
  // the window is shown.
  if (main_window_ != nullptr && !placed_) {
    QRect frame = frameGeometry();
    frame.moveCenter(main_window_->frameGeometry().center());
    move(frame.topLeft());
  }
  // This is set even without a main window, so later showings never centre the window again.
  placed_ = true;
}

void TParameterForm::FilterBoxClick() {
  SpinMin->setEnabled(FilterBox->isChecked());
  SpinMax->setEnabled(FilterBox->isChecked());
}

void TParameterForm::CloseButtonClick() {
  // The form and its controls survive, so Settings() stays valid and the values are kept for the
  // next opening.
  hide();
}

}  // namespace melodrift
