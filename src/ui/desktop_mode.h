// The desktop start-up in the module: the application object, the
// preferences and catalogue, the pictures, the main window and its event
// loop, and the exit sequence.
#pragma once

#include <string>
#include <vector>

namespace tarvex {

// The desktop entry's name (data/com.velmora.tarvex.desktop without ".desktop").
inline constexpr const char* kDesktopEntryName = "com.velmora.tarvex";

// Run after the application object exists: the windows' class and
// application id become kDesktopEntryName.
void nameTheApplication();

// The application-data folder, the preferences and the message catalogue.
// Run after the application object exists, so that a missing stored
// position is centred on the real desktop.
void loadDesktopState();

// Makes the primary screen's size the desktop size of centreOnDesktopX/Y;
// clears it again when `on` is false.
void provideDesktopSize(bool on);

// Before the application object: false, with one line on standard error,
// when Wayland is asked for and Qt's Wayland plugin is not installed (Qt
// would abort). The window modes call it first.
bool platformPluginAvailable();

// The desktop mode, with `paths` (absolute files and folders of the command
// line) as the input: returns the exit status (0; 1 without a usable display).
int runDesktop(int argc, char** argv, const std::vector<std::string>& paths);

}  // namespace tarvex
