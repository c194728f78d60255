// A fake xdg-open put first on PATH: each call records its arguments, so a
// test sees exactly what the program asked the desktop to open.
#pragma once

#include <string>
#include <vector>

#include "support/program.h"

namespace tarvex::test {

class FakeOpener {
 public:
  FakeOpener();   // writes the fake and puts its folder first on PATH
  ~FakeOpener();  // restores PATH
  FakeOpener(const FakeOpener&) = delete;
  FakeOpener& operator=(const FakeOpener&) = delete;

  // The argument vectors (without the program name) of the calls so far,
  // oldest first, after waiting up to a few seconds for `expected` of them:
  // the opener is started in the background.
  std::vector<std::vector<std::string>> calls(std::size_t expected);
  // Forgets the calls recorded so far.
  void clear();

 private:
  TempDir dir_;
  std::string oldPath_;
};

}  // namespace tarvex::test
