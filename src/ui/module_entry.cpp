// The one symbol the desktop module exports.
#include "ui/desktop_mode.h"
#include "ui/ui_api.h"

namespace tarvex {
namespace {

int notYet(int, char**) { return 0; }
int notYetSnapshot(int, char**, const char*) { return 0; }

const UiApi kUiApi = {kUiApiVersion, runDesktop, notYetSnapshot, notYet};

}  // namespace
}  // namespace tarvex

extern "C" __attribute__((visibility("default"))) const tarvex::UiApi* tarvex_ui_api() { return &tarvex::kUiApi; }
