#pragma once

// The developer page, reached from the tools page while developer mode is on: the switch that
// turns the mode off, and the maintenance and test actions (banners, log entries, a core crash
// where the build allows it, clearing all data, pruning orphaned files).

#include <QString>
#include <QWidget>
#include <cstdint>
#include <random>
#include <string>

namespace korvel::container {
class ProviderContainer;
class WidgetWatcher;
}  // namespace korvel::container

namespace korvel::screens {

class ListSectionRow;
class Scaffold;

class DeveloperView final : public QWidget {
 public:
  explicit DeveloperView(container::ProviderContainer& container, QWidget* parent = nullptr);
  ~DeveloperView() override;

  Scaffold* scaffold() const { return _scaffold; }
  ListSectionRow* switchSection() const { return _switchSection; }
  ListSectionRow* optionsSection() const { return _optionsSection; }

 private:
  container::ProviderContainer& _container;
  Scaffold* _scaffold = nullptr;
  ListSectionRow* _switchSection = nullptr;
  ListSectionRow* _optionsSection = nullptr;
  container::WidgetWatcher* _watcher = nullptr;
};

namespace detail {

inline constexpr int kTestLogCount = 1000;

// 20 to 200 characters, each with equal chance one of a-z, A-Z, 0-9 or a CJK ideograph
// (U+4E00 to U+9FA5), uniformly within its kind.
QString randomLogText(std::mt19937& random);
// Appends kTestLogCount entries at the info level, now, one after another: "[<i>]" and a
// random text.
void addTestLogs(container::ProviderContainer& container, std::mt19937& random);
// Whether a build channel offers the core crash test: development builds only.
bool crashTestAllowed(const std::string& appEnv);

}  // namespace detail

}  // namespace korvel::screens
