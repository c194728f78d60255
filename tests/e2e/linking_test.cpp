// What the dynamic loader does for a run: the program loads no image, drawing
// or window library, and its modules take FreeImage from it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/elf_file.h"
#include "support/program.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;
using test::DynamicLinking;

// FreeImage (and the libraries under it) is linked in; the drawing and window
// libraries come with the modules, loaded only when drawing or in a window.
TEST(Linking, TheProgramNeedsNoImageDrawingOrWindowLibrary) {
  DynamicLinking program = test::readDynamicLinking(test::programPath());
  ASSERT_TRUE(program.read);
  const char* kNotNeeded[] = {"libfreeimage", "libjpeg", "libpng", "libz.", "libtiff", "libraw", "libOpenEXR",
                              "libwebp", "libopenjp2", "libjxr", "libgomp", "libcairo", "libpango",
                              "libfontconfig", "libQt"};
  for (const std::string& library : program.needed)
    for (const char* prefix : kNotNeeded) EXPECT_NE(library.rfind(prefix, 0), 0u) << library;
}

std::vector<fs::path> programModules() {
  std::vector<fs::path> modules;
  for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(test::programPath()).parent_path())) {
    std::string name = entry.path().filename().string();
    if (name.rfind("libtarvex_", 0) == 0 && entry.path().extension() == ".so") modules.push_back(entry.path());
  }
  return modules;
}

// One FreeImage per process: a module that loaded its own would keep its own
// plugin list, uninitialised.
TEST(Linking, EveryModuleTakesItsFreeImageFromTheProgram) {
  DynamicLinking program = test::readDynamicLinking(test::programPath());
  std::vector<fs::path> modules = programModules();
  ASSERT_TRUE(fs::exists(fs::path(test::programPath()).parent_path() / "libtarvex_draw.so"));
  for (const fs::path& path : modules) {
    DynamicLinking module = test::readDynamicLinking(path.string());
    ASSERT_TRUE(module.read) << path;
    for (const std::string& library : module.needed)
      EXPECT_NE(library.rfind("libfreeimage", 0), 0u) << path << " needs " << library;
    for (const std::string& symbol : module.undefined) {
      if (symbol.rfind("FreeImage_", 0) != 0) continue;
      EXPECT_EQ(program.exported.count(symbol), 1u) << path << " needs " << symbol;
    }
  }
}

}  // namespace
}  // namespace tarvex
