#include "cli/keywords.h"

#include "core/text.h"

namespace tarvex {

namespace {

// The choice of `setting` whose word is `upper`; nullptr if none.
const SettingChoice* ownChoice(std::string_view upper, const SettingDescriptor& setting) {
  for (const SettingChoice& choice : setting.choices)
    if (!choice.word.empty() && choice.word == upper) return &choice;
  return nullptr;
}

// The choice named `text`, looked for in `setting` and then in its family.
const SettingChoice* findKeyword(std::string_view text, const SettingDescriptor& setting) {
  const std::string upper = toUpperAscii(text);
  if (const SettingChoice* choice = ownChoice(upper, setting)) return choice;
  if (setting.family == WordFamily::Own) return nullptr;
  for (const SettingDescriptor& sibling : settingTable())
    if (sibling.family == setting.family)
      if (const SettingChoice* choice = ownChoice(upper, sibling)) return choice;
  return nullptr;
}

}  // namespace

int keywordValue(std::string_view text, const SettingDescriptor& setting) {
  const SettingChoice* choice = findKeyword(text, setting);
  return choice ? choice->value : 0;
}

bool isKeyword(std::string_view text, const SettingDescriptor& setting) {
  return findKeyword(text, setting) != nullptr;
}

std::vector<std::string> keywordWords(const SettingDescriptor& setting) {
  std::vector<std::string> words;
  for (const SettingChoice& choice : setting.choices)
    if (!choice.word.empty()) words.emplace_back(choice.word);
  return words;
}

std::string keywordName(std::int64_t value, const SettingDescriptor& setting) {
  const SettingChoice* choice = findChoice(setting, value);
  return choice ? std::string(choice->word) : std::string();
}

std::string keywordOf(const ConversionSettings& s, const SettingField& field) {
  const SettingDescriptor* setting = settingOf(field);
  return setting ? keywordName(settingNumber(s, field), *setting) : std::string();
}

}  // namespace tarvex
