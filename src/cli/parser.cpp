#include "cli/parser.h"

#include "cli/options.h"
#include "cli/parameters.h"
#include "cli/profile.h"
#include "core/run_state.h"
#include "core/settings.h"

namespace tarvex {

namespace {

constexpr std::string_view kIncorrectParameters = "Incorrect number of parameters";

class OptionLoop {
 public:
  explicit OptionLoop(const std::vector<std::string>& parameters) {
    for (const std::string& p : parameters) parameters_.push_back(trimParameter(p));
  }

  ParseResult run() {
    for (index_ = 0; index_ < parameters_.size() && result_.error.empty(); ++index_) {
      const OptionRow* row = findOption(optionKey(parameters_[index_]), kCommandLine);
      if (row) apply(*row);
    }
    return result_;
  }

 private:
  void apply(const OptionRow& row) {
    if (row.action == OptionAction::Input) appState().inputGiven = true;
    if (row.kind == ValueKind::Flag) return applyFlag(row);
    std::string value;
    if (!readValue(row, value)) {
      result_.error = kIncorrectParameters;
      return;
    }
    switch (row.action) {
      case OptionAction::Input: appState().inputPath = value; break;
      case OptionAction::Output: appState().outputFolder = value; break;
      case OptionAction::Conversion: appState().conversionType = value; break;
      case OptionAction::Profile:
        if (!LoadProfile(value)) result_.error = "Invalid profile file";
        break;
      default: applyOptionValue(row, value, settings()); break;
    }
  }

  void applyFlag(const OptionRow& row) {
    switch (row.action) {
      case OptionAction::Debug: appState().runModeText = "DEBUG"; break;
      case OptionAction::Quiet: result_.quiet = true; break;
      case OptionAction::Pause: result_.pause = true; break;
      default: applyOptionValue(row, "", settings()); break;
    }
  }

  // The value of a row: from the next parameter for a one-letter form, else
  // after the "=" of the same parameter; quoted text may go on over the
  // following parameters.
  bool readValue(const OptionRow& row, std::string& value) {
    const std::string& parameter = parameters_[index_];
    bool oneLetter = !row.shortForm.empty() && optionKey(parameter) == row.shortForm;
    if (oneLetter) {
      if (index_ + 1 >= parameters_.size()) return false;
      value = optionValue(parameters_[++index_]);
    } else {
      value = optionValue(parameter);
    }
    if (value.empty()) return false;
    if (!row.shortForm.empty() ? value.front() == '-' : value.starts_with("--")) return false;
    if (row.action == OptionAction::Conversion) {
      value = stripQuotes(value);
    } else if (row.kind == ValueKind::Text) {
      joinQuotedText(value);
      value = stripQuotes(value);
    }
    return true;
  }

  void joinQuotedText(std::string& value) {
    if (value.front() != '"' || (value.size() > 1 && value.back() == '"')) return;
    while (index_ + 1 < parameters_.size()) {
      const std::string& piece = parameters_[++index_];
      value += " " + piece;
      if (!piece.empty() && piece.back() == '"') break;
    }
  }

  static std::string stripQuotes(const std::string& value) {
    size_t begin = value.find_first_not_of('"');
    if (begin == std::string::npos) return {};
    size_t end = value.find_last_not_of('"');
    return value.substr(begin, end - begin + 1);
  }

  std::vector<std::string> parameters_;
  size_t index_ = 0;
  ParseResult result_;
};

}  // namespace

ParseResult parseParameters(const std::vector<std::string>& parameters) { return OptionLoop(parameters).run(); }

}  // namespace tarvex
