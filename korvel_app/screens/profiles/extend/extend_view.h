#pragma once

// The extension page of a file or URL profile. In standard mode the profile keeps its own
// document and gets rules put in front of its own (with a target for their MATCH), and the
// global added rules switched on or off for it; in script mode an override script rewrites it.
// Every edit is stored at once; "Apply now" only decides when the core sees it, and leaving
// the page schedules an apply anyway.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include <qcoro/qcorotask.h>

#include "korvel_app/models/enums.h"
#include "korvel_app/models/rule.h"
#include "korvel_app/screens/components/form/list_editor_page.h"

namespace brisel {
class ArrivalHold;
class DecorationListItem;
class FilledButton;
class ListHeader;
class ScopeWatcher;
class SortableList;
class StyledText;
}  // namespace brisel

namespace korvel::container {
class ProviderContainer;
class WidgetWatcher;
}  // namespace korvel::container

namespace korvel::screens {

class ListColumn;
class ListItem;
class ListSectionRow;
class Scaffold;

namespace detail {
class ExtendContent;
}

// What the page asks of the set-up: whether the applied configuration is current, an apply
// (true when it went through; a failure is thrown) and the apply scheduled after leaving.
struct ExtendSetup {
  std::function<QCoro::Task<bool>()> isAppliedSetupCurrent;
  std::function<QCoro::Task<bool>()> apply;
  std::function<void()> scheduleApply;
};

// What the apply button compares: the profile's extension fields, its rules and the global
// rules it switches off.
struct ExtendSnapshot {
  models::ExtendType extendType = models::ExtendType::standard;
  std::optional<std::int64_t> scriptId;
  std::optional<std::string> matchTarget;
  List<models::Rule> rules;
  List<std::int64_t> disabledRuleIds;
  friend bool operator==(const ExtendSnapshot&, const ExtendSnapshot&) = default;
};

class ExtendView final : public QWidget {
 public:
  // The minimum time the busy state shows, so that a quick apply does not flicker.
  static constexpr std::chrono::milliseconds kMinimumApplyTime{600};

  // Over the application's set-up action.
  ExtendView(container::ProviderContainer& container, std::int64_t profileId, QWidget* parent = nullptr);
  ExtendView(container::ProviderContainer& container, std::int64_t profileId, ExtendSetup setup,
             QWidget* parent = nullptr);
  ~ExtendView() override;

  std::int64_t profileId() const { return _profileId; }
  Scaffold* scaffold() const { return _scaffold; }
  detail::ExtendContent* content() const { return _content; }
  // The "Apply now" button while the bar shows it, else null.
  brisel::FilledButton* applyButton() const;
  bool isBusy() const { return _busy; }
  bool isStale() const { return _stale; }
  const std::optional<ExtendSnapshot>& baseline() const { return _baseline; }

  QCoro::Task<> handleApply();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();
  void rebuildBar();
  QCoro::Task<> checkApplied();

  container::ProviderContainer& _container;
  std::int64_t _profileId;
  ExtendSetup _setup;
  std::optional<ExtendSnapshot> _snapshot;
  std::optional<ExtendSnapshot> _baseline;
  bool _isCurrentProfile = false;
  bool _stale = false;
  bool _busy = false;
  // What the bar shows now: the button (and whether enabled), the busy state and the sort toggle.
  std::optional<std::tuple<bool, bool, bool, bool>> _barState;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  Scaffold* _scaffold = nullptr;
  detail::ExtendContent* _content = nullptr;
  QPointer<brisel::FilledButton> _applyButton;
  brisel::ArrivalHold* _arrival = nullptr;
  container::WidgetWatcher* _watcher = nullptr;
};

// The standard-mode section: the profile's added rules, the match target and the way to the
// global rules. The profile is that of the nearest ProfileIdProvider.
class StandardContent final : public QWidget {
 public:
  explicit StandardContent(container::ProviderContainer& container, QWidget* parent = nullptr);
  ~StandardContent() override;

  std::optional<std::int64_t> profileId() const { return _profileId; }
  const std::vector<models::Rule>& rules() const { return _rules; }
  QSet<std::int64_t> selection() const;
  brisel::ListHeader* header() const { return _header; }
  brisel::SortableList* list() const { return _list; }
  // The row of the rule at `index`, null past the end.
  QWidget* rowAt(std::size_t index) const;
  QWidget* matchTargetItem() const { return _matchTarget; }
  QWidget* globalRulesRow() const { return _globalRulesRow; }

  QCoro::Task<> _handleAddOrUpdate(std::optional<models::Rule> rule);
  void _handleQuickActions();
  void _handleSelectAll();
  QCoro::Task<> _handleDelete();
  void _handleToEditGlobalAddedRules();
  // A back request: clears a selection and keeps the page; true when the page may go.
  bool handleBack();

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void relayout();
  void refresh();
  void rebuildHeader();
  void rebuildRows();
  void setSelection(QSet<std::int64_t> ids);
  void toggle(std::int64_t id);

