// Message boxes of the desktop mode: ShowWarning / ShowError as Qt boxes, and
// the yes/no questions whose title and text are two lookups in the group "Msg".
#pragma once

#include <QMessageBox>
#include <string_view>

class QWidget;

namespace tarvex {

// Routes ShowWarning and ShowError to modal message boxes over `parent` (the
// main window; nullptr for none) until unbindMessageBoxes.
void bindMessageBoxes(QWidget* parent);
void unbindMessageBoxes();

// A modal question titled ("Msg", titleKey) asking ("Msg", textKey), with
// Yes and No; true for Yes. `icon` is the question icon unless given.
bool askYesNo(QWidget* parent, std::string_view titleKey, std::string_view textKey,
              QMessageBox::Icon icon = QMessageBox::Question);

// std::string_view (UTF-8) to QString.
QString toQString(std::string_view text);

}  // namespace tarvex
