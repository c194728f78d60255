// The uninstall survey of "tarvex -u": one check box and Next.
#pragma once

class QDialog;

namespace tarvex {

// Builds the survey window (300 x 100, centred on the screen); not yet shown.
// Next opens the uninstall page when the box is set and closes the window;
// the close box closes it without opening anything.
QDialog* createUninstallSurvey();

// Shows the survey and runs its own event loop until it is closed.
void runUninstallSurveyWindow();

}  // namespace tarvex
