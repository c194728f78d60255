// The size of the primary desktop, supplied by the desktop module when a window
// system is there; without one the size is 0 x 0.
#pragma once

namespace tarvex {

struct DesktopSize {
  int width = 0;
  int height = 0;
};

using DesktopSizeProvider = DesktopSize (*)();

void setDesktopSizeProvider(DesktopSizeProvider provider);
DesktopSize desktopSize();

}  // namespace tarvex
