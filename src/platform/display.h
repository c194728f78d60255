// Whether the window modes can open a display, asked before any toolkit is
// loaded: a toolkit that finds none ends the process by itself.
#pragma once

#include <string>

namespace tarvex {

// True when a window can be shown: QT_QPA_PLATFORM names a platform that needs
// no display server (or one that is reachable), or the X11 display of DISPLAY
// or the Wayland display of WAYLAND_DISPLAY accepts a connection. With only
// Wayland reachable, QT_QPA_PLATFORM is set to "wayland". Otherwise false, and
// `problem` says what is missing.
bool prepareDisplay(std::string& problem);

// Selects Qt's offscreen platform, which draws without any display (the
// snapshot pictures need no screen).
void useOffscreenPlatform();

// Whether the X11 display named like DISPLAY (":0", "host:10.0") or the
// Wayland display named like WAYLAND_DISPLAY accepts a connection.
bool x11DisplayReachable(const std::string& display);
bool waylandDisplayReachable(const std::string& display);

}  // namespace tarvex
