#include "gfx/image_sets.h"  // before Qt: see interface_images.h
#include "ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <algorithm>

#include "core/formats.h"
#include "core/input_files.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "core/text.h"
#include "i18n/catalogue.h"
#include "persist/preferences.h"
#include "platform/paths.h"
#include "ui/about/info_commands.h"
#include "ui/commands.h"
#include "ui/interactive_run.h"
#include "ui/interface_images.h"
#include "ui/list_run.h"
#include "ui/messages.h"
#include "ui/on_screen.h"
#include "ui/preferences/preferences_window.h"
#include "ui/preview_window.h"
#include "persist/session.h"

namespace tarvex {

namespace {

// The Output page's number in the Preferences window.
constexpr int kOutputPreferencesPage = 3;

// Positions of the content area (x, y, width, height); a width of 0 means
// W - 160, which the layout rule keeps.
struct Place {
  int x, y, width, height;
};
// clang-format off
constexpr Place kLabelPlaces[] = {{10, 5, 350, 15}, {10, 45, 350, 15}, {10, 85, 350, 15}};
constexpr int   kFieldY[]      = {20, 60, 100};
constexpr int   kFieldHeight[] = {20, 21, 21};
constexpr int   kFieldButtonY[] = {19, 59, 99};
// The field buttons: icon, command, tooltip key (group "Menu").
struct FieldButton {
  std::string_view icon;
  int command;
  std::string_view tooltipKey;
};
constexpr FieldButton kFieldButtons[] = {
  {"Add",       kCommandSelectInputFile,     "Select Input File"},
  {"OutFolder", kCommandSelectOutputFolder,  "Select Output Folder"},
  {"OutFormat", kCommandOutputFormatOptions, "Output Format Options"},
};
constexpr std::string_view kFieldCaptionKeys[] = {"Input File", "Output Folder", "Output Format"};
// clang-format on

// The notice line sits 70 pixels above the bottom of the inner area, never
// higher than just under the fields (large toolbars leave less room).
constexpr int kNoticeTop = 126;

QString menuText(std::string_view key) { return toQString(LookupText("Menu", key)); }
// A menu's or menu item's text, with its Alt letter marked.
QString menuText(std::string_view key, char mnemonic) {
  return toQString(withMnemonic(LookupText("Menu", key), mnemonic));
}

// "Input File:" -> "Input File": what an assistive tool reads for the field.
QString captionName(const QString& caption) {
  QString name = caption.trimmed();
  if (name.endsWith(':')) name.chop(1);
  return name;
}

std::string toStd(const QString& text) { return text.toUtf8().toStdString(); }

// A dropped entry as a local path: file:// URLs are decoded, other text is
// taken as it stands.
QString droppedPath(const QString& entry) {
  QString text = entry.trimmed();
  if (text.startsWith("file:", Qt::CaseInsensitive)) return QUrl(text).toLocalFile();
  return text;
}

// A field button whose keyboard focus is plain to see: on a small
// auto-raised button the style marks it faintly, if at all.
class FieldToolButton : public QToolButton {
 public:
  using QToolButton::QToolButton;

 protected:
  void paintEvent(QPaintEvent* event) override {
    QToolButton::paintEvent(event);
    if (!hasFocus()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 3, 3);
  }
};

}  // namespace

void fillOutputFormatBox(QComboBox& box, bool withDescriptions) {
  QSignalBlocker block(&box);
  box.clear();
  const std::vector<std::string>& keys = formats().outputExtensions;
  const QIcon icon = menuIcon("New");  // one picture for every item
  int selected = 0;
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i].empty()) continue;
    std::string text = toUpperAscii(keys[i]);
    if (withDescriptions) {
      const OutputFormat* format = findOutputFormat(keys[i]);
      if (format) text += " (" + format->description + ")";
    }
    box.addItem(icon, toQString(text), static_cast<int>(i));
    if (keys[i] == settings().outputFormat) selected = box.count() - 1;
  }
  box.setCurrentIndex(box.count() > 0 ? selected : -1);
}

