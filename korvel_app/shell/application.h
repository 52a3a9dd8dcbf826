#pragma once

// The root of the user interface, shown by the start-up inside the window: the kit's root
// with the user's theme, the long-lived managers around the home content, and three pieces of
// process-long behaviour: the bootstrap after the first frame, the 20-minute automatic
// updates, and the end of the process on a termination request.

#include <functional>
#include <memory>

#include <QWidget>

#include "korvel_app/shell/bootstrap.h"

namespace brisel {
class BriselApp;
class UiLocalizations;
}  // namespace brisel
namespace korvel::async {
class Clock;
}
namespace korvel::container {
class ProviderContainer;
}
namespace korvel::providers {
class GlobalState;
}
namespace korvel::common {
class Preferences;
}

namespace korvel::window {
class DesktopWindow;
class WindowVisibilityController;
}  // namespace korvel::window

namespace korvel::shell {

struct ApplicationOptions {
  BootstrapHooks bootstrap;
  bool panelEnabled = false;
  // The clock of the automatic-update timer; the system clock by default.
  async::Clock* clock = nullptr;
  // Called when the bootstrap has ended (the automatic updates are armed by then).
  std::function<void()> onBootstrapped;
  // The process's by default.
  providers::GlobalState* state = nullptr;
  common::Preferences* preferences = nullptr;
  Bootstrap* bootstrapRecord = nullptr;
  // The kit's texts; the kit's English ones without.
  std::shared_ptr<const brisel::UiLocalizations> kitTexts;
  // Makes the home content: the shell names no page, the host fills the place. An empty home
  // without one.
  std::function<QWidget*(container::ProviderContainer& container)> home;
  // The main window and its visibility chain, which the window manager keeps in step with the
  // application; none without a window of the host's.
  window::DesktopWindow* window = nullptr;
  window::WindowVisibilityController* windowVisibility = nullptr;
  // In a panel build, what holds the content under the environment managers (the panel's
  // compatibility host, which the shell cannot name); unused in other builds.
  std::function<QWidget*(QWidget* content)> panelEnvironment;
};

class Application : public QWidget {
 public:
  Application(container::ProviderContainer& container, ApplicationOptions options, QWidget* parent = nullptr);
  ~Application() override;

  // The home content.
  QWidget* home() const;
  brisel::BriselApp& kitRoot() const;
  bool isAutoUpdateArmed() const;
  // The title the window takes.
  static QString title(bool panelEnabled, const std::string& appName);

 private:
  struct Private;
  std::unique_ptr<Private> _d;
};

// Runs a callback after the next drawn frame of the window of `widget` while it is shown and
// exposed, else on the next turn of the event loop (no frames are being drawn).
void runAfterFrame(QWidget* widget, std::function<void()> callback);

}  // namespace korvel::shell
