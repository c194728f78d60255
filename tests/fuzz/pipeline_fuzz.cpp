// libFuzzer target: the whole per-file pipeline on any bytes. The first eight
// bytes choose the stages and their settings, the rest is the input file (and,
// for a picture watermark, the watermark too); the conversion must end in a
// saved JPEG or a clean failure.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <climits>
#include <cstdlib>
#include <iterator>
#include <string>

#include "core/formats.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "engine/drawing/draw_module.h"
#include "engine/pipeline.h"
#include "engine/run/run.h"
#include "engine/run/run_plan.h"
#include "engine/run/worker.h"
#include "persist/session.h"

namespace {

int inputDescriptor() {
  static int fd = memfd_create("tarvex-fuzz-pipeline", MFD_CLOEXEC);
  return fd;
}

bool writeInput(const std::uint8_t* data, std::size_t size) {
  int fd = inputDescriptor();
  if (fd < 0 || ftruncate(fd, 0) != 0) return false;
  for (std::size_t done = 0; done < size;) {
    ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

const std::string& outputFolder() {
  static const std::string folder = [] {
    char name[] = "/tmp/tarvex-fuzz-XXXXXX";
    const char* made = mkdtemp(name);
    return std::string(made ? made : "/tmp") + "/";
  }();
  return folder;
}

constexpr std::size_t kChoiceBytes = 8;

// Values around the bounds of the geometry and the watermark: each either
// stays small or is refused before anything is allocated, so runs stay short.
template <typename T, std::size_t N>
T pick(const T (&values)[N], std::uint8_t choice) {
  return values[choice % N];
}
// 0 stands for a small size taken from another byte.
constexpr int kSides[] = {0, 0, 0, 0, 65500, 65501, 1100000000, INT_MAX, -1, 102400};
constexpr int kFontSizes[] = {1, 12, 300, 4000, 0x7FFF, 0};
constexpr int kPaddings[] = {0, 3, 16000, INT_MAX, -7};
constexpr int kOffsets[] = {0, 10, -5, 1000000000, INT_MIN};
constexpr int kTurns[] = {0, 37, 90, 180, 359, 45};
constexpr const char* kTexts[] = {"x", "Hello%eol%world", "%width% x %height%", "%eol%%eol%", ""};

// Bytes 4 to 7: the resize targets near the bounds and the watermark.
void chooseBounds(const std::uint8_t* choice, tarvex::ConversionSettings& s, const std::string& input) {
  const int width = pick(kSides, choice[4]);
  const int height = pick(kSides, choice[5]);
  if (width) s.imageWidth = width;
  if (height) s.imageHeight = height;
  // Two large percentages, or one kept in proportion, make a picture of about
  // 100 MP that passes the bounds and takes minutes under the sanitizers.
  if (s.imageWidthUnit && width && height) s.imageWidthUnit = 0;
  if (s.imageWidthUnit && (width || height)) s.keepAspectRatio = false;
  s.imageHeightUnit = s.imageWidthUnit;
  s.doWatermark = choice[6] % 3;
  s.text = pick(kTexts, choice[7]);
  s.fontSize = pick(kFontSizes, choice[6] >> 2);
  s.textPadding = pick(kPaddings, choice[7] >> 3);
  s.textAntialiasing = (choice[6] >> 5) & 1;
  s.textRotation = s.watermarkImageRotation = pick(kTurns, choice[4] >> 4);
  s.textXOffset = s.imageXOffset = pick(kOffsets, choice[5] >> 4);
  s.textYOffset = s.imageYOffset = pick(kOffsets, choice[7] >> 5);
  s.textPosition = s.imagePosition = static_cast<std::int8_t>((choice[6] >> 6) * 3 + (choice[5] & 3) % 3);
  s.image = input;  // the input is a bitmap: the picture watermark reads it too
}

// Settings from the first four bytes: which stages run and with what values.
void chooseSettings(const std::uint8_t* choice, tarvex::ConversionSettings& s) {
  tarvex::applyDefaults(true);
  s.doImageRotation = choice[0] & 1;
  s.imageRotationType = static_cast<std::int8_t>((choice[0] >> 1) & 1);
  s.imageRotation = (choice[1] * 360) / 255;
  s.doImageResize = (choice[0] >> 2) & 1;
  s.imageWidth = 1 + (choice[2] & 63);
  s.imageHeight = 1 + (choice[3] & 63);
  s.imageWidthUnit = static_cast<std::int8_t>((choice[0] >> 3) & 1);
  s.keepAspectRatio = (choice[0] >> 4) & 1;
  s.imageResizeAlgorithm = static_cast<std::int8_t>(choice[3] % 6);
  s.doImageFlipHorizontal = (choice[0] >> 5) & 1;
  s.doImageFlipVertical = (choice[2] >> 6) & 1;
  s.doImageColorCorrection = (choice[0] >> 6) & 1;
  s.imageBrightness = static_cast<int>(choice[1]) - 128;
  s.imageInvert = choice[3] >> 7;
  s.doImageGreyscale = choice[0] >> 7;
  s.doImageThreshold = choice[2] >> 7;
  s.imageThreshold = choice[1];
  s.jpgBpp = (choice[3] & 64) ? 8 : 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tarvex::initialiseImageLibrary();
  tarvex::buildOutputFormats();
  tarvex::buildInputFormats();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kChoiceBytes || !writeInput(data + kChoiceBytes, size - kChoiceBytes)) return 0;
  tarvex::ConversionSettings& s = tarvex::settings();
  chooseSettings(data, s);
  tarvex::FileJob job;
  job.inputPath = "/proc/self/fd/" + std::to_string(inputDescriptor());
  chooseBounds(data, s, job.inputPath);
  tarvex::RunRequest request;
  request.settings = s;
  request.formatKey = "jpg";
  request.outputFolder = outputFolder();
  tarvex::PlannedRun planned = tarvex::planRun(request);
  if (s.watermarkType() == tarvex::WatermarkType::Text && !planned.plan.watermarkFont) planned.plan.settings.doWatermark = 0;
  // One thread: the coverage counters every thread bumps would make bands
  // share cache lines and run tens of times slower than on one thread (the
  // parallel tests under ThreadSanitizer look after the threads).
  tarvex::Run run(nullptr, 1);
  tarvex::convertFile(planned.plan, job, run);
  return 0;
}
