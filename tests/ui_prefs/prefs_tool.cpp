// Opens the Preferences window alone.
//   tarvex_prefs_tool show [PAGE]   the window as the main window opens it
//   tarvex_prefs_tool bench RUNS    first "widgets MADE WINDOW PLAIN TEXTS"
//                                   (widgets made by hand, then all QWidget
//                                   objects of each dialog), then one line per
//                                   run: CPU seconds to open it, to open a
//                                   plain dialog of the same widgets, and the
//                                   same with their texts, items and icons
#include "ui/preferences/preferences_dialog.h"  // first: see page_controls.h

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <memory>

#include "core/formats.h"
#include "ui/interface_images.h"
#include "i18n/catalogue.h"
#include "ui/preferences/preferences_window.h"
#include "persist/session.h"

namespace tarvex {
namespace {

// A widget the Preferences window makes itself: its kind, its page (-1: on the
// dialog itself), where it lies on that page, whether it is hidden, and what
// it shows.
struct Made {
  std::string kind;
  int page;
  QRect geometry;
  bool hidden = false;
  QStringList texts = {};   // a caption's, field's or button's text, a list's items
  QList<QIcon> icons = {};  // a button's icon, the icons of a list's items
};

std::string kindOf(QWidget* w) {
  if (qobject_cast<QDoubleSpinBox*>(w)) return "QDoubleSpinBox";
  if (qobject_cast<QSpinBox*>(w)) return "QSpinBox";
  return w->metaObject()->className();
}

Made madeOf(QWidget* w, int page, QWidget* pageWidget) {
  Made made{kindOf(w), page, QRect(w->mapTo(pageWidget, QPoint(0, 0)), w->size()), w->isHidden()};
  if (auto* label = qobject_cast<QLabel*>(w)) made.texts = {label->text()};
  if (auto* field = qobject_cast<QLineEdit*>(w)) made.texts = {field->text()};
  if (auto* button = qobject_cast<QAbstractButton*>(w)) {
    if (!button->text().isEmpty()) made.texts = {button->text()};
    if (!button->icon().isNull()) made.icons = {button->icon()};
  }
  if (auto* box = qobject_cast<QComboBox*>(w))
    for (int i = 0; i < box->count(); ++i) made.texts << box->itemText(i), made.icons << box->itemIcon(i);
  if (auto* list = qobject_cast<QListWidget*>(w))
    for (int i = 0; i < list->count(); ++i) made.texts << list->item(i)->text();
  return made;
}

// The same texts and icons in a plain widget, set by hand.
void setTexts(QWidget* w, const Made& made) {
  const QStringList& texts = made.texts;
  if (auto* label = qobject_cast<QLabel*>(w); label && !texts.isEmpty()) label->setText(texts[0]);
  if (auto* field = qobject_cast<QLineEdit*>(w); field && !texts.isEmpty()) field->setText(texts[0]);
  if (auto* button = qobject_cast<QAbstractButton*>(w)) {
    if (!texts.isEmpty()) button->setText(texts[0]);
    if (!made.icons.isEmpty()) button->setIcon(made.icons[0]);
  }
  if (auto* box = qobject_cast<QComboBox*>(w))
    for (int i = 0; i < texts.size(); ++i) box->addItem(made.icons.value(i), texts[i]);
  if (auto* list = qobject_cast<QListWidget*>(w)) list->addItems(texts);
}

// Every widget of the window but the page stack and its nine pages, which the
// plain dialog makes the same way itself.
std::vector<Made> madeWidgets(PreferencesDialog& dialog) {
  std::vector<Made> made;
  for (QWidget* w : std::initializer_list<QWidget*>{dialog.selector(), dialog.defaultsButton(), dialog.okButton(),
                                                    dialog.cancelButton()})
    made.push_back(madeOf(w, -1, &dialog));
  made.push_back({"QLabel", -1, QRect(145, 10, 445, 30), false, {dialog.headerText()}});
  for (const SectionWidgets& section : dialog.pages().sections()) {
    const int page = section.section->page;
    QWidget* pageWidget = dialog.page(page);
    made.push_back(madeOf(section.area, page, pageWidget));
    if (section.area != section.content) made.push_back({"QWidget", page, QRect(QPoint(0, 0), section.content->size())});
    for (const RowWidgets& row : section.rows)
      for (QWidget* w : {static_cast<QWidget*>(row.caption), row.control, row.partner})
        if (w) made.push_back(madeOf(w, page, pageWidget));
  }
  return made;
}

QWidget* plainWidget(const std::string& kind, QWidget* parent) {
  static const std::map<std::string, std::function<QWidget*(QWidget*)>> kMakers = {
    {"QLabel", [](QWidget* p) { return new QLabel("Caption:", p); }},
    {"QComboBox", [](QWidget* p) { return new QComboBox(p); }},
    {"QCheckBox", [](QWidget* p) { return new QCheckBox(p); }},
    {"QLineEdit", [](QWidget* p) { return new QLineEdit(p); }},
    {"QSlider", [](QWidget* p) { return new QSlider(Qt::Horizontal, p); }},
    {"QSpinBox", [](QWidget* p) { return new QSpinBox(p); }},
    {"QDoubleSpinBox", [](QWidget* p) { return new QDoubleSpinBox(p); }},
    {"QToolButton", [](QWidget* p) { return new QToolButton(p); }},
    {"QDateTimeEdit", [](QWidget* p) { return new QDateTimeEdit(p); }},
    {"QScrollArea", [](QWidget* p) { return new QScrollArea(p); }},
    {"QPushButton", [](QWidget* p) { return new QPushButton("Button", p); }},
    {"QListWidget", [](QWidget* p) { return new QListWidget(p); }},
    {"QStackedWidget", [](QWidget* p) { return new QStackedWidget(p); }},
  };
  auto maker = kMakers.find(kind);
  return maker != kMakers.end() ? maker->second(parent) : new QWidget(parent);
}

// The reference: a dialog of the same widgets in the same places, spread over
// nine stacked pages the same way, with nothing loaded into them or,
// `withTexts`, with the same captions, field texts, list items and icons set
// by hand. `objects`, when given, receives the number of widgets in the end,
// Qt's own parts of them included.
void openPlainDialog(const std::vector<Made>& made, bool withTexts, qsizetype* objects = nullptr) {
  QDialog dialog;
  dialog.setFixedSize(600, 350);
  auto* stack = new QStackedWidget(&dialog);
  stack->setGeometry(145, 45, 450, 255);
  std::vector<QWidget*> pages;
  for (int i = 0; i < kPageCount; ++i) pages.push_back(new QWidget), stack->addWidget(pages.back());
  for (const Made& widget : made) {
    QWidget* parent = widget.page >= 0 ? pages[static_cast<size_t>(widget.page)] : &dialog;
    QWidget* plain = plainWidget(widget.kind, parent);
    plain->setGeometry(widget.geometry);
    if (widget.hidden) plain->hide();
    if (withTexts) setTexts(plain, widget);
  }
  dialog.show();
  QApplication::processEvents();
  if (objects) *objects = dialog.findChildren<QWidget*>().size();
}

void openPreferences(qsizetype* objects = nullptr) {
  PreferencesDialog dialog(nullptr, installedThemeList(), 0);
  dialog.show();
  QApplication::processEvents();
  if (objects) *objects = dialog.findChildren<QWidget*>().size();
}

// CPU time of this thread: the machine may be busy with other work, and
// opening a window is all on this thread.
double seconds(const std::function<void()>& work) {
  auto now = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
  };
  const double start = now();
  work();
  return now() - start;
}

int bench(int runs) {
  std::vector<Made> made;
  {
    PreferencesDialog dialog(nullptr, installedThemeList(), 0);
    made = madeWidgets(dialog);
  }
  // The widgets made by hand (with the stack and its pages), then all of them.
  qsizetype windowObjects = 0, plainObjects = 0, textsObjects = 0;
  openPreferences(&windowObjects);
  openPlainDialog(made, false, &plainObjects);
  openPlainDialog(made, true, &textsObjects);
  std::printf("widgets %zu %lld %lld %lld\n", made.size() + 1 + kPageCount, static_cast<long long>(windowObjects),
              static_cast<long long>(plainObjects), static_cast<long long>(textsObjects));
  for (int i = 0; i < runs; ++i)
    std::printf("%.6f %.6f %.6f\n", seconds([] { openPreferences(); }), seconds([&] { openPlainDialog(made, false); }),
                seconds([&] { openPlainDialog(made, true); }));
  return 0;
}

}  // namespace
}  // namespace tarvex

int main(int argc, char** argv) {
  using namespace tarvex;
  QApplication app(argc, argv);
  applyDefaults(false);
  LoadCatalogue();
  buildOutputFormats();
  buildInputFormats();
  loadInterfaceImages();
  if (argc >= 3 && std::strcmp(argv[1], "bench") == 0) return bench(std::atoi(argv[2]));
  if (argc >= 2 && std::strcmp(argv[1], "show") == 0) {
    appState().preferencesStartPage = static_cast<Small>(argc >= 3 ? std::atoi(argv[2]) : 0);
    std::printf("%s\n", runPreferencesWindow(nullptr) ? "stored" : "cancelled");
    return 0;
  }
  std::fprintf(stderr, "usage: tarvex_prefs_tool show [PAGE] | bench RUNS\n");
  return 2;
}
