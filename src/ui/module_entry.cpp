// The one symbol the desktop module exports.
#include "ui/about/window_modes.h"
#include "ui/desktop_mode.h"
#include "ui/ui_api.h"

namespace tarvex {
namespace {

const UiApi kUiApi = {kUiApiVersion, runDesktop, runSnapshotMode, runUninstallSurveyMode};

}  // namespace
}  // namespace tarvex

extern "C" __attribute__((visibility("default"))) const tarvex::UiApi* tarvex_ui_api() { return &tarvex::kUiApi; }
