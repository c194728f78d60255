// The informational commands of the desktop mode: About, the converter
// search, the manual, feedback, the home page and the update check.
#pragma once

#include <string>

class QWidget;

namespace tarvex {

// Hands `target` (a file, web or "mailto:" address) to the desktop's opener.
// When there is none, or it fails soon after starting, a warning box says so
// and gives the path or address to open by hand. Never waits.
void openOrExplain(const std::string& target);

void showAboutWindow(QWidget* parent);
void showConverterSearch(QWidget* parent);
void openManual();
void sendFeedback();
void visitHomepage();
// The menu command: asks the server at once, without a question first.
void checkForUpdateNow(QWidget* parent);
// At start-up: asks when the configured interval has passed.
void runScheduledUpdateCheck(QWidget* parent);

}  // namespace tarvex
