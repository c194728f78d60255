// The preferences file "config.ini": every key of the settings descriptor
// table, read at the desktop start-up and written at exit and by the
// Preferences dialog.
#pragma once

#include <string>

#include "core/settings.h"
#include "persist/session.h"

namespace tarvex {

class IniFile;

// The layout version every save writes as "CFG".
constexpr int kPreferencesLayout = 17;

// Reads the preferences file at `path` into settings(): every key of the
// descriptor table in table order, a missing key taking its missing-key
// default. When the file cannot be opened the windowed defaults apply. The
// migrations of older layouts follow either way. Returns true when the file
// was read, false when the defaults were taken.
bool LoadPreferences(const std::string& path);
// The same on programPaths().preferencesPath.
bool LoadPreferences();

// Writes the whole preferences file from settings() to `path`, replacing the
// old file only once the new one is complete. Returns false when it could not
// be written; the old file is then as it was. Callers ignore the result: a
// failed save is not reported.
bool SavePreferences(const std::string& path);
// The same on programPaths().preferencesPath.
bool SavePreferences();

// The pieces behind the two calls, for the callers that hold the text.
void readPreferences(const IniFile& file, ConversionSettings& s);
void migratePreferences(ConversionSettings& s);
std::string preferencesText(const ConversionSettings& s);

}  // namespace tarvex
