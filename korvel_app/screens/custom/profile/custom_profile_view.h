#pragma once

// The hub of a custom profile: an overview of its sections with their counts and issue marks,
// the list of its proxy groups, and the ways to rename it, show its runtime configuration and
// fill it from a configuration file or URL. The profile's parts are written at once by the
// pages that edit them; the hub owns the life of the profile itself: a new profile left
// untouched is deleted again, a new one that was filled but still has its first name is
// offered a name on leaving, and leaving after any change bumps its update time and
// re-applies it when it is the current one.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "brisel_ui/icons/glyph.h"
#include "korvel_app/models/custom_profile.h"
#include "korvel_app/models/profile.h"
#include "korvel_app/models/rule.h"

namespace brisel {
class ArrivalHold;
class FilledButton;
class NullStatusSwitcher;
class PopGuard;
class ScopeWatcher;
class StyledText;
}  // namespace brisel

namespace korvel::container {
class ProviderContainer;
class WidgetWatcher;
}  // namespace korvel::container

namespace korvel::providers {
class ProfilesAction;
class SetupAction;
}  // namespace korvel::providers

namespace korvel::screens {
class ListItem;
class ListSectionRow;
class Scaffold;
}  // namespace korvel::screens

namespace korvel::screens::custom {

class CustomProxyGroupsSection;

// A status text: in the error colour with an issue, else in the accent colour while active,
// else muted.
class StatusText : public QWidget {
 public:
  StatusText(QString text, bool active, bool hasIssue, QWidget* parent = nullptr);
  QString text() const;
  brisel::StyledText* label() const { return _text; }
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  brisel::StyledText* _text;
  brisel::ScopeWatcher* _watcher = nullptr;
};

// A count as text (nothing without one); with issues, the issues, " / " and the count in the
// error colour.
class CountText final : public StatusText {
 public:
  CountText(std::optional<std::int64_t> count, std::int64_t issues, QWidget* parent = nullptr);
};

// One row of the overview and of the "More" page: the glyph, the title, the trailing view
// (muted, at most two lines) and a chevron; a tap opens the page that `view` makes, inside the
// sheet when the hub is in one.
ListItem* buildEntryNavItem(QWidget* context, const brisel::GlyphPtr& glyph, const QString& title, QWidget* trailing,
                            std::function<QWidget*()> view);

namespace detail {

// What the overview shows, read from the providers of one profile.
struct OverviewCounts {
  std::optional<std::int64_t> rules;
  std::int64_t groupIssues = 0;
  std::int64_t ruleIssues = 0;
  std::int64_t dialerIssues = 0;
  std::int64_t dnsIssues = 0;
  std::int64_t ntpIssues = 0;
  std::int64_t dialers = 0;
  std::int64_t referencedProviders = 0;
  std::int64_t missingProviders = 0;
  models::ProfileOverrideFlags flags;
  friend bool operator==(const OverviewCounts&, const OverviewCounts&) = default;

  std::int64_t issueTotal() const { return groupIssues + ruleIssues + dialerIssues + dnsIssues + ntpIssues; }
  // Dialers in use, NTP on, the sniffer on, TUN settings overridden: how many hold.
  std::int64_t inEffect() const;
};

// The overview block: the issues banner and the rows of the rules, the external resources,
// DNS and "More".
class CustomProfileOverview final : public QWidget {
 public:
  CustomProfileOverview(container::ProviderContainer& container, std::int64_t profileId, QWidget* parent = nullptr);

  const OverviewCounts& counts() const { return _counts; }
  // The banner's text; none without issues.
  std::optional<QString> bannerText() const;
  // The rows by key ("rules", "providers", "dns", "more"), as built now.
  ListItem* rowOf(const QString& key) const;

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();
  void rebuild();

  container::ProviderContainer& _container;
  std::int64_t _profileId;
  OverviewCounts _counts;
  bool _built = false;
  QWidget* _column = nullptr;
  container::WidgetWatcher* _watcher;
};

// The "More" page: dialer proxies, NTP, the sniffer and TUN.
class MoreSectionsView final : public QWidget {
 public:
  MoreSectionsView(container::ProviderContainer& container, std::int64_t profileId, QWidget* parent = nullptr);

