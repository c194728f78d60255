// The English texts compiled into the program, from which the message
// catalogue is built.
#pragma once

#include <span>
#include <string_view>

namespace tarvex {

// One row of a text table: a key and its text. The key "_GROUP_" opens a group
// named by the text; "_END_" ends the table. Both markers ignore letter case.
struct CatalogueRow {
  std::string_view key;   // "_GROUP_", "_END_" or an ASCII lookup key
  std::string_view text;  // UTF-8; "\r\n" is a line break
};

// The built-in English table: 8 groups, 319 rows, ending with its "_END_" row.
std::span<const CatalogueRow> englishTable();

}  // namespace tarvex
