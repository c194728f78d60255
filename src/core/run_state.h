// What one conversion run is made of: the plan every file of the run shares,
// the job of one file, and the input list the front ends gather.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/settings.h"

namespace tarvex {

// Full path of an input file -> its folder below the folder that was added
// (empty or ending in "/"). Walked in the map's own order, which is sorted.
using InputList = std::map<std::string, std::string>;

struct BitmapHead;
// One input as a stream of them gives it.
struct ListedFile {
  std::string path;            // full path
  std::string relativeFolder;  // as an InputList holds it
};

// The inputs of a run one at a time in its order, for a list too long to
// hold: a walk of folders, or the entries of an InputList.
class FileStream {
 public:
  virtual ~FileStream() = default;
  // The next file; false once there is none.
  virtual bool next(ListedFile& file) = 0;
};

struct FileJob;
struct DrawFont;
class PreparedPicture;

// The naming values that go on from one run to the next: "%n%" is never
// reset between runs, "%rnd%" is renewed after each saved file. Each front
// end keeps its own and hands them to the run in its request.
struct NamingCounters {
  int fileCounter = 1;
  int randomNumber = 0;
};

enum class JpegCoding { Standard, Optimized, Progressive };

// How the output format is saved, settled once when the run is planned: the
// image library's save flags, and the JPEG writer's reading of them, which is
// the library's own so that both write the same file.
struct FormatSaveOptions {
  int libraryFlags = 0;
  int jpegQuality = 75;
  int lumaAcross = 2, lumaDown = 2;  // the luma's sampling in a colour picture; grey is 1 x 1
  JpegCoding jpegCoding = JpegCoding::Standard;
  bool baseline = false;             // no JFIF or Adobe marker and no colour profile
};

// The run-wide part: set up before the first file starts and only read while
// the run goes, so any number of files may be converted from one plan.
struct RunPlan {
  ConversionSettings settings;   // the settings as they were when the run started
  std::string formatKey;         // output format key ("jpg")
  int formatId = 0;              // FreeImage format passed to the save
  FormatSaveOptions save;        // how the save writes the format
  int targetDepth = 0;           // output bits per pixel; 0 = automatic
  bool autoDepth = false;        // the depth is chosen per file
  std::string outputFolder;      // folder the run writes to, ends in "/"
  InputList inputs;              // the files of the run
  // Asked between naming and saving, when set: may move job.outputPath (a
  // name another file of the run has, an existing file) and makes its
  // folder. False when the file is not to be saved (job.skipped, or a
  // failure reason noted). Called from several files at once.
  std::function<bool(FileJob&)> settleOutput;
  // Asked when the save finds a file at job.outputPath that came there after
  // settleOutput (another run wrote it): may move job.outputPath to another
  // free name in the same folder (true), or note the file skipped or failed
  // (false). Unset: that file is replaced. Called from several files at once.
  std::function<bool(FileJob&)> outputTaken;
  bool createsFolders = false;   // the run makes an output's missing folders
  NamingCounters naming;         // the first file's "%n%" and "%rnd%"
  // The text watermark's font, made by the checks and released with the
  // last copy of the plan.
  std::shared_ptr<const DrawFont> watermarkFont;
  // The picture watermark, made by the checks of a run that draws for all
  // its files; unset, each file makes its own.
  std::shared_ptr<const PreparedPicture> watermarkPicture;
  // A preview runs the stages on a picture in memory and draws its marks at
  // the scale of its smaller picture; it passes no pause gate.
  bool passesPauseGate = true;            // the stages wait while the run is paused
  double markScale = 1.0;                 // a picture watermark is drawn at this scale
  const std::atomic<bool>* cancelled = nullptr;  // once set, the stages still to come are skipped
};

// The state of one file on its way through the pipeline: made by the worker,
// given to convertFile and handed back with what happened.
struct FileJob {
  std::string inputPath;       // key of the entry being converted
  std::string relativeFolder;  // value of that entry
  // The input as the memory estimate opened it (engine/bmp/bitmap_reader.h):
  // the reader goes on from it. Empty when nothing opened it yet.
  std::shared_ptr<const BitmapHead> head;
  int place = 0;               // 1-based place of the entry in the plan's inputs
  int fileCounter = 1;         // "%n%"
  int randomNumber = 0;        // "%rnd%", 1..99999
  int inputDepth = 0;          // bit depth of the loaded image
  int inputWidth = 0;          // size of the loaded image
  int inputHeight = 0;
  long long inputPixels = 0;   // width x height of the loaded image
  bool inputGrey = false;      // the loaded image is greyscale
  bool turnedWhileReading = false;  // the reader made the rotation's turn
  int targetDepth = 0;         // output bits per pixel of this file
  int nameWidth = 0;           // size offered to the filename mask
  int nameHeight = 0;
  std::string outputPath;      // where the image is saved
  std::string failureReason;   // why the file failed; "" when none was given
  bool converted = false;      // the output file was written
  bool skipped = false;        // not converted on purpose (its output exists)
  std::string skipReason;      // why it was skipped
  std::vector<std::string> warnings;  // what the user should know of where it went (a clash of names)
  std::vector<std::string> losses;    // what the converted file lost on its way (a watermark left out)
  std::vector<std::string> decoderMessages;  // the image library's own complaints, for the debug listing
};

// Fresh counters: "%n%" from 1, a new "%rnd%".
NamingCounters freshNamingCounters();

// Records why the file failed. The first reason stays: what fails later is
// only a consequence of it.
void noteFailure(FileJob& job, std::string reason);

// Notes in the job that the file is converted, but without something it
// asked for; the front end says so as the file finishes.
void warnAboutFile(FileJob& job, std::string text);

}  // namespace tarvex