QString inputFileFilter() {
  // Each description collects its patterns, the newest first.
  std::vector<std::pair<std::string, std::string>> entries;
  std::string all;
  for (const std::string& extension : formats().inputFileExtensions) {
    const InputFormat* format = findInputFormat(extension);
    std::string description = format ? format->description : extension;
    // Both letter cases: file names on Linux are matched exactly, and a
    // camera's PHOTO.BMP is as much an input as photo.bmp.
    std::string pattern = "*." + extension + " *." + toUpperAscii(extension);
    all += (all.empty() ? "" : " ") + pattern;
    auto entry = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == description; });
    if (entry == entries.end())
      entries.emplace_back(description, pattern);
    else
      entry->second = pattern + " " + entry->second;
  }
  QStringList filters;
  filters << toQString(LookupText("Dialog", "All Supported Files") + " (" + all + ")");
  for (const auto& [description, patterns] : entries) filters << toQString(description + " (" + patterns + ")");
  filters << toQString(LookupText("Dialog", "All Files") + " (*)");
  return filters.join(";;");
}

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(toQString(programTitle()));
  setWindowIcon(programIcon());
  setAcceptDrops(true);
  buildMenuBar();
  buildMainToolbar();
  buildContent();
  status_ = new QLabel(this);
  statusBar()->addWidget(status_, 1);
  statusBar()->setSizeGripEnabled(false);
  statusHeight_ = statusBar()->sizeHint().height();
  applySizeLimits();
  // The stored place may come from another monitor or a hand-edited file:
  // the window opens on the screen, never larger than it.
  const ConversionSettings& s = settings();
  setGeometry(fitIntoArea(s.x, s.y, s.width, outerHeight(kMainInnerHeight), availableScreenArea(s.x, s.y),
                          minimumSize()));
}

MainWindow::~MainWindow() = default;

void MainWindow::buildMenuBar() {
  QMenuBar* bar = new QMenuBar(this);
  for (const MenuRow& row : menuBarLayout()) {
    QMenu* menu = bar->addMenu(menuText(row.titleKey, row.mnemonic));
    menu->menuAction()->setObjectName(toQString(row.titleKey));
    for (int number : row.items) {
      if (number == kRule) {
        menu->addSeparator();
        continue;
      }
      const CommandRow* command = findCommand(number);
      QAction* action = menu->addAction(menuIcon(command->icon), menuText(command->menuKey, command->mnemonic));
      // The first shortcut shows after the text, as "\tCtrl+N" would.
      if (!command->shortcut.empty()) {
        action->setShortcuts(QKeySequence::listFromString(toQString(command->shortcut)));
        action->setShortcutContext(Qt::WindowShortcut);
      }
      connect(action, &QAction::triggered, this, [this, number] { runCommand(number); });
    }
  }
  setMenuBar(bar);  // deletes the old one
  menuHeight_ = bar->sizeHint().height();
}

void MainWindow::buildMainToolbar() {
  if (toolbar_) {
    removeToolBar(toolbar_);
    delete toolbar_;
  }
  toolbar_ = new QToolBar(this);
  toolbar_->setObjectName("MainToolbar");
  toolbar_->setMovable(false);
  toolbar_->setFloatable(false);
  toolbar_->setContextMenuPolicy(Qt::PreventContextMenu);
  const int size = toolbarIconSize(settings().uiSize);
  toolbar_->setIconSize(QSize(size, size));
  for (int number : mainToolbarLayout()) {
    if (number == kRule) {
      toolbar_->addSeparator();
      continue;
    }
    const CommandRow* command = findCommand(number);
    QAction* action = toolbar_->addAction(toolbarIcon(command->icon), menuText(command->menuKey));
    action->setToolTip(menuText(command->menuKey));
    connect(action, &QAction::triggered, this, [this, number] { runCommand(number); });
  }
  addToolBar(Qt::TopToolBarArea, toolbar_);
  toolbarHeight_ = toolbar_->sizeHint().height();
}

