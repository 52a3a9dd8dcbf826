#pragma once

// The settings hub: the navigation pages the main navigation does not show, the settings
// pages (language, theme, hot keys, backup, advanced configuration, general) and the other
// pages (disclaimer, developer mode while it is on, about). And the advanced configuration
// page it opens: the editors of the core configuration and of the custom resources.

#include <QWidget>
#include <functional>

#include "korvel_app/models/enums.h"

namespace korvel::container {
class ProviderContainer;
class WidgetWatcher;
}  // namespace korvel::container

namespace korvel::screens {

class ListColumn;
class ListSection;
class ListSectionRow;

// Makes the page of a navigation entry the tools page lists.
using ToolPageFactory = std::function<QWidget*(models::PageLabel label, QWidget* parent)>;

class ToolsView final : public QWidget {
 public:
  ToolsView(container::ProviderContainer& container, ToolPageFactory pages, QWidget* parent = nullptr);

  // The three children of the list: the more-tools section (null while it has no entries),
  // "Settings" and "Other".
  ListSection* moreTools() const;
  ListSection* settingsSection() const;
  ListSection* otherSection() const;

 private:
  ListSectionRow* _more;
  ListSectionRow* _settings;
  ListSectionRow* _other;
  container::WidgetWatcher* _moreWatcher;
  container::WidgetWatcher* _otherWatcher;
};

class AdvancedConfigView final : public QWidget {
 public:
  explicit AdvancedConfigView(container::ProviderContainer& container, QWidget* parent = nullptr);

  // The untitled core section and "Custom", top to bottom.
  ListSection* coreSection() const { return _core; }
  ListSection* customSection() const { return _custom; }

 private:
  ListSection* _core;
  ListSection* _custom;
};

}  // namespace korvel::screens
