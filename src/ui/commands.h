// The main window's numbered commands: one number, one action, whether it is
// raised by a menu item, a toolbar button or a shortcut; and the layout of the
// menu bar and the main toolbar as lists of those numbers.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tarvex {

// clang-format off
enum Command : int {
  kCommandNew                 = 0,
  kCommandExit                = 3,
  kCommandSelectInputFile     = 5,
  kCommandSelectInputFolder   = 6,
  kCommandSelectOutputFolder  = 7,
  kCommandOutputFormatOptions = 8,
  kCommandConvert             = 14,
  kCommandPreview             = 15,
  kCommandCustomConverter     = 16,
  kCommandPreferences         = 17,
  kCommandManual              = 18,
  kCommandSendFeedback        = 21,
  kCommandVisitHomepage       = 22,
  kCommandCheckForNewVersion  = 23,
  kCommandAbout               = 24,
};
// clang-format on

// A separator in a menu or toolbar list.
inline constexpr int kRule = -1;

struct CommandRow {
  int number;
  std::string_view menuKey;   // text in the group "Menu"; also the tooltip
  std::string_view icon;      // name in MenuIcons / ToolbarIcons
  std::string_view shortcut;  // QKeySequence texts separated by "; ", "" for none
  char mnemonic;              // letter of the English menu text marked for Alt
};

struct MenuRow {
  std::string_view titleKey;  // group "Menu"
  char mnemonic;              // as CommandRow::mnemonic
  std::span<const int> items; // command numbers and kRule
};

std::span<const CommandRow> commandTable();
const CommandRow* findCommand(int number);
std::span<const MenuRow> menuBarLayout();
std::span<const int> mainToolbarLayout();

// A menu text with its mnemonic: "&" before the first `letter` (else the
// letter in the other case), every "&" of the text doubled so that it shows.
// Without that letter the text only has its "&"s doubled. The stored texts
// stay as they are; the mark is added where a menu is built.
std::string withMnemonic(std::string_view text, char letter);

}  // namespace tarvex
