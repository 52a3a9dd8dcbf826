#pragma once

#include <sys/stat.h>
#include <sys/types.h>

namespace korvel::testing {

// Sets the process's file-creation mask while it lives, and puts the earlier one back.
class CreationMask {
 public:
  explicit CreationMask(mode_t mask) : _previous(::umask(mask)) {}
  ~CreationMask() { ::umask(_previous); }
  CreationMask(const CreationMask&) = delete;
  CreationMask& operator=(const CreationMask&) = delete;

 private:
  mode_t _previous;
};

}  // namespace korvel::testing
