#include "ui/commands.h"

#include <cctype>

namespace tarvex {

namespace {

// clang-format off
// The mnemonic is a letter of the English text, underlined in the menu; a
// text without that letter simply has none. Shortcuts after the first work
// as well but are not shown.
constexpr CommandRow kCommands[] = {
  {kCommandNew,                 "New",                   "New",             "Ctrl+N",        'N'},
  {kCommandExit,                "Exit",                  "Exit",            "Alt+X; Ctrl+Q", 'x'},
  {kCommandSelectInputFile,     "Select Input File",     "Add",             "Ctrl+O",        'A'},
  {kCommandSelectInputFolder,   "Select Input Folder",   "InFolder",        "",              'F'},
  {kCommandSelectOutputFolder,  "Select Output Folder",  "OutFolder",       "",              'S'},
  {kCommandOutputFormatOptions, "Output Format Options", "OutFormat",       "",              'O'},
  {kCommandConvert,             "Convert",               "Convert",         "F5",            'C'},
  {kCommandPreview,             "Preview",               "",                "F6",            'v'},
  {kCommandCustomConverter,     "Custom Converter",      "CustomConverter", "",              'F'},
  {kCommandPreferences,         "Preferences",           "Preferences",     "Ctrl+,",        'P'},
  {kCommandManual,              "Manual",                "Help",            "F1",            'U'},
  {kCommandSendFeedback,        "Send Feedback",         "Email",           "",              'S'},
  {kCommandVisitHomepage,       "Visit Homepage",        "Web",             "",              'V'},
  {kCommandCheckForNewVersion,  "Check For New Version", "Updates",         "",              'C'},
  {kCommandAbout,               "About",                 "About",           "",              'A'},
};

constexpr int kFileMenu[]      = {kCommandNew, kRule, kCommandSelectInputFile, kCommandSelectInputFolder,
                                  kCommandSelectOutputFolder, kRule, kCommandExit};
constexpr int kConverterMenu[] = {kCommandConvert, kCommandPreview, kRule, kCommandCustomConverter, kRule, kCommandPreferences};
constexpr int kHelpMenu[]      = {kCommandManual, kRule, kCommandSendFeedback, kCommandVisitHomepage,
                                  kCommandCheckForNewVersion, kRule, kCommandAbout};

constexpr MenuRow kMenuBar[] = {
  {"File",      'F', kFileMenu},
  {"Converter", 'C', kConverterMenu},
  {"Help",      'H', kHelpMenu},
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

std::string withMnemonic(std::string_view text, char letter) {
  const auto byte = static_cast<unsigned char>(letter);
  size_t at = letter ? text.find(letter) : std::string_view::npos;
  // A translation may capitalise the letter differently.
  if (at == std::string_view::npos && std::isalpha(byte))
    at = text.find(static_cast<char>(std::isupper(byte) ? std::tolower(byte) : std::toupper(byte)));
  std::string marked;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i == at) marked += '&';
    marked += text[i];
    if (text[i] == '&') marked += '&';  // a literal "&" of the text
  }
  return marked;
}

std::span<const MenuRow> menuBarLayout() { return kMenuBar; }
std::span<const int> mainToolbarLayout() { return kMainToolbar; }

}  // namespace tarvex
