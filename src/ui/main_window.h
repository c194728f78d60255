// The main window of the desktop mode: menu bar, main toolbar, the input file
// field, the output folder and format boxes with their field buttons, the
// Convert button, the notice line and a one-field status bar.
//
// Building one for another mode (the snapshot pictures):
//   MainWindow window;                      // hidden, at the stored geometry
//   window.setGeometry(400, 400, 510, window.outerHeight(260));  // if wanted
//   window.initialiseAfterCreation(false);  // start-up step 6, no update check; shows it
//   window.setInputText("...");
//   window.showOutputFolder("/converted/");
//   QImage picture = window.picture();
#pragma once

#include <QImage>
#include <QMainWindow>
#include <QString>
#include <memory>
#include <string>

#include "core/run_state.h"
#include "engine/run/run.h"

class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QToolBar;
class QToolButton;

namespace tarvex {

class PreviewWindow;

// Inner height of the main window below its menu bar; the height is fixed.
inline constexpr int kMainInnerHeight = 260;
inline constexpr int kMainMinimumWidth = 510;

// Fills `box` with one item per offered output format: the key in capitals,
// with " (" + description + ")" when asked, the "New" menu icon, the index
// into OutputExtensions as the item's data. Selects the item of the output
// "Format" setting, or item 0 when none matches.
void fillOutputFormatBox(QComboBox& box, bool withDescriptions);

// The filter of the Select Input Files dialog, built from InputFileExtensions.
QString inputFileFilter();

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  // Creates everything hidden, at the stored geometry ("X", "Y", "Width")
  // brought onto the available screen.
  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  // The post-window initialisation: format tables, maximised when
  // "IsMaximized", the output folder box from "Recent Out Folders", the output
  // format box, the New command, show, one relayout; then the scheduled
  // update check when `updateCheck`.
  void initialiseAfterCreation(bool updateCheck);

  // One number, one action (commands.h).
  void runCommand(int number);

  // The window half of adding an input file: SetInputFile, then the field
  // shows it and, when the output folder box is empty or holds the program's
  // earlier proposal, the input's folder is proposed. False when the file
  // was refused (nothing changes).
  bool addInputFile(const QString& path);
  // A folder as the input: the field shows it and, as for a file, the folder
  // itself is proposed (outputs beside inputs).
  // False when `path` is no folder.
  bool addInputFolder(const QString& path);
  // Several paths as the input (a drop, the file chooser, the command line):
  // the files the input rules refuse are left out; one file left is taken as
  // addInputFile takes it, one folder as addInputFolder; more become the
  // input list, which the field shows as its first path and how many more.
  // False when nothing is left.
  bool setInputPaths(const QStringList& paths);
  // A drop (file manager URLs or text, one path a line): every path.
  bool dropPaths(const QStringList& paths);

  // Replaces the input list by `text`, as typing does.
  void setInputText(const QString& text);
  QString inputText() const;
  // What the next run converts: the input list, or the field's text alone.
  QStringList inputPaths() const;
  // The files the input field stands for, as the input rules took them; a
  // run of many files lists its own.
  InputList& inputs() { return inputs_; }
  // "%n%" and "%rnd%" go on from one run of the window to the next.
  NamingCounters& naming() { return naming_; }
  // The gate the window's runs pass between stages and files: the stop
  // question closes it while it is open.
  PauseGate& pauseGate() { return pauseGate_; }
  // While a progress window holds a run, the main window does not close.
  void holdRun(bool held) { runHeld_ = held; }
  // Records `folder` as the most recent output folder, makes it the output
  // folder and shows it in the box.
  void showOutputFolder(const QString& folder);
  QString outputFolderText() const;
  // What the Select Output Folder dialog returned: an existing folder becomes
  // the output folder (as showOutputFolder); anything else changes nothing.
  bool useChosenOutputFolder(const QString& chosen);
  // When the output folder box holds what the program proposed for the
  // input (not typed or chosen by the user), proposes the folder of the
  // input the field stands for now: outputs never land in another input's
  // tree unless the user chose so. Called before a run, since a typed input
  // may have changed since the proposal.
  void followInput();
  // True while the output folder is the program's proposal.
  bool outputFolderProposed() const;
  // The output format key of the selected row of the output format box.
  std::string selectedFormatKey() const;

  // Rebuilds the items of the output folder box from "Recent Out Folders".
  void refreshOutputFolderBox();
  // After the Preferences window stored its values: rebuilds what the
  // rebuild request asks, selects the format, refills the folder box.
  void refreshAfterPreferences();

  void setStatusText(const QString& text);
  QString statusText() const;

  // The layout rule, run on every resize and relayout request.
  void applyLayout();
  void postRelayout();

  // The exit sequence's first step: geometry into the preferences.
  void recordGeometry();

  // The window as it shows now.
  QImage picture();

  // Heights measured when the bars are built.
  int menuHeight() const { return menuHeight_; }
  int toolbarHeight() const { return toolbarHeight_; }
  int statusHeight() const { return statusHeight_; }
  // The outer height for an inner height below the menu bar.
  int outerHeight(int innerHeight) const { return innerHeight + menuHeight_; }
  int innerHeight() const { return height() - menuHeight_; }

  QLineEdit* inputField() const { return inputField_; }
  QComboBox* outputFolderBox() const { return folderBox_; }
  QComboBox* outputFormatBox() const { return formatBox_; }
  QAbstractButton* convertButton() const;
  QToolButton* fieldButton(int row) const { return fieldButtons_[row]; }
  QLabel* noticeLabel() const { return notice_; }
  QToolBar* mainToolbar() const { return toolbar_; }
  // The Preview window once it was opened; nullptr before.
  PreviewWindow* previewWindow() const { return preview_.get(); }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void buildMenuBar();
  void buildMainToolbar();
  void buildContent();
  void buildFieldButtons();
  void giveImages();
  void applySizeLimits();

  void commandNew();
  void commandSelectInputFile();
  void commandSelectInputFolder();
  void showInputList();
  void fitInputList();
  int inputTextRoom() const;
  void proposeOutputFolder(const std::string& folder);
  void forgetInputList();
  void commandSelectOutputFolder();
  void commandOutputFormatOptions();
  void commandPreferences();
  void editPreferences();
  void commandPreview();
  void refreshPreview();

  QWidget* content_ = nullptr;
  QLineEdit* inputField_ = nullptr;
  QStringList inputPaths_;  // two or more paths the field stands for; empty otherwise
  InputList inputs_;
  NamingCounters naming_ = freshNamingCounters();
  bool runHeld_ = false;
  PauseGate pauseGate_;
  QString proposedFolder_;  // the program's proposal for the input; empty once the user chose
  QStringList proposedFor_;  // the input it was proposed for
  QComboBox* folderBox_ = nullptr;
  QComboBox* formatBox_ = nullptr;
  QToolButton* convert_ = nullptr;
  QToolButton* fieldButtons_[3] = {};
  QLabel* notice_ = nullptr;
  QLabel* status_ = nullptr;
  QToolBar* toolbar_ = nullptr;
  std::unique_ptr<PreviewWindow> preview_;  // a window of its own: not blocked by Preferences
  int menuHeight_ = 0;
  int toolbarHeight_ = 0;
  int statusHeight_ = 0;
};

// The exit sequence after the event loop: "Out Folders History" 0 empties the
// recent folders, then the preferences are saved.
void finishDesktopSession();

}  // namespace tarvex