void MainWindow::buildContent() {
  content_ = new QWidget(this);
  setCentralWidget(content_);
  inputField_ = new QLineEdit(content_);
  inputField_->setAcceptDrops(false);  // a drop goes to the window, which adds the file
  // Typing replaces a list of several inputs by what is typed.
  connect(inputField_, &QLineEdit::textEdited, this, [this] { forgetInputList(); });
  connect(inputField_, &QLineEdit::textChanged, this, [this] { refreshPreview(); });
  folderBox_ = new QComboBox(content_);
  folderBox_->setEditable(true);
  folderBox_->setInsertPolicy(QComboBox::NoInsert);
  folderBox_->lineEdit()->setAcceptDrops(false);
  formatBox_ = new QComboBox(content_);
  QWidget* fields[] = {inputField_, folderBox_, formatBox_};
  for (int row = 0; row < 3; ++row) {
    QLabel* label = new QLabel(toQString(LookupText("General", kFieldCaptionKeys[row])), content_);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setGeometry(kLabelPlaces[row].x, kLabelPlaces[row].y, kLabelPlaces[row].width, kLabelPlaces[row].height);
    label->setBuddy(fields[row]);
    fields[row]->setAccessibleName(captionName(label->text()));
    fields[row]->move(10, kFieldY[row]);
  }
  // Every edit of the box, typed or chosen, is the output folder.
  auto followFolderBox = [this] { appState().outputFolder = toStd(folderBox_->currentText()); };
  connect(folderBox_, &QComboBox::editTextChanged, this, followFolderBox);
  connect(folderBox_, &QComboBox::currentIndexChanged, this, followFolderBox);
  // Typed or picked from the list by the user: no longer the program's proposal.
  auto userChoseFolder = [this] { proposedFolder_.clear(); };
  connect(folderBox_->lineEdit(), &QLineEdit::textEdited, this, userChoseFolder);
  connect(folderBox_, &QComboBox::activated, this, userChoseFolder);
  connect(formatBox_, &QComboBox::currentIndexChanged, this, [this](int row) {
    const QVariant data = formatBox_->itemData(row);
    const std::vector<std::string>& keys = formats().outputExtensions;
    if (data.isValid() && data.toInt() >= 0 && static_cast<size_t>(data.toInt()) < keys.size())
      settings().outputFormat = keys[static_cast<size_t>(data.toInt())];
    refreshPreview();
  });

  convert_ = new QToolButton(content_);
  convert_->setToolButtonStyle(Qt::ToolButtonIconOnly);
  convert_->setToolTip(menuText("Convert"));
  convert_->setAccessibleName(menuText("Convert"));
  convert_->setFocusPolicy(Qt::StrongFocus);
  connect(convert_, &QToolButton::clicked, this, [this] { runCommand(kCommandConvert); });

  buildFieldButtons();
  notice_ = new QLabel(toQString(kNoticeLine), content_);
  QWidget::setTabOrder(inputField_, fieldButtons_[0]);
  QWidget::setTabOrder(fieldButtons_[0], folderBox_);
  QWidget::setTabOrder(folderBox_, fieldButtons_[1]);
  QWidget::setTabOrder(fieldButtons_[1], formatBox_);
  QWidget::setTabOrder(formatBox_, fieldButtons_[2]);
  QWidget::setTabOrder(fieldButtons_[2], convert_);
  giveImages();
}

void MainWindow::buildFieldButtons() {
  for (int row = 0; row < 3; ++row) {
    QToolButton* button = new FieldToolButton(content_);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::TabFocus);
    button->setToolTip(menuText(kFieldButtons[row].tooltipKey));
    button->setAccessibleName(button->toolTip());
    button->setIconSize(QSize(16, 16));
    const int command = kFieldButtons[row].command;
    connect(button, &QToolButton::clicked, this, [this, command] { runCommand(command); });
    fieldButtons_[row] = button;
  }
  // The input's button also offers a folder, from its menu.
  QMenu* menu = new QMenu(fieldButtons_[0]);
  for (int number : {kCommandSelectInputFile, kCommandSelectInputFolder}) {
    const CommandRow* command = findCommand(number);
    QAction* action = menu->addAction(menuIcon(command->icon), menuText(command->menuKey, command->mnemonic));
    action->setObjectName(toQString(command->menuKey));
    connect(action, &QAction::triggered, this, [this, number] { runCommand(number); });
  }
  fieldButtons_[0]->setMenu(menu);
  fieldButtons_[0]->setPopupMode(QToolButton::MenuButtonPopup);
}

