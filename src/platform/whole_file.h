// A file read whole to its end, whatever its size claims: the lists of input
// paths (a pipe, a FIFO, standard input) and the kernel's files under /proc
// and /sys, which say they are empty.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace tarvex {

// The most read by default: a list of millions of paths, far below what
// would strain memory.
inline constexpr std::size_t kMaxWholeFileBytes = 512u << 20;

// Everything in the file at `path`, or on standard input when `path` is "-",
// read to its end (a shell's <(find ...) included). nullopt with
// `reason` when it cannot be opened or read, is a folder, or holds more than
// `maxBytes`.
std::optional<std::string> readWholeFile(const std::string& path, std::string& reason,
                                            std::size_t maxBytes = kMaxWholeFileBytes);

}  // namespace tarvex
