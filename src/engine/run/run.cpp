#include "engine/run/run.h"

namespace tarvex {

void PauseGate::suspend() {
  std::lock_guard<std::mutex> guard(lock_);
  suspended_ = true;
}

void PauseGate::resume() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    suspended_ = false;
  }
  changed_.notify_all();
}

bool PauseGate::waiting() const {
  std::lock_guard<std::mutex> guard(lock_);
  return waiting_;
}

void PauseGate::pass() {
  std::unique_lock<std::mutex> guard(lock_);
  waiting_ = suspended_;
  changed_.wait(guard, [this] { return !suspended_; });
  waiting_ = false;
}

}  // namespace tarvex
