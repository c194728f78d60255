#include "ui/messages.h"

#include <QApplication>
#include <QPointer>

#include "i18n/catalogue.h"

namespace tarvex {

namespace {

QPointer<QWidget>& messageParent() {
  static QPointer<QWidget> parent;
  return parent;
}

// A box belongs to the window it was raised from: the secondary window
// that is open (it blocks the main window), else the main window. Closing
// the box then gives the focus back to that window.
QWidget* boxOwner() {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  return messageParent();
}

void showMessageBox(MessageKind kind, std::string_view title, std::string_view text) {
  QMessageBox box(kind == MessageKind::Error ? QMessageBox::Critical : QMessageBox::Warning, toQString(title),
                  toQString(text), QMessageBox::Ok, boxOwner());
  // A path or address in the text can be copied.
  box.setTextInteractionFlags(Qt::TextSelectableByMouse);
  runMessageBox(box);
}

}  // namespace

int runMessageBox(QMessageBox& box) {
  QPointer<QWidget> owner = box.parentWidget();
  const int answer = box.exec();
  // Without a window manager nothing else hands the focus back.
  if (owner && owner->isVisible()) owner->window()->activateWindow();
  return answer;
}

QString toQString(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

void bindMessageBoxes(QWidget* parent) {
  messageParent() = parent;
  setMessageHandler(showMessageBox);
}

void unbindMessageBoxes() {
  setMessageHandler(nullptr);
  messageParent() = nullptr;
}

bool askYesNo(QWidget* parent, std::string_view titleKey, std::string_view textKey, QMessageBox::Icon icon,
              std::string_view s1) {
  QMessageBox box(icon, toQString(LookupText("Msg", titleKey)), toQString(FormatText(LookupText("Msg", textKey), s1)),
                  QMessageBox::Yes | QMessageBox::No, parent);
  box.setDefaultButton(QMessageBox::Yes);
  return runMessageBox(box) == QMessageBox::Yes;
}

}  // namespace tarvex
