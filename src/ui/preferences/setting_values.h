// What the Preferences pages do to values on their way between the controls
// and the settings: text fields through the descriptor's pointer to member
// (numbers go through settingNumber and setSettingNumber), colours, cleaned
// texts, the derived colour-correction switch and the rebuild request. No Qt here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/settings.h"

namespace tarvex {

// The text field `field` refers to; nullptr when it is not a text field.
std::string* textField(ConversionSettings& s, const SettingField& field);
// True when the row's field is set (a pointer to member that is not null).
bool hasField(const SettingField& field);

// A stored text: every tab, carriage return and line feed removed, and the
// spaces at both ends.
std::string cleanStoredText(std::string_view text);

// Colours as the controls hold them: R + 256 G + 65536 B.
// Exactly six characters read as RRGGBB (a digit that is not hexadecimal reads
// as 0); any other length gives black.
int colourFromHex(std::string_view text);
// Six upper-case hexadecimal digits RRGGBB.
std::string hexFromColour(int colour);
// The catalogue key of a named colour ("Black" .. "Violet"), or "" for others.
std::string_view colourNameKey(int colour);
// The text of a colour-list item: its name, or "Color #RRGGBB".
std::string colourItemText(int colour);

// "Do Image Color Correction" follows brightness, contrast, gamma and invert.
void deriveColourCorrection(ConversionSettings& s);

// The rebuild request after the Interface page chose `size` and `themeKey`
// against the settings `s`: 2 when the size differs, then 1 when the theme
// differs (1 wins); `current` when neither does.
int rebuildRequestFor(const ConversionSettings& s, int size, std::string_view themeKey, int current);

// The filter of the watermark picture chooser, in the chooser's own form
// ("Description (*.a *.b);;..."), "All Supported Files" first, "All Files" last.
std::string watermarkPictureFilter();

// Lenient readings of a typed spin-box text: integers as the settings read
// them (no digits give 0), reals with "." (nothing readable gives 0).
std::int64_t typedInteger(std::string_view text);
double typedReal(std::string_view text);

}  // namespace tarvex
