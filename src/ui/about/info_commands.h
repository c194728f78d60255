// The informational commands of the desktop mode: About, the converter
// search, the manual, feedback, the home page and the update check.
#pragma once

class QWidget;

namespace tarvex {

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
