#include "cli/parser.h"

#include "cli/options.h"
#include "cli/parameters.h"
#include "cli/profile.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "core/text.h"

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
      const std::string key = optionKey(parameters_[index_]);
      const OptionRow* row = key.empty() ? nullptr : findOption(key, kCommandLine);
      if (!row) {
        skip(parameters_[index_], key);
        continue;
      }
      noteUnusedWords();
      afterInput_ = row->action == OptionAction::Input;
      apply(*row);
    }
    noteUnusedWords();
    return result_;
  }

 private:
  void warn(std::string text) { result_.notes.warnings.push_back(std::move(text)); }

  // A parameter that names no option: plain words are gathered and reported
  // together; an unknown option is reported with the nearest option name.
  void skip(const std::string& parameter, const std::string& key) {
    if (key.empty()) {
      unusedWords_.push_back(parameter);
      return;
    }
    noteUnusedWords();
    afterInput_ = false;
    if (firstCommand(key) != FirstCommand::None) return warn(parameter + " is read only as the first parameter; ignored");
    const std::string nearest = nearestOption(key, kCommandLine);
    warn("unknown option " + parameter + (nearest.empty() ? "" : " (did you mean " + nearest + "?)"));
  }

  void noteUnusedWords() {
    if (unusedWords_.empty()) return;
    std::vector<std::string> shown;
    for (const std::string& word : unusedWords_)
      shown.push_back(word.empty() || word.find(' ') != std::string::npos ? "\"" + word + "\"" : word);
    const std::string words = joinWords(shown, " ");
    if (afterInput_) warn("one input file is converted (" + inputValue_ + "); not used: " + words);
    else warn("not used: " + words);
    unusedWords_.clear();
  }

  void apply(const OptionRow& row) {
    if (row.action == OptionAction::Input) appState().inputGiven = true;
    if (row.kind == ValueKind::Flag) return applyFlag(row);
    const std::string written = writtenKey();
    std::string value;
    if (!readValue(row, value)) return;
    switch (row.action) {
      case OptionAction::Input:
        if (!inputValue_.empty() && inputValue_ != value)
          warn("input " + inputValue_ + " is dropped: the later -i " + value + " replaces it (one input file per run)");
        appState().inputPath = inputValue_ = value;
        break;
      case OptionAction::Output: appState().outputFolder = value; break;
      case OptionAction::Conversion: appState().conversionType = value; break;
      case OptionAction::Profile:
        if (!LoadProfile(value, &result_.notes)) result_.error = "Invalid profile file";
        break;
      default:
        applyOptionValue(row, value, settings());
        noteValue(row, written, value);
        break;
    }
  }

  void applyFlag(const OptionRow& row) {
    switch (row.action) {
      case OptionAction::Debug: appState().runModeText = "DEBUG"; break;
      case OptionAction::Quiet: result_.quiet = true; break;
      case OptionAction::Pause: result_.pause = true; break;
      default: applyOptionValue(row, "", settings()); break;
    }
    const std::string& parameter = parameters_[index_];
    if (parameter.find('=') != std::string::npos) noteValue(row, writtenKey(), optionValue(parameter));
  }

  // A value the row did not take as written.
  void noteValue(const OptionRow& row, const std::string& written, std::string_view value) {
    const std::string note = optionValueNote(row, value, settings());
    if (!note.empty()) warn(written + ": " + note);
  }

  // The option as the user wrote it, without "=" and its value.
  std::string writtenKey() const {
    const std::string& parameter = parameters_[index_];
    return parameter.substr(0, parameter.find('='));
  }

  // The value of a row: from the next parameter for a one-letter form, else
  // after the "=" of the same parameter; quoted text may go on over the
  // following parameters. A missing value sets the error.
  bool readValue(const OptionRow& row, std::string& value) {
    const std::string written = writtenKey();
    bool oneLetter = !row.shortForm.empty() && optionKey(parameters_[index_]) == row.shortForm;
    if (oneLetter) {
      if (index_ + 1 >= parameters_.size())
        return missingValue(written + " takes its value from the next parameter, and none follows");
      value = optionValue(parameters_[++index_]);
      if (value.empty()) return missingValue(written + " is followed by an empty parameter");
      if (value.front() == '-')
        return missingValue(written + " takes the next parameter as its value, but " + value + " begins with \"-\"");
    } else {
      const std::string& parameter = parameters_[index_];
      if (parameter.find('=') == std::string::npos)
        return missingValue(written + " takes its value after \"=\" in the same parameter: " + toLowerAscii(written) +
                            "=VALUE");
      value = optionValue(parameter);
      if (value.empty()) return missingValue(parameter + " gives no value");
      if (!row.shortForm.empty() ? value.front() == '-' : value.starts_with("--"))
        return missingValue(parameter + ": a value may not begin with \"" + (row.shortForm.empty() ? "--" : "-") + "\"");
    }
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

  bool missingValue(std::string reason) {
    result_.error = kIncorrectParameters;
    result_.notes.reason = std::move(reason);
    return false;
  }

  std::vector<std::string> parameters_;
  size_t index_ = 0;
  ParseResult result_;
  std::vector<std::string> unusedWords_;  // plain words since the last option
  bool afterInput_ = false;               // the last option was -i
  std::string inputValue_;                // the input named so far
};

}  // namespace

ParseResult parseParameters(const std::vector<std::string>& parameters) { return OptionLoop(parameters).run(); }

}  // namespace tarvex
