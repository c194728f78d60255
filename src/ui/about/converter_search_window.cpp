#include "ui/about/converter_search_window.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "i18n/catalogue.h"
#include "ui/about/info_commands.h"
#include "ui/messages.h"
#include "update/web_links.h"

namespace tarvex {

namespace {

QLineEdit* addField(QDialog* window, std::string_view captionKey, QRect captionPlace, QRect fieldPlace) {
  const QString caption = toQString(LookupText("Custom-Converter", captionKey));
  auto* label = new QLabel(caption, window);
  label->setGeometry(captionPlace);
  auto* field = new QLineEdit(window);
  field->setGeometry(fieldPlace);
  field->setAccessibleName(caption);
  label->setBuddy(field);
  return field;
}

// Opens the search page when both fields hold a usable term; otherwise warns
// and leaves the window open.
void search(QDialog* window, const QLineEdit* source, const QLineEdit* target) {
  const std::string address =
      converterSearchAddress(source->text().toStdString(), target->text().toStdString());
  if (address.empty()) {
    ShowWarning(LookupText("Msg", "Empty extensions"));
    return;
  }
  window->hide();
  window->accept();
  openOrExplain(address);
}

}  // namespace

QDialog* createConverterSearchWindow(QWidget* parent) {
  auto* window = new QDialog(parent);
  window->setObjectName("converterSearchWindow");
  window->setWindowTitle(toQString(LookupText("Custom-Converter", "Title")));
  window->setFixedSize(370, 60);

  QLineEdit* source = addField(window, "From", {10, 23, 40, 20}, {50, 20, 80, 20});
  QLineEdit* target = addField(window, "To", {150, 23, 30, 20}, {180, 20, 80, 20});
  source->setObjectName("source");
  target->setObjectName("target");

  // The default button: Enter in either field searches; Escape closes.
  auto* button = new QPushButton(toQString(LookupText("Custom-Converter", "Search")), window);
  button->setObjectName("search");
  button->setGeometry(280, 18, 80, 25);
  button->setDefault(true);
  QObject::connect(button, &QPushButton::clicked, window, [window, source, target] { search(window, source, target); });
  source->setFocus();
  return window;
}

}  // namespace tarvex
