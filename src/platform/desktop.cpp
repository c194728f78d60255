#include "platform/desktop.h"

namespace tarvex {

static DesktopSizeProvider currentProvider = nullptr;

void setDesktopSizeProvider(DesktopSizeProvider provider) { currentProvider = provider; }

DesktopSize desktopSize() { return currentProvider ? currentProvider() : DesktopSize{}; }

}  // namespace tarvex
