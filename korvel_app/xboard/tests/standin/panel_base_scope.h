#pragma once

// The build's panel base for one test: a plain-http loopback base is a build against a stand-in
// panel on this machine, whose payment page may then leave the application.

#include <string>
#include <utility>

#include "korvel_app/startup/xboard_config.h"

namespace korvel::xboard::testing {

// The build's configuration with this panel base while it lives; the one before comes back after.
class PanelBaseForTest {
 public:
  explicit PanelBaseForTest(std::string apiBaseUrl) {
    startup::XboardConfig config = _previous;
    config.apiBaseUrl = std::move(apiBaseUrl);
    startup::XboardConfig::setCurrent(std::move(config));
  }
  ~PanelBaseForTest() { startup::XboardConfig::setCurrent(_previous); }
  PanelBaseForTest(const PanelBaseForTest&) = delete;
  PanelBaseForTest& operator=(const PanelBaseForTest&) = delete;

 private:
  startup::XboardConfig _previous = startup::XboardConfig::current();
};

}  // namespace korvel::xboard::testing