// The pictures of the controls that are built once: given again after a
// theme change.
void MainWindow::giveImages() {
  const QPixmap convert = buttonPixmap("Convert");
  convert_->setIcon(QIcon(convert));
  convert_->setIconSize(convert.isNull() ? QSize(64, 64) : convert.size());
  for (int row = 0; row < 3; ++row) fieldButtons_[row]->setIcon(menuIcon(kFieldButtons[row].icon));
  for (int i = 0; i < folderBox_->count(); ++i) folderBox_->setItemIcon(i, menuIcon("FavFolder"));
  for (int i = 0; i < formatBox_->count(); ++i) formatBox_->setItemIcon(i, menuIcon("New"));
}

// Minimum inner size 510 x 260, the height fixed, no maximum width.
void MainWindow::applySizeLimits() {
  setMinimumSize(kMainMinimumWidth, outerHeight(kMainInnerHeight));
  setMaximumSize(QWIDGETSIZE_MAX, outerHeight(kMainInnerHeight));
}

QAbstractButton* MainWindow::convertButton() const { return convert_; }

void MainWindow::applyLayout() {
  const int w = width();
  inputField_->resize(w - 160, kFieldHeight[0]);
  fitInputList();
  folderBox_->resize(w - 160, kFieldHeight[1]);
  formatBox_->resize(w - 160, kFieldHeight[2]);
  for (int row = 0; row < 3; ++row) fieldButtons_[row]->setGeometry(w - 146, kFieldButtonY[row], 24, 24);
  convert_->setGeometry(w - 110, 20, 100, 100);
  // The notice line is placed in the window's inner area, below the menu bar.
  const int noticeY = std::max(kMainInnerHeight - 70 - toolbarHeight_, kNoticeTop);
  notice_->setGeometry(10, noticeY, 350, 20);
  update();
}

void MainWindow::postRelayout() { QMetaObject::invokeMethod(this, &MainWindow::applyLayout, Qt::QueuedConnection); }

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  applyLayout();
}

void MainWindow::initialiseAfterCreation(bool updateCheck) {
  buildOutputFormats();
  buildInputFormats();
  if (settings().isMaximized) setWindowState(windowState() | Qt::WindowMaximized);
  if (settings().recentOutFolders.empty()) {
    QSignalBlocker block(folderBox_);
    folderBox_->clear();
    folderBox_->addItem(QString());
  } else {
    refreshOutputFolderBox();
  }
  fillOutputFormatBox(*formatBox_, true);
  runCommand(kCommandNew);
  show();
  inputField_->setFocus();
  postRelayout();
  if (updateCheck) runScheduledUpdateCheck(this);
}

void MainWindow::runCommand(int number) {
  switch (number) {
    case kCommandNew: commandNew(); break;
    case kCommandExit: close(); break;
    case kCommandSelectInputFile: commandSelectInputFile(); break;
    case kCommandSelectInputFolder: commandSelectInputFolder(); break;
    case kCommandSelectOutputFolder: commandSelectOutputFolder(); break;
    case kCommandOutputFormatOptions: commandOutputFormatOptions(); break;
    case kCommandConvert: startInteractiveRun(*this); break;
    case kCommandPreview: commandPreview(); break;
    case kCommandCustomConverter: showConverterSearch(this); break;
    case kCommandPreferences: commandPreferences(); break;
    case kCommandManual: openManual(); break;
    case kCommandSendFeedback: sendFeedback(); break;
    case kCommandVisitHomepage: visitHomepage(); break;
    case kCommandCheckForNewVersion: checkForUpdateNow(this); break;
    case kCommandAbout: showAboutWindow(this); break;
    default: break;
  }
}

void MainWindow::commandNew() {
  refreshOutputFolderBox();
  resetWorkState();
  inputs_.clear();
  naming_ = freshNamingCounters();
  forgetInputList();
  inputField_->clear();
  folderBox_->setEditText(QString());
  proposedFolder_.clear();
}

