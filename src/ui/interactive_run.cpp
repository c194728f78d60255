#include "ui/interactive_run.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>

#include "core/input_files.h"
#include "core/input_gathering.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "core/text.h"
#include "engine/drawing/draw_module.h"
#include "engine/run/run_plan.h"
#include "i18n/catalogue.h"
#include "platform/folder_tree.h"
#include "platform/paths.h"
#include "ui/list_run.h"
#include "ui/main_window.h"
#include "ui/messages.h"
#include "persist/session.h"

namespace tarvex {

namespace {

std::string trimmed(const QString& text) { return std::string(trimBlanks(text.toUtf8().toStdString())); }

// A failed check: "Conversion stopped" in the status bar and the message.
void refuse(MainWindow& window, std::string_view key, const std::string& s1) {
  window.setStatusText(toQString(LookupText("Msg", "Conversion is not complete")));
  ShowError(FormatText(LookupText("Msg", key), s1));
}

// The message of the first problem, with the one value it names: the
// folder, the font, the picture or why the drawing module is missing.
void refuse(MainWindow& window, RunProblem problem, const RunRequest& request, const RunPlan& plan) {
  const RunCheck* row = runCheckOf(problem);
  std::string s1;
  if (problem == RunProblem::InvalidOutputFolder) s1 = plan.outputFolder;
  if (problem == RunProblem::InvalidWatermarkFont) s1 = request.settings.font;
  if (problem == RunProblem::InvalidWatermarkImage) s1 = request.settings.image;
  if (problem == RunProblem::MissingDrawingModule) s1 = drawModuleProblem();
  refuse(window, row ? row->messageKey : std::string_view(), s1);
}

// The inputs of a run of many files: the folder's tree or the several paths,
// listed away from the window's thread.
struct ListedInputs {
  std::vector<FailedFile> notAdded;  // inputs that added nothing, with why
  std::string emptyFolder;           // the one folder given, when it holds no bitmap
};

ListedInputs listInputs(const QStringList& given, InputList& inputs) {
  std::vector<InputSource> sources;
  for (const QString& path : given) sources.push_back({InputSourceKind::Path, trimmed(path)});
  QApplication::setOverrideCursor(Qt::BusyCursor);
  GatheredInputs gathered = listInputsInBackground(sources);
  QApplication::restoreOverrideCursor();
  ListedInputs listed;
  for (InputProblem& problem : gathered.problems) listed.notAdded.push_back({problem.path, problem.reason});
  if (gathered.files.empty() && sources.size() == 1) listed.emptyFolder = withTrailingSlash(fullInputPath(sources[0].text));
  inputs = std::move(gathered.files);
  return listed;
}

// A run of many files makes its missing output folder, as the console does.
// One the user typed or picked is made only after a question, so a slip of
// the keyboard leaves no stray tree. False when the user said No.
bool makeOutputFolder(MainWindow& window, const std::string& folder) {
  // A relative or empty path, or anything already there: the checks speak.
  if (!folder.starts_with('/') || fileExists(folder)) return true;
  const std::string missing = withTrailingSlash(folder);
  if (!window.outputFolderProposed() &&
      !askYesNo(&window, "Warning", "Ask create output folder", QMessageBox::Question, missing))
    return false;
  createMissingFolders(missing);  // when it fails, the check says "Invalid output folder"
  return true;
}

}  // namespace

std::optional<RunOutcome> startInteractiveRun(MainWindow& window) {
  const QStringList given = window.inputPaths();
  const std::string inputPath = given.isEmpty() ? std::string() : trimmed(given.front());
  appState().inputPath = inputPath;
  const bool manyFiles = given.size() > 1 || isFolder(inputPath);
  window.setStatusText(toQString(LookupText("General", "Preparing")));
  RunRequest request;
  ListedInputs listed;
  if (manyFiles) {
    listed = listInputs(given, request.inputs);
  } else {
    // A path that does not exist passes when its extension fits; the worker
    // then counts it as not converted.
    importInput(inputPath, appState().baseInputFolder, request.inputs);
  }
  window.inputs() = request.inputs;
  window.followInput();  // a typed input may have changed since the folder was proposed
  request.outputFolder = trimmed(window.outputFolderText());
  request.formatKey = window.selectedFormatKey();
  if (manyFiles && !request.inputs.empty() && !makeOutputFolder(window, request.outputFolder)) {
    window.setStatusText(toQString(LookupText("Msg", "Conversion is not complete")));
    return std::nullopt;
  }
  request.settings = settings();
  request.naming = window.naming();
  // A frame or a watermark without the drawing module stops the run before
  // it starts, as in the console: the file would convert without it.
  request.needsDrawing = true;

  PlannedRun planned = planRun(request);
  if (!planned.ready()) {
    const RunProblem problem = planned.problems.front();
    if (problem == RunProblem::EmptyInput && !listed.emptyFolder.empty())
      refuse(window, "Empty folder", listed.emptyFolder);
    else
      refuse(window, problem, request, planned.plan);
    return std::nullopt;
  }

  if (AddRecentOutputFolder(settings(), planned.plan.outputFolder)) window.refreshOutputFolderBox();

  window.setStatusText(toQString(LookupText("General", "Converting")));
  const int total = static_cast<int>(planned.plan.inputs.size());
  ProgressWindow progress(window, total, manyFiles);
  progress.setNotAdded(std::move(listed.notAdded));
  window.holdRun(true);
  RunOutcome outcome = progress.run(std::move(planned.plan), existsPolicyOf(request.settings.existsPolicy));
  window.holdRun(false);
  window.naming() = progress.namingAfter();
  return outcome;
}

}  // namespace tarvex