  container::ProviderContainer& _container;
  std::optional<std::int64_t> _profileId;
  std::string _selectionKey;
  std::vector<models::Rule> _rules;
  QSet<std::int64_t> _shownSelection;
  // The names the profile's rules may target besides the built-in ones; none while loading.
  std::optional<std::set<std::string>> _targets;
  std::optional<bool> _headerSelecting;
  ListColumn* _column = nullptr;
  brisel::ListHeader* _header = nullptr;
  brisel::SortableList* _list = nullptr;
  QWidget* _matchTarget = nullptr;
  // The section of the match target and the way to the global rules, and that row.
  QWidget* _globalRules = nullptr;
  QWidget* _globalRulesRow = nullptr;
  brisel::ScopeWatcher* _scope = nullptr;
  container::WidgetWatcher* _watcher = nullptr;
  QPointer<QObject> _guard;
};

// The script-mode section: one option per stored script, and the way to the scripts page.
class ScriptContent final : public QWidget {
 public:
  explicit ScriptContent(container::ProviderContainer& container, QWidget* parent = nullptr);

  // The option rows, in the scripts' order.
  const std::vector<brisel::DecorationListItem*>& options() const { return _options; }
  QWidget* scriptsButton() const { return _button; }

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void refresh();

  container::ProviderContainer& _container;
  std::optional<std::int64_t> _profileId;
  // The (label, selected) list shown now.
  std::vector<std::pair<std::string, bool>> _shown;
  bool _built = false;
  ListColumn* _column = nullptr;
  std::vector<brisel::DecorationListItem*> _options;
  QWidget* _button = nullptr;
  brisel::ScopeWatcher* _scope = nullptr;
  container::WidgetWatcher* _watcher = nullptr;
};

namespace detail {

// The content of the chosen mode: the standard or the script section, swapped in place.
class ExtendContent final : public QWidget {
 public:
  explicit ExtendContent(container::ProviderContainer& container, QWidget* parent = nullptr);
  // The section shown: a StandardContent or a ScriptContent.
  QWidget* section() const { return _section; }

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void refresh();

  container::ProviderContainer& _container;
  std::optional<models::ExtendType> _type;
  QWidget* _section = nullptr;
  brisel::ScopeWatcher* _scope = nullptr;
  container::WidgetWatcher* _watcher = nullptr;
};

// The "Extend mode" section: one row per mode, the current one checked.
class ModeSection final : public QWidget {
 public:
  explicit ModeSection(container::ProviderContainer& container, QWidget* parent = nullptr);
  brisel::DecorationListItem* rowOf(models::ExtendType type) const;

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();

  container::ProviderContainer& _container;
  std::optional<std::int64_t> _profileId;
  QWidget* _section = nullptr;
  std::vector<brisel::DecorationListItem*> _rows;
  brisel::ScopeWatcher* _scope = nullptr;
  container::WidgetWatcher* _watcher = nullptr;
};

// Whether a match target names nothing: set, the configuration loaded (`groups` and
// `proxies` given), and neither a built-in target nor a group or proxy of it.
bool isUnresolvedMatchTarget(const std::optional<std::string>& target, const std::vector<std::string>* groups,
                             const std::vector<std::string>* proxies);

// The "MATCH-TARGET" row: the profile's match target, or "Follow profile", in the error colour
// when it names nothing of the loaded configuration, else in the tertiary colour. A tap opens
// the choice of target.
class MatchTargetItem final : public QWidget {
 public:
  MatchTargetItem(container::ProviderContainer& container, std::int64_t profileId, QWidget* parent = nullptr);

  ListItem* item() const { return _item; }
  brisel::StyledText* valueText() const { return _value; }
  bool isInvalid() const { return _invalid; }
  QCoro::Task<> handleTap();

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();
  void restyle();

  container::ProviderContainer& _container;
  std::int64_t _profileId;
  bool _invalid = false;
  brisel::StyledText* _value;
  ListItem* _item;
  brisel::ScopeWatcher* _theme;
  container::WidgetWatcher* _watcher;
};

// "Edit global rules": the global added rules with a switch each, on unless the profile
// switches the rule off; a search in the bar.
class EditGlobalAddedRules final : public QWidget {
 public:
  EditGlobalAddedRules(container::ProviderContainer& container, std::int64_t profileId, QWidget* parent = nullptr);

  Scaffold* scaffold() const { return _scaffold; }
  // The rules shown now (after the search).
  const std::vector<models::Rule>& shown() const { return _shown; }
  QWidget* rowAt(std::size_t index) const;
  QWidget* configurationRow() const { return _toAddedRules; }
  brisel::NullStatusSwitcher* status() const { return _status; }

  void _handleSearch(const QString& text);
  void _handleToAddedRules();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();

  container::ProviderContainer& _container;
  std::int64_t _profileId;
  common::SearchQuery _query;
  std::vector<models::Rule> _shown;
  std::vector<std::int64_t> _disabled;
  bool _built = false;
  std::vector<QWidget*> _rows;
  ListSectionRow* _rulesRow = nullptr;
  Scaffold* _scaffold = nullptr;
  brisel::NullStatusSwitcher* _status = nullptr;
  ListColumn* _column = nullptr;
  QWidget* _toAddedRules = nullptr;
  container::WidgetWatcher* _watcher = nullptr;
};

}  // namespace detail

}  // namespace korvel::screens
