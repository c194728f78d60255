// The message catalogue: every text the user sees, looked up by group and key,
// and the two standard message boxes whose titles come from it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/english_table.h"

namespace tarvex {

// One group of the catalogue: a contiguous run of slots in `keys`/`texts`.
struct CatalogueGroup {
  std::string name;                             // the group's name in upper case
  std::int32_t first = 1;                       // first slot; first == last + 1 when empty
  std::int32_t last = 0;                        // last slot
  std::array<std::int32_t, 256> firstLetter{};  // first sorted slot per first key byte, 0 = none
};

struct MessageCatalogue {
  std::vector<CatalogueGroup> groups;  // slots 1..G in table order; slot 0 unused
  std::vector<std::string> keys;       // slots 1..N, upper case, sorted per group; slot 0 empty
  std::vector<std::string> texts;      // parallel to keys
  std::int32_t lastGroup = 0;          // group found by the previous lookup, 0 = none
};

// The process's catalogue, as the last LoadCatalogue left it.
const MessageCatalogue& messageCatalogue();

// Builds the catalogue from the built-in English table, on the first lookup
// or messageCatalogue() that follows. Returns true.
bool LoadCatalogue();

// Builds the catalogue from `table`, replacing what was there. The table ends
// at its "_END_" row or, lacking one, at its last row. Returns true.
bool LoadCatalogue(std::span<const CatalogueRow> table);

// The text for (group, key), both matched without regard to ASCII letter case,
// or "%NO_STRING_ERROR%" when there is none (also before any LoadCatalogue).
// Main thread only: the one-slot group cache is unguarded.
std::string LookupText(std::string_view group, std::string_view key);

// Replaces every "%s1%" (any letter case) by s1, then "%s2%" by s2, and so on
// to s4. An empty argument leaves its placeholder as it stands; a value that
// holds a later placeholder is filled by the later step. Returns the result.
std::string FormatText(std::string_view text, std::string_view s1 = {}, std::string_view s2 = {},
                       std::string_view s3 = {}, std::string_view s4 = {});

enum class MessageKind { Warning, Error };

// Shows a message to the user and returns when it has been seen. The desktop
// module installs one that opens a modal box with a single OK button.
using MessageHandler = void (*)(MessageKind kind, std::string_view title, std::string_view text);

// Installs `handler` for ShowWarning and ShowError; nullptr restores the
// default, which writes "title: text" as one line to standard error.
void setMessageHandler(MessageHandler handler);

// Shows `text` with the title ("Msg", "Warning") and a warning icon.
void ShowWarning(std::string_view text);

// Shows `text` with the title ("Msg", "Error") and an error icon.
void ShowError(std::string_view text);

}  // namespace tarvex