  Scaffold* scaffold() const { return _scaffold; }
  // The rows by key ("dialerProxy", "ntp", "sniffer", "tun"), as built now.
  ListItem* rowOf(const QString& key) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();

  container::ProviderContainer& _container;
  std::int64_t _profileId;
  std::optional<std::tuple<std::int64_t, bool, models::ProfileOverrideFlags, bool>> _shown;
  ListSectionRow* _section = nullptr;
  Scaffold* _scaffold = nullptr;
  container::WidgetWatcher* _watcher;
};

// [profile, custom profile data, rules] as the hub compares them on leaving.
struct CustomProfileSnapshot {
  std::optional<models::Profile> profile;
  std::optional<models::CustomProfileData> data;
  std::optional<List<models::Rule>> rules;
  friend bool operator==(const CustomProfileSnapshot&, const CustomProfileSnapshot&) = default;
};

}  // namespace detail

// Stores a copy of the profile with its update time set to now; nothing without the profile.
void touchProfile(container::ProviderContainer& container, std::int64_t profileId);

class CustomProfileView final : public QWidget {
 public:
  // Reads the bytes of a document to import; fails with what went wrong.
  using ImportLoader = std::function<QCoro::Task<QByteArray>()>;

  CustomProfileView(container::ProviderContainer& container, std::int64_t profileId, bool isNew,
                    QWidget* parent = nullptr);
  ~CustomProfileView() override;

  std::int64_t profileId() const { return _profileId; }
  bool isNew() const { return _isNew; }
  Scaffold* scaffold() const { return _scaffold; }
  detail::CustomProfileOverview* overview() const { return _overview; }
  // Null until the sections are shown.
  CustomProxyGroupsSection* groups() const { return _groups; }
  brisel::FilledButton* importButton() const { return _importButton; }
  bool isReady() const { return _ready; }
  bool sectionsShown() const { return _sectionsShown; }
  bool isImporting() const { return _importing; }

  // Still as created: ready, the first name, the default overrides, no groups and no rules.
  bool isUntouched() const;
  // Nothing an import would replace: the default overrides, no groups, rules or dialers.
  bool isEmptyForImport() const;

  QCoro::Task<> handleRename();
  void handlePreview();
  QCoro::Task<> handleImportFromUrl();
  QCoro::Task<> handleImportFromFile();
  // The import run behind both: read, ask before replacing, apply, tell what was left out.
  QCoro::Task<> importIntoCustomProfile(ImportLoader loader);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void refresh();
  void rebuildBar();
  void scheduleReveal();
  void setImporting(bool importing);
  detail::CustomProfileSnapshot takeSnapshot() const;
  QCoro::Task<> nameBeforeLeaving();
  void discardIfUntouched();

  container::ProviderContainer& _container;
  std::int64_t _profileId;
  bool _isNew;
  std::shared_ptr<providers::SetupAction> _setupAction;
  std::shared_ptr<providers::ProfilesAction> _profilesAction;
  std::optional<models::Profile> _initialProfile;
  bool _discarded = false;
  bool _ready = false;
  bool _revealScheduled = false;
  bool _sectionsShown = false;
  bool _importing = false;
  std::optional<detail::CustomProfileSnapshot> _snapshot;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  std::optional<std::tuple<bool, bool, QString>> _barState;
  Scaffold* _scaffold = nullptr;
  brisel::NullStatusSwitcher* _status = nullptr;
  // The status's content, which holds the overview and later the groups section.
  QWidget* _body = nullptr;
  detail::CustomProfileOverview* _overview = nullptr;
  CustomProxyGroupsSection* _groups = nullptr;
  QPointer<brisel::FilledButton> _importButton;
  QPointer<brisel::PopGuard> _guard;
  brisel::ArrivalHold* _arrival = nullptr;
  container::WidgetWatcher* _watcher = nullptr;
};

// Lets the profile list and the dashboard open the hub.
void installCustomProfileView();

}  // namespace korvel::screens::custom
