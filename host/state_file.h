#pragma once

// A small JSON summary of the application state, written atomically to the file named by
// KORVEL_STATE_FILE whenever it changes: whether the start-up finished, the core's status,
// the current profile, the names of the proxy groups, the outbound mode and the banners shown; or the failure
// of a start that did not reach the root view. For diagnostics and the host's own end-to-end
// tests; nothing is written without the variable.

#include <memory>
#include <string>

namespace korvel::container {
class ProviderContainer;
}

namespace vornix {

class StateFile {
 public:
  static constexpr const char* kVariable = "KORVEL_STATE_FILE";

  // None without the variable.
  static std::unique_ptr<StateFile> fromEnvironment(korvel::container::ProviderContainer& container);
  // {"failure": text}; nothing without the variable.
  static void writeFailure(const std::string& text);
  ~StateFile();

  void addBanner(std::string text);

 private:
  struct Private;
  explicit StateFile(std::unique_ptr<Private> d);
  std::unique_ptr<Private> _d;
};

}  // namespace vornix