void MainWindow::commandSelectInputFile() {
  const QStringList paths = QFileDialog::getOpenFileNames(this, toQString(LookupText("Dialog", "Select Input Files")),
                                                          toQString(appState().inputPath), inputFileFilter(), nullptr,
                                                          QFileDialog::HideNameFilterDetails);
  if (!paths.isEmpty()) setInputPaths(paths);
  appState().inputPath.clear();
  postRelayout();
}

void MainWindow::commandSelectInputFolder() {
  const QString chosen = QFileDialog::getExistingDirectory(
      this, toQString(LookupText("Dialog", "Select Input Folder")), toQString(appState().inputPath));
  if (!chosen.isEmpty()) addInputFolder(chosen);
  appState().inputPath.clear();
  postRelayout();
}

void MainWindow::commandSelectOutputFolder() {
  const std::string text = toStd(folderBox_->currentText());
  const std::string start = text.empty() ? appState().outputFolder : folderPart(text);
  const QString chosen =
      QFileDialog::getExistingDirectory(this, toQString(LookupText("Dialog", "Select Output Folder")), toQString(start));
  useChosenOutputFolder(chosen);
  postRelayout();
}

bool MainWindow::useChosenOutputFolder(const QString& chosen) {
  if (chosen.isEmpty() || !isFolder(toStd(chosen))) return false;
  showOutputFolder(toQString(withTrailingSlash(toStd(chosen))));
  proposedFolder_.clear();
  return true;
}

void MainWindow::commandOutputFormatOptions() {
  appState().preferencesStartPage = kOutputPreferencesPage;
  editPreferences();
}

void MainWindow::commandPreferences() {
  appState().preferencesStartPage = 0;
  editPreferences();
}

// An open preview follows the edits, and the saved settings once the window
// is closed.
void MainWindow::editPreferences() {
  const bool stored = runPreferencesWindow(this, [this](const ConversionSettings& edited) {
    if (preview_ && preview_->isVisible()) preview_->setSettings(edited);
  });
  if (stored) refreshAfterPreferences();
  refreshPreview();
  // Without a window manager nothing would give the focus back.
  activateWindow();
}

void MainWindow::commandPreview() {
  if (!preview_) {
    preview_ = std::make_unique<PreviewWindow>();
    connect(preview_.get(), &PreviewWindow::closing, this, [this] { preview_->recordPlace(settings()); });
  }
  // Never placed, it opens right of where the Preferences window opens, over this window's centre.
  if (!preview_->isVisible()) preview_->placeFrom(settings(), {geometry().center().x() + 310, geometry().top()});
  preview_->show();
  preview_->raise();
  preview_->activateWindow();
  refreshPreview();
}

void MainWindow::refreshPreview() {
  if (!preview_ || !preview_->isVisible()) return;
  preview_->setInputs(inputPaths());
  preview_->setFormat(selectedFormatKey());
  preview_->setSettings(settings());
}

bool MainWindow::addInputFile(const QString& path) {
  const std::string input = toStd(path);
  if (!SetInputFile(input, appState().baseInputFolder, inputs_)) return false;
  forgetInputList();
  inputField_->setText(path);
  const std::string& base = appState().baseInputFolder;
  proposeOutputFolder(base.empty() ? folderPart(input) : base);
  return true;
}

bool MainWindow::addInputFolder(const QString& path) {
  const std::string folder = toStd(path);
  if (!isFolder(folder)) return false;
  inputs_.clear();  // the run lists the tree
  forgetInputList();
  inputField_->setText(path);
  proposeOutputFolder(withTrailingSlash(folder));
  return true;
}

bool MainWindow::setInputPaths(const QStringList& paths) {
  std::vector<std::string> files;
  for (const QString& path : paths)
    if (!isFolder(toStd(path))) files.push_back(toStd(path));
  const InputList before = inputs_;
  SetInputFiles(files, appState().baseInputFolder, inputs_);  // the files the input rules take
  QStringList kept;
  for (const QString& path : paths)
    if (isFolder(toStd(path)) || inputs_.count(toStd(path))) kept << path;
  if (kept.isEmpty()) {
    inputs_ = before;  // a refused input changes nothing
    return false;
  }
  if (kept.size() == 1) return isFolder(toStd(kept.front())) ? addInputFolder(kept.front()) : addInputFile(kept.front());
  inputPaths_ = kept;
  showInputList();
  const std::string first = toStd(kept.front());
  proposeOutputFolder(isFolder(first) ? withTrailingSlash(first) : folderPart(first));
  return true;
}

