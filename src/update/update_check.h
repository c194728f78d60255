// The update check: on demand and on the schedule of "Update Range". The
// windows supply the questions and boxes; nothing here knows a toolkit.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/settings.h"
#include "platform/date.h"

namespace tarvex {

// How the check meets the user. Empty members fall back to: ShowError,
// openWithDesktop and FetchWebText with the default limits; the two
// questions and the information box have no fallback (no question is asked
// and "No" is assumed; no box is shown).
struct UpdateDialogs {
  // A modal yes/no question titled ("Msg", titleKey) asking ("Msg", textKey).
  std::function<bool(std::string_view titleKey, std::string_view textKey)> ask;
  std::function<void(const std::string& title, const std::string& text)> showInformation;
  std::function<void(const std::string& text)> showError;
  std::function<void(const std::string& address)> openPage;
  // Returns FetchWebText(url, agent); a window runs it off its own thread.
  std::function<std::string(const std::string& url, const std::string& agent)> fetch;
};

enum class UpdateOutcome {
  ConnectionProblem,  // no usable answer: the error box
  NewVersion,         // the server has a higher number: the download question
  NoUpdate,           // the "No Update" box
};

// The server's answer as a version number: blanks, an optional sign, then
// decimal digits, "$" and hexadecimal or "%" and binary digits; 0 when none.
int parseVersionNumber(std::string_view text);

// Days between scheduled checks for an "Update Range": 1, 7, 30, 90, 180;
// 0 for 5 (never); 30 for any other value.
int updateIntervalDays(UpdateRange range);

// True when the scheduled check is due: the range is not "never" and `now`
// is later than `lastCheck` plus the interval.
bool updateCheckDue(UpdateRange range, DateValue lastCheck, DateValue now);

// One complete check with its messages: fetch the number, then the error box,
// the download question (and the product page on Yes) or the "No Update" box.
UpdateOutcome CheckForUpdate(const UpdateDialogs& dialogs);

// At windowed start-up: when the interval has passed, ask first and check on
// Yes; either way "Update Date" becomes `now`. Returns true when it asked.
bool RunScheduledUpdateCheck(const UpdateDialogs& dialogs, ConversionSettings& s, DateValue now);

}  // namespace tarvex
