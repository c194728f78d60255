// How a console run speaks: its progress lines from the catalogue, the lines
// every run prints, the debug listing and the error lines. Each part of the
// run (its inputs, its checks, its report) speaks through one.
#pragma once

#include <string>
#include <string_view>

#include "core/settings.h"

namespace tarvex {

class ConsoleVoice {
 public:
  ConsoleVoice(bool quiet, bool json, bool debug, const ConversionSettings& s)
      : quiet_(quiet), json_(json), debug_(debug), s_(s) {}

  bool quiet() const { return quiet_; }
  bool json() const { return json_; }
  bool debugging() const { return debug_; }

  // A progress line from the catalogue; a quiet run looks nothing up, nor
  // does a run whose standard output is JSON.
  void status(std::string_view group, std::string_view key, const std::string& s1 = {},
              const std::string& s2 = {}) const;
  // A line every run prints; with --json it goes to standard error.
  void outcomeLine(std::string_view text) const;
  void debug(std::string_view label, const std::string& value) const;
  // Lists the row of option `name` with its own label.
  void debugOption(std::string_view name) const;
  // The error line on standard output, its specifics on standard error;
  // false, for the check that failed.
  bool fail(std::string_view text, std::string_view reason) const;

 private:
  bool quiet_;
  bool json_;
  bool debug_;
  const ConversionSettings& s_;
};

}  // namespace tarvex