// An empty box takes the input's folder; so does a box that holds an earlier
// proposal, so a new input never inherits the tree of the one before.
void MainWindow::proposeOutputFolder(const std::string& folder) {
  if (folder.empty() || (!outputFolderText().isEmpty() && !outputFolderProposed())) return;
  showOutputFolder(toQString(folder));
  // The recent list may refuse it; the box must not keep the old proposal.
  if (outputFolderText() != toQString(folder)) folderBox_->setEditText(toQString(folder));
  proposedFolder_ = toQString(folder);
  proposedFor_ = inputPaths();
}

// Any other text in the box, set by the user or by a call, is no proposal.
bool MainWindow::outputFolderProposed() const {
  return !proposedFolder_.isEmpty() && outputFolderText() == proposedFolder_;
}

void MainWindow::followInput() {
  if (!outputFolderProposed() || inputPaths() == proposedFor_) return;
  const std::string first = std::string(trimBlanks(toStd(inputPaths().front())));
  if (first.empty()) return;
  const std::string folder = isFolder(first) ? withTrailingSlash(first) : folderPart(first);
  // A typed path whose folder is not there keeps the proposal; the run's
  // checks speak about the input.
  if (isFolder(folder)) proposeOutputFolder(folder);
}

// "first path (and N more)", in the field and for assistive tools.
void MainWindow::showInputList() {
  const QString shown = toQString(FormatText(LookupText("General", "More Input Files"), toStd(inputPaths_.front()),
                                             std::to_string(inputPaths_.size() - 1)));
  inputField_->setToolTip(inputPaths_.join('\n'));
  inputField_->setAccessibleDescription(shown);
  fitInputList();
}

// The text area of the input field at the width the layout rule gives it
// (the rule may not have run yet): less the style's frame, the text margins,
// the line edit's own margin of 2 on each side and the cursor.
int MainWindow::inputTextRoom() const {
  QStyleOptionFrame option;
  option.initFrom(inputField_);
  option.rect = QRect(0, 0, width() - 160, kFieldHeight[0]);
  option.lineWidth = inputField_->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, inputField_);
  option.state |= QStyle::State_Sunken;
  const QRect contents = inputField_->style()->subElementRect(QStyle::SE_LineEditContents, &option, inputField_);
  const QMargins margins = inputField_->textMargins();
  return contents.width() - margins.left() - margins.right() - 2 * 2 - 1;
}

// The field shows "(and N more)" whole: the first path gives up its middle
// when the field is too narrow for both.
void MainWindow::fitInputList() {
  if (inputPaths_.isEmpty()) return;
  const std::string more = std::to_string(inputPaths_.size() - 1);
  const std::string form(LookupText("General", "More Input Files"));
  const QFontMetrics metrics(inputField_->font());
  const int room = inputTextRoom();
  const int rest = metrics.horizontalAdvance(toQString(FormatText(form, "", more)));
  const QString path = metrics.elidedText(inputPaths_.front(), Qt::ElideMiddle, std::max(0, room - rest));
  inputField_->setText(toQString(FormatText(form, toStd(path), more)));
  inputField_->setCursorPosition(0);
}

void MainWindow::forgetInputList() {
  if (inputPaths_.isEmpty()) return;
  inputPaths_.clear();
  inputField_->setToolTip(QString());
  inputField_->setAccessibleDescription(QString());
}

bool MainWindow::dropPaths(const QStringList& paths) {
  QStringList dropped;
  for (const QString& entry : paths)
    if (QString path = droppedPath(entry); !path.isEmpty()) dropped << path;
  return setInputPaths(dropped);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls() || event->mimeData()->hasText()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  const QMimeData* data = event->mimeData();
  QStringList paths;
  if (data->hasUrls()) {
    // A remote address is no input file.
    for (const QUrl& url : data->urls()) paths << (url.isLocalFile() ? url.toLocalFile() : QString());
  } else {
    paths = data->text().split('\n', Qt::SkipEmptyParts);
  }
  dropPaths(paths);
  event->acceptProposedAction();
}

