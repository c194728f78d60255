#include "ui/messages.h"

#include <QPointer>

#include "i18n/catalogue.h"

namespace tarvex {

namespace {

QPointer<QWidget>& messageParent() {
  static QPointer<QWidget> parent;
  return parent;
}

void showMessageBox(MessageKind kind, std::string_view title, std::string_view text) {
  QMessageBox box(kind == MessageKind::Error ? QMessageBox::Critical : QMessageBox::Warning, toQString(title),
                  toQString(text), QMessageBox::Ok, messageParent());
  box.exec();
}

}  // namespace

QString toQString(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

void bindMessageBoxes(QWidget* parent) {
  messageParent() = parent;
  setMessageHandler(showMessageBox);
}

void unbindMessageBoxes() {
  setMessageHandler(nullptr);
  messageParent() = nullptr;
}

bool askYesNo(QWidget* parent, std::string_view titleKey, std::string_view textKey, QMessageBox::Icon icon) {
  QMessageBox box(icon, toQString(LookupText("Msg", titleKey)), toQString(LookupText("Msg", textKey)),
                  QMessageBox::Yes | QMessageBox::No, parent);
  box.setDefaultButton(QMessageBox::Yes);
  return box.exec() == QMessageBox::Yes;
}

}  // namespace tarvex
