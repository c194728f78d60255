// The main window as a user meets it: its layout at every width, drops, the
// input field and the output folder history, the format box, the exit
// sequence. Offscreen, with a home of its own.
#include "ui_fixture.h"
#include "ui/main_window.h"

#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QMimeData>
#include <QPointer>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "core/input_files.h"
#include "persist/preferences.h"
#include "platform/instance_handover.h"
#include "platform/paths.h"
#include "support/bmp_fixture.h"
#include "support/program.h"
#include "ui/commands.h"
#include "ui/desktop_mode.h"
#include "ui/on_screen.h"
#include "persist/session.h"

namespace tarvex {

using test::TempDir;

class MainWindowTest : public QObject {
  Q_OBJECT

 private:
  test::WindowBench bench_;
  MainWindow& openWindow() { return bench_.openWindow(); }
  std::string bitmap(const std::string& name) { return bench_.bitmap(name); }
  std::string folder(const std::string& name) { return bench_.folder(name); }
  const TempDir& dir() const { return bench_.dir(); }
  // A drag over the window and its drop, as a file manager sends them.
  static void drop(MainWindow& w, QMimeData& data) {
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent dropped(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &dropped);
  }

 private Q_SLOTS:
  void init() { bench_.start(); }
  void cleanup() { bench_.stop(); }

  void layoutFollowsTheWidth_data() {
    QTest::addColumn<int>("requested");
    QTest::addColumn<int>("width");
    QTest::newRow("minimum") << 510 << 510;
    QTest::newRow("wide") << 900 << 900;
    QTest::newRow("too narrow") << 300 << 510;
  }
  void layoutFollowsTheWidth() {
    QFETCH(int, requested);
    QFETCH(int, width);
    MainWindow& w = openWindow();
    w.resize(requested, 500);  // the height cannot change
    QCoreApplication::processEvents();
    QCOMPARE(w.width(), width);
    QCOMPARE(w.innerHeight(), kMainInnerHeight);
    QCOMPARE(w.inputField()->geometry(), QRect(10, 20, width - 160, 20));
    QCOMPARE(w.outputFolderBox()->geometry(), QRect(10, 60, width - 160, 21));
    QCOMPARE(w.outputFormatBox()->geometry(), QRect(10, 100, width - 160, 21));
    for (int row = 0; row < 3; ++row) QCOMPARE(w.fieldButton(row)->geometry(), QRect(width - 146, 19 + 40 * row, 24, 24));
    QCOMPARE(w.convertButton()->geometry(), QRect(width - 110, 20, 100, 100));
    // The notice line sits between the fields and the status bar.
    const QRect notice = w.noticeLabel()->geometry();
    QVERIFY(notice.top() > w.outputFormatBox()->geometry().bottom());
    QVERIFY(notice.bottom() < w.centralWidget()->height());
  }

  // The menus with their Alt letters and every shortcut of each item (the
  // first is the one shown); the toolbar's tooltips carry no marks.
  void commandsAreInMenusAndToolbar() {
    MainWindow& w = openWindow();
    QStringList menuItems;
    for (QAction* menu : w.menuBar()->actions()) {
      menuItems << menu->text();
      for (QAction* item : menu->menu()->actions())
        menuItems << (item->isSeparator() ? "-" : item->text() + "|" + QKeySequence::listToString(item->shortcuts()));
    }
    const QStringList expected = {
        "&File", "&New|Ctrl+N", "-", "&Add Input File...|Ctrl+O", "Add Input &Folder...|",
        "&Select Output Folder...|", "-",
        "E&xit|Alt+X; Ctrl+Q",
        "&Converter", "&Convert|F5", "Pre&view...|F6", "-", "&Find a File Converter...|", "-", "&Preferences...|Ctrl+,",
        "&Help", "&User Manual...|F1", "-", "&Send Feedback|", "&Visit the Program's Homepage|",
        "&Check For a New Version|", "-", "&About...|"};
    QCOMPARE(menuItems, expected);
    QStringList tools;
    for (QAction* action : w.mainToolbar()->actions()) tools << (action->isSeparator() ? "-" : action->toolTip());
    QCOMPARE(tools, (QStringList{"New", "Add Input File...", "Select Output Folder...", "-", "Preferences...", "-",
                                 "Convert", "-", "User Manual...", "Send Feedback", "Visit the Program's Homepage",
                                 "Check For a New Version"}));
  }

