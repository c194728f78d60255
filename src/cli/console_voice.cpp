#include "cli/console_voice.h"

#include "cli/notices.h"
#include "cli/options.h"
#include "i18n/catalogue.h"
#include "platform/console.h"

namespace tarvex {

void ConsoleVoice::status(std::string_view group, std::string_view key, const std::string& s1,
                          const std::string& s2) const {
  if (!quiet_ && !json_) writeLine(FormatText(LookupText(group, key), s1, s2));
}

void ConsoleVoice::outcomeLine(std::string_view text) const {
  if (json_) writeErrorLine(text);
  else writeLine(text);
}

void ConsoleVoice::debug(std::string_view label, const std::string& value) const {
  if (debug_) writeLine(std::string(label) + value);
}

void ConsoleVoice::debugOption(std::string_view name) const {
  const OptionRow* row = findOption(name, kCommandLine);
  if (!row) row = findOption(name, kProfileFile);
  if (row) debug(row->label, optionValueText(*row, s_));
}

bool ConsoleVoice::fail(std::string_view text, std::string_view reason) const {
  outcomeLine("Error: " + std::string(text));
  if (!reason.empty()) printReason(reason);
  return false;
}

}  // namespace tarvex
