// The program's one source of random numbers ("%rnd%", example extensions).
#pragma once

namespace tarvex {

// A uniform random integer from low to high, both included.
int randomNumber(int low, int high);

}  // namespace tarvex
