// The About, converter search and uninstall survey windows, the web commands
// and the update check as the windows run it. A fake xdg-open first on PATH
// records what each command hands to the desktop.
//
// Before Qt: the image sets have a member named like Qt's "slots" keyword.
#include "gfx/image_sets.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "core/program.h"
#include "core/settings.h"
#include "i18n/catalogue.h"
#include "platform/data_folder.h"
#include "platform/date.h"
#include "platform/desktop_open.h"
#include "support/fake_opener.h"
#include "support/program.h"
#include "ui/about/about_window.h"
#include "ui/about/converter_search_window.h"
#include "ui/about/info_commands.h"
#include "ui/about/uninstall_survey.h"
#include "ui/messages.h"
#include "update/local_server.h"
#include "update/web_address.h"
#include "persist/session.h"

using namespace tarvex;
using Calls = std::vector<std::vector<std::string>>;

namespace {

std::vector<std::string>& shownMessages() {
  static std::vector<std::string> messages;
  return messages;
}

void recordMessage(MessageKind kind, std::string_view title, std::string_view text) {
  shownMessages().push_back(std::string(kind == MessageKind::Error ? "error " : "warning ") + std::string(title) +
                            " / " + std::string(text));
}

void saveScreenshot(QWidget* window, const QString& name) {
  const std::filesystem::path folder = std::filesystem::path(test::buildDir()) / "screenshots" / "ui_about";
  std::filesystem::create_directories(folder);
  window->grab().save(QString::fromStdString((folder / name.toStdString()).string()));
}

// Answers the next message box that opens: records its title and text and
// presses `button`.
void answerNextBox(QStringList* seen, QMessageBox::StandardButton button) {
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, poll, [poll, seen, button] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    seen->append(box->windowTitle() + " / " + box->text());
    box->button(button)->click();
    poll->deleteLater();
  });
  poll->start(10);
}

// Nothing was opened: a marker opened now is the only call that arrives
// (the opener runs in the background, so an empty list alone proves little).
bool nothingOpened(test::FakeOpener& opener) {
  openWithDesktop("marker");
  return opener.calls(1) == Calls{{"marker"}};
}

}  // namespace

class AboutWindowsTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<test::FakeOpener> opener_;
  std::unique_ptr<QWidget> main_;

 private slots:
  void initTestCase() {
    LoadCatalogue();
    loadBuiltinImages(programImages());
    setMessageHandler(recordMessage);
    opener_ = std::make_unique<test::FakeOpener>();
    main_ = std::make_unique<QWidget>();
    main_->setGeometry(100, 100, 510, 260);
    main_->show();
  }

  void init() {
    opener_->clear();
    shownMessages().clear();
  }

  void cleanupTestCase() { setMessageHandler(nullptr); }

  void aboutWindowShowsTheProgramAndItsAddresses() {
    QDialog* about = createAboutWindow(main_.get());
    QCOMPARE(about->size(), QSize(360, 240));
    QCOMPARE(about->windowTitle(), QString("About..."));
    QCOMPARE(about->findChild<QLabel*>("title")->text(), QString("Velmora BMP to JPG 2.7"));
    QVERIFY(!about->findChild<QLabel*>("banner")->pixmap().isNull());
    auto* web = about->findChild<QLabel*>("webLink");
    auto* mail = about->findChild<QLabel*>("mailLink");
    QCOMPARE(web->accessibleName(), QString("https://www.velmora.example/"));
    QCOMPARE(mail->accessibleName(), QString("support@velmora.example"));
    about->show();
    saveScreenshot(about, "about.png");
    // One at a time: two openers started together may record in either order.
    emit web->linkActivated("open");
    QCOMPARE(opener_->calls(1), (Calls{{"https://www.velmora.example/"}}));
    emit mail->linkActivated("open");
    QCOMPARE(opener_->calls(2), (Calls{{"https://www.velmora.example/"}, {"mailto:support@velmora.example"}}));
    delete about;
  }

  // Every control reaches assistive tools under its caption.
  void controlsCarryTheirCaptionsAsAccessibleNames_data() {
    QTest::addColumn<int>("window");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("About") << 0 << QStringList{"https://www.velmora.example/", "support@velmora.example", "OK"};
    QTest::newRow("converter search") << 1 << QStringList{"From:", "To:", "Search"};
    QTest::newRow("uninstall survey") << 2 << QStringList{"Full Uninstall - Visit Uninstall Center", "Next"};
  }

  void controlsCarryTheirCaptionsAsAccessibleNames() {
    QFETCH(int, window);
    QFETCH(QStringList, names);
    std::unique_ptr<QDialog> dialog(window == 0   ? createAboutWindow(main_.get())
                                    : window == 1 ? createConverterSearchWindow(main_.get())
                                                  : createUninstallSurvey());
    dialog->show();
    QStringList found;
    for (QWidget* control : dialog->findChildren<QWidget*>()) {
      if (control->focusPolicy() == Qt::NoFocus) continue;
      QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
      QVERIFY(accessible);
      found << accessible->text(QAccessible::Name);
    }
    found.sort();
    names.sort();
    QCOMPARE(found, names);
  }

  void aboutWindowClosesWithOkEnterAndEscape_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("OK button") << 0;
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("Escape") << int(Qt::Key_Escape);
  }

  void aboutWindowClosesWithOkEnterAndEscape() {
    QFETCH(int, key);
    showAboutWindow(main_.get());
    auto* about = main_->findChild<QDialog*>("aboutWindow");
    QVERIFY(about);
    QVERIFY(QTest::qWaitForWindowExposed(about));
    QCOMPARE(QApplication::activeModalWidget(), about);
    if (key == 0) about->findChild<QPushButton*>("ok")->click();
    else QTest::keyClick(about, Qt::Key(key));
    QTRY_VERIFY(!main_->findChild<QDialog*>("aboutWindow"));
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
  }

  void converterSearchOpensTheFindPage_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("address");  // empty: the warning, and the window stays
    QTest::newRow("JPEG-2000 to png") << "JPEG-2000" << "png" << "https://www.velmora.example/find/jpeg2000-png/";
    QTest::newRow("BMP to Tiff") << "BMP" << "Tiff" << "https://www.velmora.example/find/bmp-tiff/";
    QTest::newRow("16 letters cut to 12") << "abcdefghijklmnop" << "gif"
                                          << "https://www.velmora.example/find/abcdefghijkl-gif/";
    QTest::newRow("shell text is only text") << "\"; rm -rf ~" << "png" << "https://www.velmora.example/find/rmrf-png/";
    QTest::newRow("punctuation only") << "-.-!" << "png" << "";
    QTest::newRow("target empty") << "bmp" << "" << "";
  }

  void converterSearchOpensTheFindPage() {
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(QString, address);
    showConverterSearch(main_.get());
    QPointer<QDialog> search = main_->findChild<QDialog*>("converterSearchWindow");
    QVERIFY(search);
    QCOMPARE(search->size(), QSize(370, 60));
    QCOMPARE(search->windowTitle(), QString("Find a File Converter"));
    QVERIFY(QTest::qWaitForWindowExposed(search));
    auto* from = search->findChild<QLineEdit*>("source");
    auto* to = search->findChild<QLineEdit*>("target");
    QTRY_COMPARE(QApplication::focusWidget(), from);
    QTest::keyClicks(from, source);
    QTest::keyClicks(to, target);
    if (QTest::currentDataTag() == QByteArray("JPEG-2000 to png")) saveScreenshot(search, "converter_search.png");
    QTest::keyClick(to, Qt::Key_Return);
    if (address.isEmpty()) {
      QCOMPARE(shownMessages(),
               std::vector<std::string>{"warning Warning / Please, fill all required fields and try again!"});
      QVERIFY(search && search->isVisible());
      search->close();
      QTRY_VERIFY(!search);
      QVERIFY(nothingOpened(*opener_));
      return;
    }
    QTRY_VERIFY(!search);
    QCOMPARE(opener_->calls(1), (Calls{{address.toStdString()}}));
  }

  // The warning of the search belongs to the search window: once it is
  // answered the focus is back there, so Escape closes the search.
  void searchWarningBelongsToTheSearchWindow() {
    bindMessageBoxes(main_.get());
    showConverterSearch(main_.get());
    QPointer<QDialog> search = main_->findChild<QDialog*>("converterSearchWindow");
    QVERIFY(search);
    QVERIFY(QTest::qWaitForWindowExposed(search));
    QWidget* owner = nullptr;
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, &owner] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      owner = box->parentWidget();
      box->button(QMessageBox::Ok)->click();
      poll->deleteLater();
    });
    poll->start(10);
    QTest::keyClick(search->findChild<QLineEdit*>("source"), Qt::Key_Return);
    setMessageHandler(recordMessage);
    QCOMPARE(owner, search.data());
    QTRY_COMPARE(QApplication::activeWindow(), search.data());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!search);
    QVERIFY(nothingOpened(*opener_));
  }

  // Without a working opener each command says what to open by hand.
  void unopenedTargetsAreNamed_data() {
    QTest::addColumn<QString>("opener");  // "": none on PATH; else the script's status
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("byHand");
    const QString manual = QString::fromStdString(manualPath());
    QTest::newRow("no opener, manual") << "" << 2 << manual;
    QTest::newRow("no opener, feedback") << "" << 1 << "support@velmora.example";
    QTest::newRow("opener fails, homepage") << "3" << 0 << "https://www.velmora.example/tarvex/";
    QTest::newRow("opener fails, manual") << "4" << 2 << manual;
  }

  void unopenedTargetsAreNamed() {
    QFETCH(QString, opener);
    QFETCH(int, command);
    QFETCH(QString, byHand);
    test::TempDir bin;
    if (!opener.isEmpty()) {
      const std::filesystem::path script = bin / "xdg-open";
      test::writeFile(script, "#!/bin/sh\nexit " + opener.toStdString() + "\n");
      std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    }
    const std::string oldPath = std::getenv("PATH");
    setenv("PATH", bin.path().c_str(), 1);
    void (*const commands[])() = {visitHomepage, sendFeedback, openManual};
    commands[command]();
    setenv("PATH", oldPath.c_str(), 1);
    QTRY_COMPARE(shownMessages().size(), size_t(1));
    QCOMPARE(QString::fromStdString(shownMessages()[0]),
             "warning Warning / Nothing on this desktop could open it (xdg-open is missing or failed). "
             "Open it by hand:\n" + byHand);
  }

  // An opener that works says nothing, also after it has ended.
  void openedTargetsSayNothing() {
    visitHomepage();
    QCOMPARE(opener_->calls(1), (Calls{{"https://www.velmora.example/tarvex/"}}));
    QTest::qWait(300);
    QCOMPARE(shownMessages(), std::vector<std::string>{});
  }

  void webCommandsOpenTheirTargets_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("target");
    QTest::newRow("Visit Homepage") << 0 << "https://www.velmora.example/tarvex/";
    QTest::newRow("Send Feedback") << 1
                                   << "mailto:support@velmora.example?subject=Velmora%20BMP%20to%20JPG%202.7%20Feedback";
    QTest::newRow("Manual") << 2 << QString::fromStdString(manualPath());
  }

  void webCommandsOpenTheirTargets() {
    QFETCH(int, command);
    QFETCH(QString, target);
    void (*const commands[])() = {visitHomepage, sendFeedback, openManual};
    commands[command]();
    QCOMPARE(opener_->calls(1), (Calls{{target.toStdString()}}));
  }

  // The manual is copied beside the program by the build.
  void manualShipsBesideTheProgram() {
    const std::string path = manualPath();
    QVERIFY2(std::filesystem::is_regular_file(path), path.c_str());
    QVERIFY(test::readFile(path).find("<h2 id=\"mask\">") != std::string::npos);
  }

  void uninstallSurveyOpensThePageOnlyWhenAsked_data() {
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("next");  // false: the close box
    QTest::addColumn<bool>("opens");
    QTest::newRow("Next, box set") << true << true << true;
    QTest::newRow("Next, box cleared") << false << true << false;
    QTest::newRow("close box") << true << false << false;
  }

  void uninstallSurveyOpensThePageOnlyWhenAsked() {
    QFETCH(bool, checked);
    QFETCH(bool, next);
    QFETCH(bool, opens);
    std::unique_ptr<QDialog> survey(createUninstallSurvey());
    QCOMPARE(survey->size(), QSize(300, 100));
    QCOMPARE(survey->windowTitle(), QString("Uninstall"));
    auto* box = survey->findChild<QCheckBox*>("visitCentre");
    QCOMPARE(box->text(), QString("Full Uninstall - Visit Uninstall Center"));
    QVERIFY(box->isChecked());
    QTimer::singleShot(0, survey.get(), [&] {
      if (QTest::currentDataTag() == QByteArray("Next, box set")) saveScreenshot(survey.get(), "uninstall_survey.png");
      box->setChecked(checked);
      if (next) survey->findChild<QPushButton*>("next")->click();
      else survey->close();
    });
    survey->exec();
    if (opens) QCOMPARE(opener_->calls(1), (Calls{{"https://www.velmora.example/tarvex/uninstall.html"}}));
    else QVERIFY(nothingOpened(*opener_));
  }

  void updateCheckShowsTheServersAnswer_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("box");
    QTest::newRow("same version") << "270" << "No Update / There is no update of Velmora BMP to JPG yet. "
                                              "You're using the most recent version.";
    QTest::newRow("newer, answered No")
        << "271" << "New Update / A new version of Velmora BMP to JPG is available! Are you ready to download it right now?";
  }

  // The window's side of the check: the fetch runs off the window's thread,
  // the window is blocked meanwhile and usable again afterwards.
  void updateCheckShowsTheServersAnswer() {
    QFETCH(QString, body);
    QFETCH(QString, box);
    test::LocalServer server(test::LocalServer::Mode::Reply, "HTTP/1.0 200 OK\r\n\r\n" + body.toStdString());
    setenv(kVendorServerVariable, server.address().c_str(), 1);
    QStringList seen;
    answerNextBox(&seen, body == "271" ? QMessageBox::No : QMessageBox::Ok);
    checkForUpdateNow(main_.get());
    unsetenv(kVendorServerVariable);
    QCOMPARE(seen, QStringList{box});
    QVERIFY(main_->isEnabled());
    QVERIFY(nothingOpened(*opener_));
  }

  // While the server has not answered, the window is disabled yet still
  // turning its events (the timer below runs).
  void windowIsDisabledWhileTheCheckWaits() {
    test::LocalServer server(test::LocalServer::Mode::Held, "HTTP/1.0 200 OK\r\n\r\n270");
    setenv(kVendorServerVariable, server.address().c_str(), 1);
    bool enabledWhileWaiting = true;
    QTimer::singleShot(0, main_.get(), [&] {
      enabledWhileWaiting = main_->isEnabled();
      server.release();
    });
    QStringList seen;
    answerNextBox(&seen, QMessageBox::Ok);
    checkForUpdateNow(main_.get());
    unsetenv(kVendorServerVariable);
    QVERIFY(!enabledWhileWaiting);
    QVERIFY(main_->isEnabled());
    QCOMPARE(seen.size(), 1);
    QVERIFY(seen[0].startsWith("No Update / "));
  }

  void scheduledCheckAsksFirstAndMovesTheDate() {
    ConversionSettings& s = settings();
    s.updateRange = 1;
    s.updateDate = nowDateValue() - 8 * 24 * 60 * 60;
    QStringList seen;
    answerNextBox(&seen, QMessageBox::No);
    runScheduledUpdateCheck(main_.get());
    QCOMPARE(seen, QStringList{"Check for Updates / Do you want to check for updates?"});
    QVERIFY(s.updateDate >= nowDateValue() - 60);
  }
};

QTEST_MAIN(AboutWindowsTest)
#include "about_windows_test.moc"
