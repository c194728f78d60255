#include "core/random.h"

#include <mutex>
#include <random>

namespace tarvex {

int randomNumber(int low, int high) {
  static std::mutex guard;
  static std::mt19937 engine{std::random_device{}()};
  std::lock_guard<std::mutex> lock(guard);
  return std::uniform_int_distribution<int>(low, high)(engine);
}

}  // namespace tarvex
