#pragma once

#include <sys/resource.h>

#include <csignal>

namespace korvel::testing {

// Caps the size of files this process may write while it lives. Unlike permissions it binds
// root too, so a test can make a save fail half-way through its write.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    _previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    _saved = ::getrlimit(RLIMIT_FSIZE, &_previous) == 0;
    rlimit limit = _previous;
    limit.rlim_cur = bytes;
    _active = _saved && ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() {
    if (_active) ::setrlimit(RLIMIT_FSIZE, &_previous);
    std::signal(SIGXFSZ, _previousHandler);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool active() const { return _active; }

 private:
  rlimit _previous{};
  bool _saved = false;
  bool _active = false;
  void (*_previousHandler)(int) = SIG_DFL;
};

}  // namespace korvel::testing
