// The program's message and confirmation boxes: only Yes confirms.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <functional>

#include "base/qt_dialogs.h"
#include "tests/support/temp_dir.h"

namespace melodrift {
namespace {

// Acts on the box that the next call opens, from inside its event loop.
void WhenBoxOpens(std::function<void(QMessageBox&)> act) {
  QTimer::singleShot(0, [act = std::move(act)] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    act(*box);
  });
}

TEST(QtDialogsTest, ConfirmIsTrueOnlyForYes) {
  QtDialogs dialogs;
  struct Case {
    const char* what;
    std::function<void(QMessageBox&)> answer;
    bool confirmed;
  };
  const Case cases[] = {
      {"Yes", [](QMessageBox& b) { b.button(QMessageBox::Yes)->click(); }, true},
      {"No", [](QMessageBox& b) { b.button(QMessageBox::No)->click(); }, false},
      {"Enter on the default button", [](QMessageBox& b) { b.defaultButton()->click(); }, false},
      {"closed without an answer", [](QMessageBox& b) { b.reject(); }, false},
  };
  for (const Case& c : cases) {
    QString text;
    QString title;
    WhenBoxOpens([&](QMessageBox& box) {
      text = box.text();
      title = box.windowTitle();
      c.answer(box);
    });
    EXPECT_EQ(dialogs.Confirm("Sure you want to delete entire library?"), c.confirmed) << c.what;
    EXPECT_EQ(text, "Sure you want to delete entire library?");
    EXPECT_EQ(title, QCoreApplication::applicationName());
  }
}

TEST(QtDialogsTest, ShowMessageShowsPathBytesAsTheFileSystemNamesThem) {
  QtDialogs dialogs;
  QString text;
  WhenBoxOpens([&](QMessageBox& box) {
    text = box.text();
    box.accept();
  });
  dialogs.ShowMessage("Could not read \"/music/d\xC3\xA9j\xC3\xA0.mp3\"");
  EXPECT_EQ(text, QStringLiteral("Could not read \"/music/d\u00e9j\u00e0.mp3\""));
}

// A folder name typed into the folder chooser that does not exist yet is created after a Yes
// (Qt's own chooser refused it with "Directory not found").
TEST(QtDialogsTest, TheFolderChooserCreatesATypedNewFolderAfterAsking) {
  testing::TempDir dir;
  QtDialogs dialogs;
  struct Case {
    const char* name;
    bool yes;
  };
  for (const Case& c : {Case{"kept out", false}, Case{"New Mix", true}}) {
    const std::string wanted = dir.File(c.name);
    QString question;
    QTimer::singleShot(0, [&] {
      auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(chooser, nullptr);
      WhenBoxOpens([&, chooser](QMessageBox& box) {
        question = box.text();
        box.button(c.yes ? QMessageBox::Yes : QMessageBox::No)->click();
        if (!c.yes) chooser->reject();  // the chooser stays open after a No
      });
      chooser->selectFile(QString::fromStdString(wanted));
      // As the chooser's own button does (accept() is protected in QFileDialog).
      QMetaObject::invokeMethod(chooser, "accept", Qt::DirectConnection);
    });
    const std::optional<std::string> chosen = dialogs.ChooseFolder("Copy files to", dir.path());
    EXPECT_EQ(question.toStdString(), "The folder \"" + wanted + "\" does not exist. Create it?");
    EXPECT_EQ(std::filesystem::is_directory(wanted), c.yes) << c.name;
    EXPECT_EQ(chosen.has_value(), c.yes) << c.name;
    if (chosen) {
      EXPECT_EQ(*chosen, wanted);
    }
  }
}

}  // namespace
}  // namespace melodrift
