#include <string>

#include "i18n/catalogue.h"
#include "platform/console.h"

namespace tarvex {

// Without a window system the message goes to standard error, one line.
static void writeToStandardError(MessageKind, std::string_view title, std::string_view text) {
  writeErrorLine(std::string(title) + ": " + std::string(text));
}

static MessageHandler messageHandler = writeToStandardError;

void setMessageHandler(MessageHandler handler) { messageHandler = handler ? handler : writeToStandardError; }

void ShowWarning(std::string_view text) {
  messageHandler(MessageKind::Warning, LookupText("Msg", "Warning"), text);
}

void ShowError(std::string_view text) {
  messageHandler(MessageKind::Error, LookupText("Msg", "Error"), text);
}

}  // namespace tarvex
