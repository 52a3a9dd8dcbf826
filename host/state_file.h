#pragma once

// A small JSON summary of the application state, written atomically to the file named by
// KORVEL_STATE_FILE whenever it changes: whether the start-up finished, the core's status,
// the current profile and the names of the proxy groups. For diagnostics and the host's own
// end-to-end tests; nothing is written without the variable.

#include <memory>

namespace korvel::container {
class ProviderContainer;
}

namespace vornix {

class StateFile {
 public:
  static constexpr const char* kVariable = "KORVEL_STATE_FILE";

  // None without the variable.
  static std::unique_ptr<StateFile> fromEnvironment(korvel::container::ProviderContainer& container);
  ~StateFile();

 private:
  struct Private;
  explicit StateFile(std::unique_ptr<Private> d);
  std::unique_ptr<Private> _d;
};

}  // namespace vornix
