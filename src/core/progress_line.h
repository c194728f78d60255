// The one progress line of a run of many files on a terminal: files done of
// the total, failed ones, files per second, time gone and time left; redrawn
// in place at most ten times a second and cleared at the end, so what stays on
// the terminal is only the run's own lines.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvex {

// --progress: auto (on a terminal, unless quiet), always, never.
enum class ProgressMode { Auto, Always, Never };

// The mode a --progress word names, in any letter case; nullopt for others.
std::optional<ProgressMode> parseProgressMode(std::string_view word);

// Whether a run draws the line. "always" draws it on a pipe or with -q too:
// whoever asks for it by name wants to see it.
bool showsProgress(ProgressMode mode, bool errorIsTerminal, bool quiet);

struct ProgressCounts {
  std::int64_t done = 0;     // files finished, whatever their outcome
  std::int64_t total = 0;
  std::int64_t failed = 0;
  double elapsedSeconds = 0;
  bool complete = true;      // false while the inputs are still being listed: `total` grows
};

// "12/500 files, 1 failed, 38.2 files/s, 0:05 gone, 0:13 left", within
// `columns` - 1 characters when `columns` is not 0 (a line that reaches the
// last column wraps, and the next redraw would start a line too low): whole
// parts are left out to fit, time gone first, then the rate, time left and
// the failed count. The failed part is left out while none failed; time
// left is "--:--" until a file is done. While the list still grows the
// count reads "12 of 500 so far" and time left stays "--:--".
std::string progressText(const ProgressCounts& counts, int columns);

// "m:ss", or "h:mm:ss" from an hour on.
std::string clockText(double seconds);

// Draws the line through `write` (standard error's raw text writer in the
// program). Safe to call from any thread.
class ProgressLine {
 public:
  using Writer = std::function<void(std::string_view)>;
  using Clock = std::function<double()>;  // seconds, steadily increasing

  // `columns` as progressText takes it.
  ProgressLine(Writer write, Clock now, int columns);

  // Redraws with `counts` unless the last drawing was less than a tenth of
  // a second ago; the last file always redraws.
  void update(const ProgressCounts& counts);
  // Writes `line` and a line break where the progress line stands, then the
  // progress line again below it: a failed file's reason does not tear it.
  void printAbove(std::string_view line);
  // Erases the line; nothing is drawn after it.
  void clear();

 private:
  void draw(const std::string& text);
  void erase();

  Writer write_;
  Clock now_;
  int columns_;
  std::mutex lock_;
  std::string shown_;           // what stands on the terminal now
  double lastDrawn_ = -1;       // when it was drawn; < 0 before the first time
  bool cleared_ = false;
};

}  // namespace tarvex
