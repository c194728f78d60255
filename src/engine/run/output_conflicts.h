// Outputs that would land on one another: two inputs of a run planned to the
// same path, and a planned path where a file already is (--exists). Pure
// functions over the planned paths; the caller says what exists.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings.h"

namespace tarvex {

// `path` with " (n)" before its extension: "out/a.jpg", 2 -> "out/a (2).jpg";
// without an extension the number goes at the end. A dot in the folder part
// is no extension.
std::string numberedPath(std::string_view path, int n);

struct PlannedOutput {
  std::string input;   // full path of the input
  std::string output;  // where it is to be saved
};

// An input that was given a numbered name because an earlier input of the
// list had its output path.
struct OutputCollision {
  std::string keptInput;     // the first input with that path, keeping it
  std::string renamedInput;
  std::string wantedOutput;  // the path both wanted
  std::string givenOutput;   // the numbered path the second input gets
};

// Walks `plan` in list order: the first input with an output path keeps it,
// each later one gets the lowest " (n)" from 1 that no other planned output
// has. Returns one record per renamed input, in list order.
std::vector<OutputCollision> separateCollidingOutputs(std::vector<PlannedOutput>& plan);

// The warning line of a collision, without the program's prefix.
std::string collisionWarning(const OutputCollision& collision);

// The policy a word names, in any letter case; nullopt for others.
std::optional<ExistsPolicy> parseExistsPolicy(std::string_view word);
// The word of a policy, as the "Exists" setting's choices spell it ("OVERWRITE").
std::string_view existsPolicyWord(ExistsPolicy policy);

enum class ExistsAction { Write, Skip, Fail };

struct ExistsDecision {
  ExistsAction action = ExistsAction::Write;
  std::string path;    // where to write (Write); the planned path otherwise
  std::string reason;  // why the input is skipped or fails; "" to write
};

// True when a file (or anything else) is at the path.
using PathTaken = std::function<bool(const std::string& path)>;

// What happens to an output planned at `path` under `policy`. `taken` is
// asked about `path` and, for Rename, about each numbered path in turn until
// a free one: it should also answer true for paths other inputs of the run
// are planned to. For Update, `outdated` says whether the file at a taken
// `path` is older than its input (and is then written over).
ExistsDecision decideExisting(ExistsPolicy policy, const std::string& path, const PathTaken& taken,
                              const PathTaken& outdated = {});

}  // namespace tarvex
