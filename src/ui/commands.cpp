#include "ui/commands.h"

namespace tarvex {

namespace {

// clang-format off
constexpr CommandRow kCommands[] = {
  {kCommandNew,                 "New",                   "New",             "Ctrl+N"},
  {kCommandExit,                "Exit",                  "Exit",            "Alt+X"},
  {kCommandSelectInputFile,     "Select Input File",     "Add",             ""},
  {kCommandSelectOutputFolder,  "Select Output Folder",  "OutFolder",       ""},
  {kCommandOutputFormatOptions, "Output Format Options", "OutFormat",       ""},
  {kCommandConvert,             "Convert",               "Convert",         "F5"},
  {kCommandCustomConverter,     "Custom Converter",      "CustomConverter", ""},
  {kCommandPreferences,         "Preferences",           "Preferences",     ""},
  {kCommandManual,              "Manual",                "Help",            "F1"},
  {kCommandSendFeedback,        "Send Feedback",         "Email",           ""},
  {kCommandVisitHomepage,       "Visit Homepage",        "Web",             ""},
  {kCommandCheckForNewVersion,  "Check For New Version", "Updates",         ""},
  {kCommandAbout,               "About",                 "About",           ""},
};

constexpr int kFileMenu[]      = {kCommandNew, kRule, kCommandSelectInputFile, kCommandSelectOutputFolder, kRule,
                                  kCommandExit};
constexpr int kConverterMenu[] = {kCommandConvert, kRule, kCommandCustomConverter, kRule, kCommandPreferences};
constexpr int kHelpMenu[]      = {kCommandManual, kRule, kCommandSendFeedback, kCommandVisitHomepage,
                                  kCommandCheckForNewVersion, kRule, kCommandAbout};

constexpr MenuRow kMenuBar[] = {
  {"File",      kFileMenu},
  {"Converter", kConverterMenu},
  {"Help",      kHelpMenu},
};

constexpr int kMainToolbar[] = {kCommandNew, kCommandSelectInputFile, kCommandSelectOutputFolder, kRule,
                                kCommandPreferences, kRule, kCommandConvert, kRule, kCommandManual,
                                kCommandSendFeedback, kCommandVisitHomepage, kCommandCheckForNewVersion};
// clang-format on

}  // namespace

std::span<const CommandRow> commandTable() { return kCommands; }

const CommandRow* findCommand(int number) {
  for (const CommandRow& row : kCommands)
    if (row.number == number) return &row;
  return nullptr;
}

std::span<const MenuRow> menuBarLayout() { return kMenuBar; }
std::span<const int> mainToolbarLayout() { return kMainToolbar; }

}  // namespace tarvex