void MainWindow::setInputText(const QString& text) {
  forgetInputList();
  inputField_->setText(text);
}
QString MainWindow::inputText() const { return inputField_->text(); }
QStringList MainWindow::inputPaths() const { return inputPaths_.isEmpty() ? QStringList{inputText()} : inputPaths_; }

void MainWindow::showOutputFolder(const QString& folder) {
  const std::string text = toStd(folder);
  if (!AddRecentOutputFolder(settings(), text)) return;
  appState().outputFolder = text;
  refreshOutputFolderBox();
}

QString MainWindow::outputFolderText() const { return folderBox_->currentText(); }

std::string MainWindow::selectedFormatKey() const {
  const std::vector<std::string>& keys = formats().outputExtensions;
  const QVariant data = formatBox_->currentData();
  if (!data.isValid() || data.toInt() < 0 || static_cast<size_t>(data.toInt()) >= keys.size()) return {};
  return keys[static_cast<size_t>(data.toInt())];
}

void MainWindow::refreshOutputFolderBox() {
  const ConversionSettings& s = settings();
  if (s.recentOutFolders.empty()) return;
  {
    QSignalBlocker block(folderBox_);
    folderBox_->clear();
    int selected = 0;
    for (int i = 0; i < s.outFoldersNumber; ++i) {
      const std::string entry = RecentOutputFolder(s, i);
      if (entry.empty()) continue;
      if (entry == appState().outputFolder) selected = folderBox_->count();
      folderBox_->addItem(menuIcon("FavFolder"), toQString(entry));
    }
    folderBox_->setCurrentIndex(selected);
  }
  appState().outputFolder = toStd(folderBox_->currentText());
}

void MainWindow::refreshAfterPreferences() {
  AppState& app = appState();
  if (app.rebuildRequest == 2) {
    reloadThemeImages({.buttons = false, .menuIcons = false, .toolbarIcons = true});
    buildMainToolbar();
  } else if (app.rebuildRequest == 1) {
    reloadThemeImages({});
    buildMenuBar();
    buildMainToolbar();
    giveImages();
  }
  if (app.rebuildRequest != 0) {
    applySizeLimits();
    resize(width(), outerHeight(kMainInnerHeight));
    postRelayout();
    app.rebuildRequest = 0;
  }
  fillOutputFormatBox(*formatBox_, true);
  if (folderBox_->count() != settings().outFoldersNumber) refreshOutputFolderBox();
}

void MainWindow::setStatusText(const QString& text) { status_->setText(text); }
QString MainWindow::statusText() const { return status_->text(); }

void MainWindow::recordGeometry() {
  ConversionSettings& s = settings();
  const Qt::WindowStates state = windowState();
  if (state & Qt::WindowMinimized) return;
  if (state & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
    s.isMaximized = 1;
    // The last normal geometry, so the window comes back where it was.
    const QRect normal = normalGeometry();
    if (normal.isValid()) {
      s.x = normal.x();
      s.y = normal.y();
      s.width = normal.width();
    }
    return;
  }
  s.isMaximized = 0;
  s.x = geometry().x();
  s.y = geometry().y();
  s.width = width();
  s.height = innerHeight();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // The progress window holds the run; the main window waits for it.
  if (runHeld_ || listingInputs()) {
    event->ignore();
    return;
  }
  recordGeometry();
  // Still open at the end, the Preview window gets no close of its own: it goes with this one.
  if (preview_ && preview_->isVisible()) preview_->recordPlace(settings());
  QMainWindow::closeEvent(event);
}

QImage MainWindow::picture() { return grab().toImage(); }

void finishDesktopSession() {
  if (settings().folderHistory() == FolderHistory::CleanOnExit) settings().recentOutFolders.clear();
  SavePreferences();
}

}  // namespace tarvex
