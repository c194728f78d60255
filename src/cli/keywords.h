// The keywords of the enumerated settings, as the command line, profile files
// and the debug listing use them. The words are the console words of each
// setting's choices (core/settings_table.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings.h"

namespace tarvex {

// The number of `text` (compared in capitals) for `setting`: its own words
// first, then those of its word family (a compression word of another format
// gives that format's number). An unknown word gives 0, the first choice.
int keywordValue(std::string_view text, const SettingDescriptor& setting);

// The keyword of the choice of `setting` that stores `value`; "" when none does.
std::string keywordName(std::int64_t value, const SettingDescriptor& setting);

// The keyword of the value the field `field` holds; "" when it has none.
std::string keywordOf(const ConversionSettings& s, const SettingField& field);

// True when `text` (compared in capitals) is a word of `setting` or of its family.
bool isKeyword(std::string_view text, const SettingDescriptor& setting);

// The words of `setting`'s own choices, in the order of their values.
std::vector<std::string> keywordWords(const SettingDescriptor& setting);

}  // namespace tarvex
