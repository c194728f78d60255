// The main window's numbered commands: one number, one action, whether it is
// raised by a menu item, a toolbar button or a shortcut; and the layout of the
// menu bar and the main toolbar as lists of those numbers.
#pragma once

#include <span>
#include <string_view>

namespace tarvex {

// clang-format off
enum Command : int {
  kCommandNew                 = 0,
  kCommandExit                = 3,
  kCommandSelectInputFile     = 5,
  kCommandSelectOutputFolder  = 7,
  kCommandOutputFormatOptions = 8,
  kCommandConvert             = 14,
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
  std::string_view shortcut;  // QKeySequence text, "" for none
};

struct MenuRow {
  std::string_view titleKey;  // group "Menu"
  std::span<const int> items; // command numbers and kRule
};

std::span<const CommandRow> commandTable();
const CommandRow* findCommand(int number);
std::span<const MenuRow> menuBarLayout();
std::span<const int> mainToolbarLayout();

}  // namespace tarvex
