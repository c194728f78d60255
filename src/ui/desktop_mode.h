// The desktop start-up in the module: the application object, the
// preferences and catalogue, the pictures, the main window and its event
// loop, and the exit sequence.
#pragma once

namespace tarvex {

// The application-data folder, the preferences and the message catalogue.
// Run after the application object exists, so that a missing stored
// position is centred on the real desktop.
void loadDesktopState();

// Makes the primary screen's size the desktop size of centreOnDesktopX/Y;
// clears it again when `on` is false.
void provideDesktopSize(bool on);

// The desktop mode: returns the exit status (0).
int runDesktop(int argc, char** argv);

}  // namespace tarvex
