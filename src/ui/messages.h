// Message boxes of the desktop mode: ShowWarning / ShowError as Qt boxes, and
// the yes/no questions whose title and text are two lookups in the group "Msg".
#pragma once

#include <QMessageBox>
#include <string_view>

class QWidget;

namespace tarvex {

// Routes ShowWarning and ShowError to modal message boxes until
// unbindMessageBoxes. A box belongs to the secondary window that is open
// (the converter search, the progress window), else to `parent` (the main
// window; nullptr for none).
void bindMessageBoxes(QWidget* parent);
void unbindMessageBoxes();

// A modal question titled ("Msg", titleKey) asking ("Msg", textKey) with
// `s1` for its "%s1%", with Yes and No; true for Yes. `icon` is the question
// icon unless given.
bool askYesNo(QWidget* parent, std::string_view titleKey, std::string_view textKey,
              QMessageBox::Icon icon = QMessageBox::Question, std::string_view s1 = {});

// Runs `box` modally and then gives the focus back to the window it belongs
// to (its parent), so that window's keys (Escape) work at once. Returns
// what exec() returned.
int runMessageBox(QMessageBox& box);

// std::string_view (UTF-8) to QString.
QString toQString(std::string_view text);

}  // namespace tarvex