  // Where the Alt letter goes whatever text the catalogue gives.
  void mnemonicMarksItsLetter_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<char>("letter");
    QTest::addColumn<QString>("marked");
    QTest::newRow("first letter") << "File" << 'F' << "&File";
    QTest::newRow("inside the word") << "Exit" << 'x' << "E&xit";
    QTest::newRow("first of two") << "Check For a New Version" << 'C' << "&Check For a New Version";
    QTest::newRow("other letter case") << "exit" << 'E' << "&exit";
    QTest::newRow("a literal ampersand stays visible") << "Salt & Pepper" << 'P' << "Salt && &Pepper";
    QTest::newRow("letter not in the text") << "Datei" << 'F' << "Datei";
    QTest::newRow("no letter") << "Fish & Chips" << '\0' << "Fish && Chips";
  }
  void mnemonicMarksItsLetter() {
    QFETCH(QString, text);
    QFETCH(char, letter);
    QFETCH(QString, marked);
    QCOMPARE(QString::fromStdString(withMnemonic(text.toStdString(), letter)), marked);
  }

  // Alt and a menu's letter opens it; the added shortcuts run their commands.
  void keyboardReachesMenusAndCommands_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("opensMenu");  // "" : the key closes the window
    QTest::newRow("Alt+F") << int(Qt::Key_F) << int(Qt::AltModifier) << "&File";
    QTest::newRow("Alt+C") << int(Qt::Key_C) << int(Qt::AltModifier) << "&Converter";
    QTest::newRow("Alt+H") << int(Qt::Key_H) << int(Qt::AltModifier) << "&Help";
    QTest::newRow("Ctrl+Q") << int(Qt::Key_Q) << int(Qt::ControlModifier) << "";
    QTest::newRow("Alt+X") << int(Qt::Key_X) << int(Qt::AltModifier) << "";
  }
  void keyboardReachesMenusAndCommands() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, opensMenu);
    MainWindow& w = openWindow();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTest::keyClick(&w, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    if (opensMenu.isEmpty()) {
      QTRY_VERIFY(!w.isVisible());
      return;
    }
    QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QCOMPARE(menu->title(), opensMenu);
    menu->close();
  }

  void toolbarIconSizeFollowsUiSize_data() {
    QTest::addColumn<int>("uiSize");
    QTest::addColumn<int>("pixels");
    QTest::newRow("0") << 0 << 16;
    QTest::newRow("3") << 3 << 48;
    QTest::newRow("4") << 4 << 64;
    QTest::newRow("out of range") << 9 << 16;
  }
  void toolbarIconSizeFollowsUiSize() {
    QFETCH(int, uiSize);
    QFETCH(int, pixels);
    settings().uiSize = uiSize;
    MainWindow& w = openWindow();
    QCOMPARE(w.mainToolbar()->iconSize(), QSize(pixels, pixels));
    QCOMPARE(w.innerHeight(), kMainInnerHeight);
    QVERIFY(w.noticeLabel()->geometry().bottom() < w.centralWidget()->height());
  }

  // Every control is found by its caption, as a screen reader announces it.
  void controlsCarryTheirCaptions() {
    MainWindow& w = openWindow();
    QCOMPARE(w.inputField()->accessibleName(), QString("Input File"));
    QCOMPARE(w.outputFolderBox()->accessibleName(), QString("Output Folder"));
    QCOMPARE(w.outputFormatBox()->accessibleName(), QString("Output Format"));
    QCOMPARE(w.convertButton()->accessibleName(), QString("Convert"));
    const QStringList tips = {"Add Input File...", "Select Output Folder...", "Options..."};
    for (int row = 0; row < 3; ++row) {
      QCOMPARE(w.fieldButton(row)->toolTip(), tips[row]);
      QCOMPARE(w.fieldButton(row)->accessibleName(), tips[row]);
    }
    // On Linux Qt names a drop-down list by its value; assistive tools find
    // it through the label relation to its caption.
    for (QWidget* field : {static_cast<QWidget*>(w.inputField()), static_cast<QWidget*>(w.outputFolderBox()),
                           static_cast<QWidget*>(w.outputFormatBox())}) {
      QAccessibleInterface* control = QAccessible::queryAccessibleInterface(field);
      const auto labels = control->relations(QAccessible::Label);
      QCOMPARE(labels.size(), 1);
      QCOMPARE(labels.front().first->text(QAccessible::Name), field->accessibleName() + ":");
    }
  }

  // What the field makes of the paths a user hands it. `entries` are made in
  // the test folder: "name/" a folder with one bitmap in it, "empty.bmp" a
  // file of 0 bytes, "*.png" some other file, the rest bitmaps. `shown` and
  // `kept` name entries by their place in the list.
  void inputFromSeveralPaths_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QList<int>>("kept");
    QTest::addColumn<QString>("shown");  // %0 = the first kept path
    QTest::newRow("one file dropped") << "urls" << QStringList{"in/a.bmp"} << QList<int>{0} << "%0";
    QTest::newRow("three files dropped") << "urls" << QStringList{"in/b.bmp", "in/a.bmp", "other/c.bmp"}
                                         << QList<int>{0, 1, 2} << "%0 (and 2 more)";
    QTest::newRow("three files as text") << "text" << QStringList{"in/b.bmp", "in/a.bmp", "other/c.bmp"}
                                         << QList<int>{0, 1, 2} << "%0 (and 2 more)";
    QTest::newRow("two files on the command line") << "command line" << QStringList{"in/a.bmp", "in/b.bmp"}
                                                   << QList<int>{0, 1} << "%0 (and 1 more)";
    QTest::newRow("a folder and a file on the command line") << "command line" << QStringList{"tree/", "in/a.bmp"}
                                                             << QList<int>{0, 1} << "%0 (and 1 more)";
    QTest::newRow("a folder dropped") << "urls" << QStringList{"tree/"} << QList<int>{0} << "%0";
    QTest::newRow("a folder and files") << "urls" << QStringList{"tree/", "in/a.bmp", "in/b.bmp"}
                                        << QList<int>{0, 1, 2} << "%0 (and 2 more)";
    QTest::newRow("refused ones left out")
        << "urls" << QStringList{"notes.png", "in/a.bmp", "empty.bmp", "in/b.bmp"} << QList<int>{1, 3}
        << "%0 (and 1 more)";
    QTest::newRow("one left of three is one file")
        << "text" << QStringList{"notes.png", "empty.bmp", "in/a.bmp"} << QList<int>{2} << "%0";
  }
  void inputFromSeveralPaths() {
    QFETCH(QString, how);
    QFETCH(QStringList, entries);
    QFETCH(QList<int>, kept);
    QFETCH(QString, shown);
    MainWindow& w = openWindow();
    w.resize(1000, w.height());  // wide enough for the paths: none is shortened
    QStringList paths;
    for (const QString& entry : entries) {
      const std::string name = entry.toStdString();
      std::string path;
      if (name.ends_with('/')) {
        bitmap(name + "deep/x.bmp");
        path = (dir().path() / name.substr(0, name.size() - 1)).string();
      } else if (name.ends_with(".png") || name == "empty.bmp") {
        path = (dir().path() / name).string();
        test::writeFile(path, name == "empty.bmp" ? "" : "data");
      } else {
        path = bitmap(name);
      }
      paths << toQString(path);
    }
    if (how == "urls") {
      QMimeData data;
      QList<QUrl> urls;
      for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
      data.setUrls(urls);
      drop(w, data);
    } else if (how == "text") {
      QMimeData data;
      data.setText("file://" + paths.join("\n"));
      drop(w, data);
    } else {
      // As the desktop mode hands over the file parameters of its command line.
      std::vector<std::string> parameters;
      for (const QString& path : paths) parameters.push_back(path.toStdString());
      QStringList files;
      for (const std::string& file : fileParameters(parameters)) files << toQString(file);
      QVERIFY(w.dropPaths(files));
    }
    QStringList expected;
    for (int place : kept) expected << paths[place];
    QCOMPARE(w.inputPaths(), expected);
    const QString text = QString(shown).replace("%0", expected.front());
    QCOMPARE(w.inputText(), text);
    // Read out as it shows: the caption, then the first path and how many more.
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(w.inputField());
    QCOMPARE(field->text(QAccessible::Name), QString("Input File"));
    QCOMPARE(field->text(QAccessible::Value), text);
    QCOMPARE(field->text(QAccessible::Description), expected.size() > 1 ? text : QString());
    // The output goes beside the first input: a folder's own, a file's folder.
    const std::string first = expected.front().toStdString();
    QCOMPARE(w.outputFolderText(),
             toQString(std::filesystem::is_directory(first) ? first + "/" : folderPart(first)));
  }

  // Typing in the field, the New command and a text set as typing all leave
  // the list behind; a run then takes the field's text alone.
  void typingOrNewReplacesTheList_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("typing") << "typing";
    QTest::newRow("New") << "New";
    QTest::newRow("text set") << "text set";
  }
  void typingOrNewReplacesTheList() {
    QFETCH(QString, how);
    MainWindow& w = openWindow();
    QVERIFY(w.dropPaths({toQString(bitmap("a.bmp")), toQString(bitmap("b.bmp"))}));
    QCOMPARE(w.inputPaths().size(), 2);
    QString typed;
    if (how == "typing") {
      w.inputField()->selectAll();
      QTest::keyClicks(w.inputField(), "/typed/c.bmp");
      typed = "/typed/c.bmp";
    } else if (how == "New") {
      w.runCommand(kCommandNew);
      QVERIFY(w.inputs().empty());
    } else {
      w.setInputText("/set/d.bmp");
      typed = "/set/d.bmp";
    }
    QCOMPARE(w.inputPaths(), QStringList{typed});
    QCOMPARE(w.inputText(), typed);
    QCOMPARE(w.inputField()->accessibleDescription(), QString());
    QCOMPARE(w.inputField()->toolTip(), QString());
  }

  // The folder chooser and the file chooser with several files selected, as
  // Qt's own dialogs show them; the input's button offers both.
  void choosersTakeFoldersAndSeveralFiles_data() {
    QTest::addColumn<int>("command");
    QTest::newRow("Add Input Folder") << int(kCommandSelectInputFolder);
    QTest::newRow("Add Input File, two selected") << int(kCommandSelectInputFile);
  }
  void choosersTakeFoldersAndSeveralFiles() {
    QFETCH(int, command);
    MainWindow& w = openWindow();
    w.resize(1000, w.height());  // wide enough for the paths: none is shortened
    const std::string a = bitmap("pick/a.bmp");
    const std::string b = bitmap("pick/b.bmp");
    const std::string pick = (dir().path() / "pick").string();
    const bool folderWanted = command == kCommandSelectInputFolder;
    QString title;
    test::whenReady([&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dialog) return false;
      title = dialog->windowTitle();
      dialog->setDirectory(toQString(folderWanted ? dir().path().string() : pick));
      dialog->selectFile(folderWanted ? QString("pick") : QString("\"a.bmp\" \"b.bmp\""));
      QMetaObject::invokeMethod(dialog, "accept");
      return true;
    });
    // Through the input button's menu, as a user reaches the commands there.
    QMenu* menu = w.fieldButton(0)->menu();
    QVERIFY(menu);
    QAction* item = menu->actions().at(folderWanted ? 1 : 0);
    QVERIFY(!item->icon().isNull());
    item->trigger();
    QCOMPARE(title, folderWanted ? QString("Select Input Folder") : QString("Select Input Files"));
    if (folderWanted) {
      QCOMPARE(w.inputPaths(), QStringList{toQString(pick)});
      QCOMPARE(w.inputText(), toQString(pick));
    } else {
      QCOMPARE(w.inputPaths(), (QStringList{toQString(a), toQString(b)}));
      QCOMPARE(w.inputText(), toQString(a + " (and 1 more)"));
    }
  }

  void refusedInputChangesNothing_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("empty bitmap") << "empty.bmp";
    QTest::newRow("not an input extension") << "photo.png";
  }
  void refusedInputChangesNothing() {
    QFETCH(QString, name);
    MainWindow& w = openWindow();
    const std::filesystem::path path = dir() / name.toStdString();
    test::writeFile(path, name.startsWith("empty") ? "" : "data");
    QVERIFY(!w.addInputFile(toQString(path.string())));
    QCOMPARE(w.inputText(), QString());
    QCOMPARE(w.outputFolderText(), QString());
    QVERIFY(settings().recentOutFolders.empty());
  }

  // An input set while the output folder box is empty proposes its folder.
  void inputProposesItsFolder_data() {
    QTest::addColumn<bool>("boxHasFolder");
    QTest::newRow("empty box") << false;
    QTest::newRow("box with a folder") << true;
  }
  void inputProposesItsFolder() {
    QFETCH(bool, boxHasFolder);
    MainWindow& w = openWindow();
    const std::string chosen = folder("chosen");
    if (boxHasFolder) w.showOutputFolder(toQString(chosen));
    const std::string input = bitmap("pictures/a.bmp");
    QVERIFY(w.addInputFile(toQString(input)));
    const std::string expected = boxHasFolder ? chosen : folderPart(input);
    QCOMPARE(w.outputFolderText(), toQString(expected));
    QCOMPARE(RecentOutputFolder(settings(), 0), expected);
    QCOMPARE(appState().outputFolder, expected);
    QCOMPARE(RecentOutputFolder(settings(), 1), std::string());
  }

  void historyOfOutputFolders_data() {
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QStringList>("box");
    QTest::newRow("a sixth drops the oldest")
        << QStringList{"/f1/", "/f2/", "/f3/", "/f4/", "/f5/", "/f6/"}
        << QStringList{"/f6/", "/f5/", "/f4/", "/f3/", "/f2/"};
    QTest::newRow("other letter case moves to the head")
        << QStringList{"/Photos/", "/out/", "/PHOTOS/"} << QStringList{"/PHOTOS/", "/out/"};
  }
  void historyOfOutputFolders() {
    QFETCH(QStringList, added);
    QFETCH(QStringList, box);
    MainWindow& w = openWindow();
    for (const QString& folder : added) w.showOutputFolder(folder);
    QStringList items;
    for (int i = 0; i < w.outputFolderBox()->count(); ++i) items << w.outputFolderBox()->itemText(i);
    QCOMPARE(items, box);
    QCOMPARE(w.outputFolderText(), box.first());
    QCOMPARE(toQString(settings().recentOutFolders), box.join('\t'));
  }

  void chosenOutputFolderMustExist_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<bool>("taken");
    QTest::newRow("existing folder") << "out" << true;
    QTest::newRow("missing folder") << "missing" << false;
    QTest::newRow("a file") << "file.bmp" << false;
    QTest::newRow("cancelled") << "" << false;
  }
  void chosenOutputFolderMustExist() {
    QFETCH(QString, chosen);
    QFETCH(bool, taken);
    MainWindow& w = openWindow();
    const std::string out = folder("out");
    bitmap("file.bmp");
    w.showOutputFolder("/before/");
    const QString path = chosen.isEmpty() ? QString() : toQString((dir().path() / chosen.toStdString()).string());
    QCOMPARE(w.useChosenOutputFolder(path), taken);
    QCOMPARE(w.outputFolderText(), taken ? toQString(out) : QString("/before/"));
    QCOMPARE(appState().outputFolder, taken ? out : std::string("/before/"));
  }

  void storedHistoryFillsTheBoxAtStart() {
    settings().recentOutFolders = "/a/\t\t/b/";  // an empty field is skipped
    MainWindow& w = openWindow();
    QCOMPARE(w.outputFolderBox()->count(), 2);
    QCOMPARE(w.outputFolderBox()->itemText(1), QString("/b/"));
    QCOMPARE(w.outputFolderText(), QString());  // New empties the text
  }

  void editingTheBoxSetsTheOutputFolder() {
    MainWindow& w = openWindow();
    QTest::keyClicks(w.outputFolderBox()->lineEdit(), "/typed/here");
    QCOMPARE(appState().outputFolder, std::string("/typed/here"));
  }

  void savedFormatSelectsItsItem_data() {
    QTest::addColumn<QString>("saved");
    QTest::newRow("jpg") << "jpg";
    QTest::newRow("not offered") << "png";
    QTest::newRow("unknown") << "xyz";
  }
  void savedFormatSelectsItsItem() {
    QFETCH(QString, saved);
    settings().outputFormat = saved.toStdString();
    MainWindow& w = openWindow();
    QCOMPARE(w.outputFormatBox()->count(), 1);
    QCOMPARE(w.outputFormatBox()->currentIndex(), 0);
    QCOMPARE(w.outputFormatBox()->currentText(), QString("JPG (JPEG File Format)"));
    QCOMPARE(w.selectedFormatKey(), std::string("jpg"));
  }

  void newEmptiesTheFields() {
    MainWindow& w = openWindow();
    QVERIFY(w.addInputFile(toQString(bitmap("x/a.bmp"))));
    w.runCommand(kCommandNew);
    QCOMPARE(w.inputText(), QString());
    QCOMPARE(w.outputFolderText(), QString());
    QVERIFY(w.inputs().empty());
    QCOMPARE(w.outputFolderBox()->count(), 1);  // the history stays
  }

  // What the Preferences window asks for after it stored its values.
  void refreshAfterPreferences_data() {
    QTest::addColumn<int>("request");
    QTest::addColumn<int>("pixels");
    QTest::newRow("nothing to rebuild") << 0 << 32;
    QTest::newRow("icon size") << 2 << 64;
    QTest::newRow("theme") << 1 << 64;
  }
  void refreshAfterPreferences() {
    QFETCH(int, request);
    QFETCH(int, pixels);
    settings().uiSize = 2;
    MainWindow& w = openWindow();
    w.showOutputFolder("/one/");
    w.showOutputFolder("/two/");
    QPointer<QMenuBar> menus = w.menuBar();
    settings().uiSize = 4;
    settings().outFoldersNumber = 1;
    appState().rebuildRequest = request;
    w.refreshAfterPreferences();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCOMPARE(appState().rebuildRequest, 0);
    QCOMPARE(w.mainToolbar()->iconSize(), QSize(pixels, pixels));
    QCOMPARE(menus.isNull(), request == 1);  // the old menu bar is gone
    QCOMPARE(w.menuBar()->actions().size(), 3);
    QCOMPARE(w.innerHeight(), kMainInnerHeight);
    QCOMPARE(w.outputFolderBox()->count(), 1);  // refilled to "Out Folders Number"
    QCOMPARE(w.outputFolderBox()->itemText(0), QString("/two/"));
  }

  void inputFilterListsEveryInputExtension() {
    QCOMPARE(inputFileFilter(), QString("All Supported Files (*.bmp *.BMP *.rle *.RLE *.dib *.DIB);;"
                                        "Windows or OS/2 Bitmap (*.dib *.DIB *.rle *.RLE *.bmp *.BMP);;"
                                        "All Files (*)"));
  }

  void exitRecordsTheGeometry_data() {
    QTest::addColumn<int>("state");
    QTest::newRow("normal") << int(Qt::WindowNoState);
    QTest::newRow("maximised keeps the normal geometry") << int(Qt::WindowMaximized);
    QTest::newRow("minimised changes nothing") << int(Qt::WindowMinimized);
  }
  void exitRecordsTheGeometry() {
    QFETCH(int, state);
    settings().x = 11;
    settings().y = 12;
    MainWindow& w = openWindow();
    w.setGeometry(120, 130, 640, w.outerHeight(kMainInnerHeight));
    QCoreApplication::processEvents();
    if (state != Qt::WindowNoState) {
      w.setWindowState(Qt::WindowStates(state));
      QCoreApplication::processEvents();
    }
    w.runCommand(kCommandExit);
    QVERIFY(!w.isVisible());
    const ConversionSettings& s = settings();
    const bool minimised = state == Qt::WindowMinimized;
    QCOMPARE(int(s.isMaximized), state == Qt::WindowMaximized ? 1 : 0);
    QCOMPARE(s.x, minimised ? 11 : 120);
    QCOMPARE(s.y, minimised ? 12 : 130);
    QCOMPARE(s.width, minimised ? 510 : 640);
    QCOMPARE(s.height, kMainInnerHeight);
  }

  // The fit of a stored place onto a 1024 x 768 area at (0, 24) (a panel
  // above), with the main window's 510 x 279 minimum.
  void placeIsFittedIntoTheArea_data() {
    QTest::addColumn<QRect>("wanted");
    QTest::addColumn<QRect>("fitted");
    QTest::newRow("fits") << QRect(77, 66, 700, 279) << QRect(77, 66, 700, 279);
    QTest::newRow("twice the screen") << QRect(2048, 1536, 2048, 279) << QRect(0, 489, 1024, 279);
    QTest::newRow("past the right edge") << QRect(700, 100, 510, 279) << QRect(514, 100, 510, 279);
    QTest::newRow("under the panel") << QRect(10, 0, 510, 279) << QRect(10, 24, 510, 279);
    QTest::newRow("negative") << QRect(-5000, -300, 600, 279) << QRect(0, 24, 600, 279);
    QTest::newRow("too narrow") << QRect(5, 30, 20, 279) << QRect(5, 30, 510, 279);
  }
  void placeIsFittedIntoTheArea() {
    QFETCH(QRect, wanted);
    QFETCH(QRect, fitted);
    const QRect area(0, 24, 1024, 768 - 24);
    QCOMPARE(fitIntoArea(wanted.x(), wanted.y(), wanted.width(), wanted.height(), area, QSize(510, 279)), fitted);
  }
  // Sums that overflow an int, and an area smaller than the minimum.
  void extremePlacesAreFitted_data() {
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("areaWidth");
    QTest::addColumn<int>("fittedX");
    QTest::addColumn<int>("fittedWidth");
    QTest::newRow("huge") << 999999999 << 999999999 << 1024 << 0 << 1024;
    QTest::newRow("largest") << INT_MAX << INT_MAX << 1024 << 0 << 1024;
    QTest::newRow("smallest") << INT_MIN << INT_MIN << 1024 << 0 << 510;
    QTest::newRow("screen narrower than the minimum") << 300 << 800 << 400 << 0 << 510;
  }
  void extremePlacesAreFitted() {
    QFETCH(int, x);
    QFETCH(int, width);
    QFETCH(int, areaWidth);
    QFETCH(int, fittedX);
    QFETCH(int, fittedWidth);
    const QRect fitted = fitIntoArea(x, x, width, 279, QRect(0, 0, areaWidth, 768), QSize(510, 279));
    QCOMPARE(fitted.x(), fittedX);
    QCOMPARE(fitted.width(), fittedWidth);
    QCOMPARE(fitted.height(), 279);
  }

  // A field button with the keyboard focus is ringed in the highlight
  // colour, plain to see on its small face.
  void fieldButtonShowsItsFocus() {
    MainWindow& w = openWindow();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    auto highlighted = [](QWidget* widget) {
      const QImage picture = widget->grab().toImage();
      const QColor mark = widget->palette().color(QPalette::Highlight);
      int count = 0;
      for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
          const QColor c = picture.pixelColor(x, y);
          if (std::abs(c.red() - mark.red()) + std::abs(c.green() - mark.green()) + std::abs(c.blue() - mark.blue()) < 60)
            ++count;
        }
      return count;
    };
    for (int row = 0; row < 3; ++row) {
      QToolButton* button = w.fieldButton(row);
      w.inputField()->setFocus();
      QTRY_VERIFY(!button->hasFocus());
      const int without = highlighted(button);
      button->setFocus(Qt::TabFocusReason);
      QTRY_VERIFY(button->hasFocus());
      // At least most of the ring around the 24 x 24 button.
      QVERIFY2(highlighted(button) - without >= 60, qPrintable(QString::number(highlighted(button) - without)));
    }
  }

  // Whatever the preferences file holds, the window opens on the screen
  // (offscreen: 800 x 800), never wider than it; the platform may move it
  // by its frame's margin.
  void storedGeometryStaysOnScreen_data() {
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("expectedWidth");
    QTest::newRow("twice the screen") << 1600 << 1600 << 1600 << 800;
    QTest::newRow("negative") << -5000 << -300 << 600 << 600;
    QTest::newRow("huge") << 999999999 << 999999999 << 999999999 << 800;
    QTest::newRow("unreadable, read as 0") << 0 << 0 << 0 << 510;
  }
  void storedGeometryStaysOnScreen() {
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, width);
    QFETCH(int, expectedWidth);
    settings().x = x;
    settings().y = y;
    settings().width = width;
    MainWindow& w = openWindow();
    const int margin = w.geometry().x() - w.frameGeometry().x();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry().adjusted(-margin, -margin, margin, margin);
    QVERIFY2(screen.contains(w.geometry()), qPrintable(QString("%1,%2 %3x%4").arg(w.geometry().x()).arg(w.geometry().y()).arg(w.width()).arg(w.height())));
    QCOMPARE(w.width(), expectedWidth);
    QCOMPARE(w.innerHeight(), kMainInnerHeight);
  }

  void storedGeometryPlacesTheWindow() {
    settings().x = 77;
    settings().y = 66;
    settings().width = 700;
    MainWindow& w = openWindow();
    QCOMPARE(w.geometry().topLeft(), QPoint(77, 66));
    QCOMPARE(w.width(), 700);
  }

  // "Out Folders History" 0: the history fills while running, and is gone
  // after the next start.
  void historyIsCleanedAtExit_data() {
    QTest::addColumn<int>("keep");
    QTest::newRow("keep") << 1;
    QTest::newRow("clean on exit") << 0;
  }
  void historyIsCleanedAtExit() {
    QFETCH(int, keep);
    loadDesktopState();  // the test's own XDG_CONFIG_HOME
    settings().outFoldersHistory = static_cast<Flag>(keep);
    MainWindow& w = openWindow();
    w.showOutputFolder("/kept/");
    QCOMPARE(w.outputFolderBox()->count(), 1);
    w.close();
    finishDesktopSession();
    applyDefaults(false);
    loadDesktopState();
    QCOMPARE(settings().recentOutFolders, keep ? std::string("/kept/") : std::string());
    QVERIFY(std::filesystem::exists(programPaths().preferencesPath));
  }
};

}  // namespace tarvex

QTEST_MAIN(tarvex::MainWindowTest)
#include "main_window_test.moc"
