// Reading "theme.cfg", the text entry of an icon theme archive, and forming
// the archive entry names its values stand for.
#pragma once

#include <string>
#include <string_view>

namespace tarvex {

// The value of `key` in section `section` of a theme.cfg text ("" when
// absent). Sections and keys are found ignoring case; a section runs from its
// "[name]" to the next "["; a key matches as the prefix of a line inside that
// section (lines end in CR LF; the last line may lack one). The value is the
// second "="-separated field of the line, trimmed of spaces, then of tabs,
// CRs and LFs.
std::string themeConfigValue(std::string_view text, std::string_view section, std::string_view key);

// The zip entry a value names: the value itself when it contains ".png" in
// any case, otherwise value + "_" + size + ".png" (so one "Icons" line serves
// every icon size).
std::string themeEntryName(std::string_view value, int size);

}  // namespace tarvex
