// libFuzzer target: the whole per-file pipeline on any bytes. The first four
// bytes choose the stages and their settings, the rest is the input file; the
// conversion must end in a saved JPEG or a clean failure.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/formats.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "engine/pipeline.h"
#include "engine/worker.h"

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

// Settings from four bytes: which stages run and with what values. Sizes stay
// small so each input is quick.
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
  if (size < 4 || !writeInput(data + 4, size - 4)) return 0;
  tarvex::ConversionSettings& s = tarvex::settings();
  chooseSettings(data, s);
  tarvex::RunState run;
  run.inputPath = "/proc/self/fd/" + std::to_string(inputDescriptor());
  run.outputFolder = outputFolder();
  run.formatKey = "jpg";
  run.formatId = tarvex::outputFormatId("jpg");
  run.saveFlags = tarvex::saveFlags("jpg", s);
  run.targetDepth = s.jpgBpp;
  run.autoDepth = run.targetDepth == 0;
  tarvex::convertFile(s, run);
  return 0;
}
