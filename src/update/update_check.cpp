#include "update/update_check.h"

#include <limits>

#include "cli/options.h"
#include "core/program.h"
#include "i18n/catalogue.h"
#include "platform/desktop_open.h"
#include "update/web_address.h"
#include "update/web_links.h"

namespace tarvex {

namespace {

constexpr DateValue kSecondsPerDay = 24 * 60 * 60;

std::string fetchUpdateText(const UpdateDialogs& dialogs) {
  const std::string url = updateFileAddress();
  return dialogs.fetch ? dialogs.fetch(url, programTitle()) : FetchWebText(url, programTitle());
}

}  // namespace

int parseVersionNumber(std::string_view text) {
  std::int64_t value = parseOptionInteger(text);
  constexpr std::int64_t kMax = std::numeric_limits<int>::max();
  return static_cast<int>(value > kMax ? kMax : value < -kMax ? -kMax : value);
}

int updateIntervalDays(UpdateRange range) {
  switch (range) {
    case UpdateRange::EveryDay: return 1;
    case UpdateRange::EveryWeek: return 7;
    case UpdateRange::EveryMonth: return 30;
    case UpdateRange::Every3Months: return 90;
    case UpdateRange::Every6Months: return 180;
    case UpdateRange::Never: return 0;
    default: return 30;
  }
}

bool updateCheckDue(UpdateRange range, DateValue lastCheck, DateValue now) {
  if (range == UpdateRange::Never) return false;
  // now > lastCheck + interval, written so that no stored date can overflow.
  return lastCheck < now - updateIntervalDays(range) * kSecondsPerDay;
}

UpdateOutcome CheckForUpdate(const UpdateDialogs& dialogs) {
  const int version = parseVersionNumber(fetchUpdateText(dialogs));
  if (version == 0) {
    const std::string text = LookupText("Msg", "Internet connection problems");
    dialogs.showError ? dialogs.showError(text) : ShowError(text);
    return UpdateOutcome::ConnectionProblem;
  }
  if (version > kProgramVersion) {
    if (dialogs.ask && dialogs.ask("New Update", "New Update Text")) {
      const std::string page = productPageAddress();
      dialogs.openPage ? dialogs.openPage(page) : void(openWithDesktop(page));
    }
    return UpdateOutcome::NewVersion;
  }
  if (dialogs.showInformation) dialogs.showInformation(LookupText("Msg", "No Update"), LookupText("Msg", "No Update Text"));
  return UpdateOutcome::NoUpdate;
}

bool RunScheduledUpdateCheck(const UpdateDialogs& dialogs, ConversionSettings& s, DateValue now) {
  if (!updateCheckDue(s.updateInterval(), s.updateDate, now)) return false;
  if (dialogs.ask && dialogs.ask("Check for Updates", "Ask check for updates")) CheckForUpdate(dialogs);
  s.updateDate = now;
  return true;
}

}  // namespace tarvex
