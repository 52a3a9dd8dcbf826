#pragma once

// The general settings page: the application's start-up, update and logging behaviour and the
// core's general options, in six sections. Every row stores its one setting at once; the page
// keeps no state of its own and follows the three records it edits.

#include <QWidget>

#include "korvel_app/models/enums.h"
#include "korvel_app/screens/components/config_item.h"

namespace korvel::screens {

class ListColumn;
class Scaffold;

// "User-Agent": the global user agent of the patch configuration, or "Default" without one;
// it opens the user-agents page when one is registered.
class UaItem : public detail::ConfigRowHost {
 public:
  explicit UaItem(container::ProviderContainer& container);
};

// The core's log level, one of debug, info, warning, error and silent.
class LogLevelItem : public ConfigOptionsItem<models::LogLevel> {
 public:
  explicit LogLevelItem(container::ProviderContainer& container);
};

// The page, titled "General". The inbound section is made again when authentication is
// switched or the external controller opened or closed, so that the rows that depend on them
// come and go.
class GeneralView final : public QWidget {
 public:
  explicit GeneralView(container::ProviderContainer& container, QWidget* parent = nullptr);

  Scaffold* scaffold() const { return _scaffold; }
  // The sections, top to bottom.
  ListColumn* column() const { return _column; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  ListColumn* _column;
  Scaffold* _scaffold;
};

}  // namespace korvel::screens
