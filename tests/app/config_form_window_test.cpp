// The configuration wizard: its texts, its place, and what its two buttons do.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "app/config_form.h"

namespace melodrift {
namespace {

TEST(ConfigFormTest, ShowsItsTextAndButtonsWithoutBlocking) {
  QWidget owner;
  // The owner gets a fixed place and size so the centre comparison below has a known reference
  // point.
  owner.setGeometry(200, 150, 467, 400);
  TConfigForm wizard(&owner);
  EXPECT_EQ(wizard.windowTitle(), "Configuration Wizard");
  EXPECT_TRUE(wizard.windowFlags() & Qt::WindowStaysOnTopHint);
  auto* text = wizard.findChild<QLabel*>("WizardText");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(),
            "There are no files in your Melodrift MP3 library.  Would you like to add files now?");
  EXPECT_EQ(wizard.SpButton1->text(), "Add");
  EXPECT_EQ(wizard.SpButton1->toolTip(), "Add MP3 files");
  EXPECT_EQ(wizard.CloseButton->text(), "Skip");
  EXPECT_EQ(wizard.CloseButton->toolTip(), "Close configuration wizard");

  // ShowCentredOn returns while the wizard stays open, so the test can go on to check that it is
  // shown and not modal.
  wizard.ShowCentredOn(owner);
  EXPECT_TRUE(wizard.isVisible());
  EXPECT_FALSE(wizard.isModal());
  // The frame centres are compared; a Manhattan length of at most 2 allows a pixel or two of
  // rounding across both axes.
  const QPoint offset = wizard.frameGeometry().center() - owner.frameGeometry().center();
  EXPECT_LE(offset.manhattanLength(), 2) << "centred on the main window";
  // The whole text fits: nothing of it is cut.
  EXPECT_GE(text->height(), text->heightForWidth(text->width()));
}

TEST(ConfigFormTest, AddHidesAndAsksForAddFilesSkipOnlyHides) {
  QWidget owner;
  TConfigForm wizard(&owner);
  QSignalSpy add(&wizard, &TConfigForm::AddFilesRequested);

  wizard.ShowCentredOn(owner);
  bool hidden_when_asked = false;
  // A same-thread connection runs this lambda during the emission, so it records whether the
  // wizard was already hidden when the signal fired.
  QObject::connect(&wizard, &TConfigForm::AddFilesRequested,
                   [&] { hidden_when_asked = !wizard.isVisible(); });
  QTest::mouseClick(wizard.SpButton1, Qt::LeftButton);
  EXPECT_EQ(add.count(), 1);
  EXPECT_TRUE(hidden_when_asked) << "the wizard is gone before the folder choice";

  // The wizard is shown again because Add hid it; Skip must hide it without emitting, so the count
  // stays at 1.
  wizard.ShowCentredOn(owner);
  QTest::mouseClick(wizard.CloseButton, Qt::LeftButton);
  EXPECT_FALSE(wizard.isVisible());
  EXPECT_EQ(add.count(), 1);
}

// The wizard opens with the keyboard: Enter is its default button, "Add".
TEST(ConfigFormTest, OpensWithTheKeyboardSoThatEnterAdds) {
  QWidget owner;
  // The owner is shown so that the wizard can become the active window; the wait fails on timeout
  // and the ASSERT ends the test.
  owner.show();
  TConfigForm wizard(&owner);
  QSignalSpy add(&wizard, &TConfigForm::AddFilesRequested);
  wizard.ShowCentredOn(owner);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&wizard));
  EXPECT_TRUE(wizard.SpButton1->hasFocus());
  // Return goes to whichever widget has focus, so Add is reached only if focus and the default
  // button both lead to it.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(add.count(), 1);
}

}  // namespace
}  // namespace melodrift
