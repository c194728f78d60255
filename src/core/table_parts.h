// Tables made of parts: rows written out, and blocks of rows made by a
// function from the fields they are about.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

namespace tarvex {

// The parts one after another, as one table.
template <class Row, std::size_t... N>
constexpr std::array<Row, (N + ...)> joinedParts(const std::array<Row, N>&... parts) {
  std::array<Row, (N + ...)> rows{};
  std::size_t at = 0;
  ((std::copy(parts.begin(), parts.end(), rows.begin() + static_cast<std::ptrdiff_t>(at)), at += N), ...);
  return rows;
}

}  // namespace tarvex
