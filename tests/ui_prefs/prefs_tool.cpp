// Opens the Preferences window alone.
//   tarvex_prefs_tool show [PAGE]   the window as the main window opens it
//   tarvex_prefs_tool bench RUNS    CPU seconds to open it, to open a plain
//                                   dialog of the same widgets, and the same
//                                   with their texts; one line per run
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

namespace tarvex {
namespace {

// The widgets the Preferences window makes itself, by kind and by page (-1: none).
struct Made {
  std::string kind;
  int page;
  QStringList texts = {};  // a caption's or field's text, a list's items
};

QStringList textsOf(QWidget* w) {
  if (auto* label = qobject_cast<QLabel*>(w)) return {label->text()};
  if (auto* field = qobject_cast<QLineEdit*>(w)) return {field->text()};
  if (auto* button = qobject_cast<QPushButton*>(w)) return {button->text()};
  QStringList items;
  if (auto* box = qobject_cast<QComboBox*>(w))
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
  return items;
}

// The same texts in a plain widget, set by hand.
void setTexts(QWidget* w, const QStringList& texts) {
  if (texts.isEmpty()) return;
  if (auto* label = qobject_cast<QLabel*>(w)) label->setText(texts[0]);
  if (auto* field = qobject_cast<QLineEdit*>(w)) field->setText(texts[0]);
  if (auto* button = qobject_cast<QPushButton*>(w)) button->setText(texts[0]);
  if (auto* box = qobject_cast<QComboBox*>(w)) box->addItems(texts);
}

std::vector<Made> madeWidgets(PreferencesDialog& dialog) {
  std::vector<Made> made = {{"QListWidget", -1}, {"QLabel", -1}, {"QStackedWidget", -1},
                            {"QPushButton", -1}, {"QPushButton", -1}, {"QPushButton", -1}};
  for (int i = 0; i < kPageCount; ++i) made.push_back({"QWidget", -1});
  auto kind = [](QWidget* w) -> std::string {
    if (qobject_cast<QDoubleSpinBox*>(w)) return "QDoubleSpinBox";
    if (qobject_cast<QSpinBox*>(w)) return "QSpinBox";
    return w->metaObject()->className();
  };
  for (const SectionWidgets& section : dialog.pages().sections()) {
    const int page = section.section->page;
    made.push_back({section.area == section.content ? "QWidget" : "QScrollArea", page});
    for (const RowWidgets& row : section.rows)
      for (QWidget* w : {static_cast<QWidget*>(row.caption), row.control, row.partner})
        if (w) made.push_back({kind(w), page, textsOf(w)});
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

// The reference: a dialog of the same widgets, spread over nine stacked pages
// the same way, with nothing loaded into them or, `withTexts`, with the same
// captions, field texts and list items set by hand.
void openPlainDialog(const std::vector<Made>& made, bool withTexts) {
  QDialog dialog;
  dialog.setFixedSize(600, 350);
  auto* stack = new QStackedWidget(&dialog);
  stack->setGeometry(145, 45, 450, 255);
  std::vector<QWidget*> pages;
  for (int i = 0; i < kPageCount; ++i) pages.push_back(new QWidget), stack->addWidget(pages.back());
  int y = 0;
  for (const Made& widget : made) {
    QWidget* parent = widget.page >= 0 ? pages[static_cast<size_t>(widget.page)] : &dialog;
    QWidget* plain = plainWidget(widget.kind, parent);
    plain->setGeometry(10 + (y / 8) % 3 * 140, 10 + y % 8 * 30, 130, 21);
    if (withTexts) setTexts(plain, widget.texts);
    ++y;
  }
  dialog.show();
  QApplication::processEvents();
}

void openPreferences() {
  PreferencesDialog dialog(nullptr, installedThemeList(), 0);
  dialog.show();
  QApplication::processEvents();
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
  std::printf("widgets %zu\n", made.size());
  for (int i = 0; i < runs; ++i)
    std::printf("%.6f %.6f %.6f\n", seconds(openPreferences), seconds([&] { openPlainDialog(made, false); }),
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
