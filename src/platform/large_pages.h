// Large pages for large pictures.
#pragma once

#include <cstddef>

namespace tarvex {

// Asks the system to back the whole pages inside [start, start + bytes) with
// large pages where it has them, for memory not yet touched: a picture of
// 72 MB then costs a few dozen page faults, not eighteen thousand. Harmless
// where the system has no large pages or does not take the advice.
void preferLargePages(void* start, std::size_t bytes);

}  // namespace tarvex
