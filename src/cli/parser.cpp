#include "cli/parser.h"

#include "cli/options.h"
#include "cli/parameters.h"
#include "cli/profile.h"
#include "cli/run_options.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "core/text.h"
#include "engine/run/memory_budget.h"
#include "engine/run/output_conflicts.h"
#include "engine/run/working_set.h"

namespace tarvex {

namespace {

constexpr std::string_view kIncorrectParameters = "Incorrect number of parameters";
class OptionLoop {
 public:
  OptionLoop(const std::vector<std::string>& parameters, const ConversionSettings& start) {
    for (const std::string& p : parameters) parameters_.push_back(trimParameter(p));
    result_.batch.settings = start;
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
      result_.words.push_back(parameter);
      unusedWords_.push_back(parameter);
      return;
    }
    noteUnusedWords();
    if (firstCommand(key) != FirstCommand::None) return warn(parameter + " is read only as the first parameter; ignored");
    const std::string nearest = nearestOption(key, kCommandLine);
    warn("unknown option " + parameter + (nearest.empty() ? "" : " (did you mean " + nearest + "?)"));
  }

  void noteUnusedWords() {
    if (unusedWords_.empty()) return;
    if (inputSeen_) {
      for (const std::string& word : unusedWords_) addInput(InputSourceKind::Path, word);
      unusedWords_.clear();
      return;
    }
    std::vector<std::string> shown;
    for (const std::string& word : unusedWords_)
      shown.push_back(word.empty() || word.find(' ') != std::string::npos ? "\"" + word + "\"" : word);
    warn("not used: " + joinWords(shown, " "));
    unusedWords_.clear();
  }

  void addInput(InputSourceKind kind, const std::string& text) {
    result_.batch.inputs.push_back({kind, text});
    if (kind == InputSourceKind::Path && result_.batch.inputPath.empty()) result_.batch.inputPath = text;
  }

  void apply(const OptionRow& row) {
    if (row.action == OptionAction::Input || row.action == OptionAction::FilesFrom ||
        row.action == OptionAction::Files0From)
      result_.batch.inputGiven = true;
    if (row.kind == ValueKind::Flag) return applyFlag(row);
    const std::string written = writtenKey();
    std::string value;
    if (!readValue(row, value)) return;
    switch (row.action) {
      case OptionAction::Input:
        inputSeen_ = true;
        addInput(InputSourceKind::Path, value);
        break;
      case OptionAction::FilesFrom: addInput(InputSourceKind::PathList, value); break;
      case OptionAction::Files0From: addInput(InputSourceKind::NulPathList, value); break;
      case OptionAction::Exists:
      case OptionAction::Jobs:
      case OptionAction::MaxMemory:
      case OptionAction::Progress:
      case OptionAction::Shard: {
        RunOptionProblem problem = applyRunOption(row.action, written, value, result_.batch);
        if (!problem.error.empty()) badValue(std::move(problem.error), std::move(problem.reason));
        break;
      }
      case OptionAction::Joblog: result_.batch.joblog = value; break;
      case OptionAction::Output: result_.batch.outputFolder = value; break;
      case OptionAction::Conversion: result_.batch.conversionType = value; break;
      case OptionAction::Profile:
        if (!LoadProfile(value, result_.batch.settings, &result_.notes)) result_.error = "Invalid profile file";
        break;
      default:
        applyOptionValue(row, value, result_.batch.settings);
        noteValue(row, written, value);
        break;
    }
  }

  void applyFlag(const OptionRow& row) {
    switch (row.action) {
      case OptionAction::Debug: result_.batch.debug = true; break;
      case OptionAction::Quiet: result_.quiet = true; break;
      case OptionAction::Pause: result_.pause = true; break;
      case OptionAction::Json: result_.batch.json = true; break;
      case OptionAction::DryRun: result_.batch.dryRun = true; break;
      case OptionAction::Watch: result_.batch.watch = true; break;
      default: applyOptionValue(row, "", result_.batch.settings); break;
    }
    const std::string& parameter = parameters_[index_];
    if (parameter.find('=') != std::string::npos) noteValue(row, writtenKey(), optionValue(parameter));
  }

  void badValue(std::string error, std::string reason) {
    result_.error = std::move(error);
    result_.notes.reason = std::move(reason);
  }

  // A value the row did not take as written.
  void noteValue(const OptionRow& row, const std::string& written, std::string_view value) {
    const std::string note = optionValueNote(row, value, result_.batch.settings);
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
  bool inputSeen_ = false;                // -i was given: plain words are inputs
};

}  // namespace

ParseResult parseParameters(const std::vector<std::string>& parameters, const ConversionSettings& start) {
  return OptionLoop(parameters, start).run();
}

}  // namespace tarvex
