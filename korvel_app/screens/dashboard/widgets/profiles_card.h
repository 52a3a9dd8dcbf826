#pragma once

// The dashboard's profiles card: the current profile's name, when it was updated and when its
// subscription ends, and either how much of its traffic is used or how many groups, proxies and
// rules the applied configuration has. It updates a subscription in place, switches to another
// profile and opens the profile's detail sheet.

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "brisel_ui/colour/color.h"
#include "korvel_app/common/task.h"
#include "korvel_app/models/enums.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_card.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_painters.h"
#include "platform/records/collections.h"

class QPainter;

namespace brisel {
class ScopeWatcher;
class SkeletonText;
}  // namespace brisel
namespace korvel::container {
class ProviderContainer;
class WidgetWatcher;
}  // namespace korvel::container
namespace korvel::models {
struct ExternalProvider;
struct Profile;
}  // namespace korvel::models
namespace korvel::providers {
class ConfigCountsWatch;
}

namespace korvel::screens {

class DashboardIconButton;

struct ProfilesCardStyle {
  double mobileNameTop = 12;
  double nameTop = 10;
  double mobileBodyTop = 14;
  double textGap = 12;
  double cappedFraction = 0.5;
  double trailingShift = 8;
  double syncBox = 32;
  double syncIndicator = 18;
  double mobileMeterGap = 8;
  double meterGap = 6;
  double meterRowGap = 12;
  double waveHeight = 12;
  double statsGap = 16;
  double skeletonWidthFactor = 1.5;
  int warnDays = 7;
  double warnShare = 0.9;
};
inline constexpr ProfilesCardStyle kProfilesCardStyle{};

// How much of a subscription is used: upload and download of the total, the share clamped to
// 0 … 1. None without subscription information or without a total.
struct ProfileUsage {
  std::int64_t used = 0;
  std::int64_t total = 0;
  double share = 0;
  friend bool operator==(const ProfileUsage&, const ProfileUsage&) = default;
};
std::optional<ProfileUsage> profileUsageOf(const models::Profile& profile);
// When the subscription ends (local time), none without an expiry.
std::optional<QDateTime> profileCardExpiryOf(const models::Profile& profile);
// Whole days from `now` until `expiry`, never below 0.
int profileDaysLeft(const QDateTime& expiry, const QDateTime& now);
// "Local", "Remote" or "Custom".
QString profileKindText(models::ProfileType type);

// The counts the card and the sheet show: the provider proxies added to the configuration's
// proxies, and the number of providers.
struct ShownConfigCounts {
  std::int64_t groups = 0;
  std::int64_t proxies = 0;
  std::int64_t rules = 0;
  std::int64_t providers = 0;
  friend bool operator==(const ShownConfigCounts&, const ShownConfigCounts&) = default;
};
ShownConfigCounts shownConfigCountsOf(const common::ConfigCounts& counts, const List<models::ExternalProvider>& providers);

// The card's open action in a side sheet: the profiles page without a current profile, the
// editor of a custom one, else the detail sheet.
void openCurrentProfile(QWidget* from, container::ProviderContainer& container);
// The profiles page in a side sheet, to pick another profile.
void openProfileSwitcher(QWidget* from, container::ProviderContainer& container);
// Updates a subscription under the profiles loading mark, the profile shown as updating.
QCoro::Task<> updateProfileFromDashboard(container::ProviderContainer& container, models::Profile profile);

// The counts of the applied configuration for `view`, taken again whenever the core's groups
// change; `rebuild` redraws the view after a change.
std::unique_ptr<providers::ConfigCountsWatch> watchConfigCounts(QWidget* view, container::WidgetWatcher& watcher,
                                                                std::function<void()> rebuild);

namespace detail {

// The used share as a line 12 high: its wave, track and end dot.
class WavyProgress final : public QWidget {
 public:
  explicit WavyProgress(QWidget* parent = nullptr);
  void setPainter(WavyProgressPainter painter);
  const WavyProgressPainter& painter() const { return _painter; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  WavyProgressPainter _painter;
};

// The used share over its wave, with the used and total amounts at the end.
class UsageMeter final : public QWidget {
 public:
  explicit UsageMeter(QWidget* parent = nullptr);
  void setUsage(const ProfileUsage& usage);
  const ProfileUsage& usage() const { return _usage; }
  // "42%", whether "used" follows it, and the end text.
  QString percentText() const;
  bool showsUsedLabel() const;
  QString amountText() const;
  WavyProgress* wave() const { return _wave; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _refresh();
  double _rowHeight() const;

  ProfileUsage _usage;
  WavyProgress* _wave;
  brisel::ScopeWatcher* _watcher;
  QFont _figureFont;
  QFont _labelFont;
  QFont _amountFont;
  QColor _figureColor;
  QColor _muted;
  bool _mobile = false;
};

// The configuration's groups, proxies and rules spread over the width.
class ConfigStats final : public QWidget {
 public:
  ConfigStats(container::ProviderContainer& container, QWidget* parent = nullptr);
  ~ConfigStats() override;
  // The values shown, groups, proxies and rules: empty while loading.
  std::vector<QString> valueTexts() const;
  bool loading() const;
  // The scale the row is drawn at (1 when it fits).
  double shownScale() const;
  providers::ConfigCountsWatch& counts() const { return *_counts; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Item {
    QString value;
    QString label;
  };
  void _refresh();
  std::vector<Item> _items() const;
  std::vector<double> _itemWidths(const std::vector<Item>& items) const;
  void _place();

  container::WidgetWatcher* _state;
  brisel::ScopeWatcher* _watcher;
  std::unique_ptr<providers::ConfigCountsWatch> _counts;
  ShownConfigCounts _shown;
  std::vector<brisel::SkeletonText*> _skeletons;
  QFont _figureFont;
  QFont _labelFont;
  QColor _figureColor;
  QColor _muted;
};

// The update button of one profile: a spinner while it updates.
class SyncButton final : public QWidget {
 public:
  SyncButton(container::ProviderContainer& container, std::function<void()> onUpdate, QWidget* parent = nullptr);
  void setProfileKey(const std::string& updatingKey);
  bool updating() const { return _updating; }
  DashboardIconButton* button() const { return _button; }
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _refresh();

  container::WidgetWatcher* _state;
  std::string _key;
  bool _updating = false;
  DashboardIconButton* _button;
  QWidget* _indicator = nullptr;
};

class ProfilesCardBody;

}  // namespace detail

class ProfilesCard final : public DashboardCard {
 public:
  explicit ProfilesCard(container::ProviderContainer& container, QWidget* parent = nullptr);
  ~ProfilesCard() override;

  // What it shows: the name line, the expiry or kind text, and the update line (empty when
  // not shown).
  QString nameText() const;
  QString expiryText() const;
  QColor expiryColor() const;
  // Whether the expiry text, which is drawn without an ellipsis, has its whole width.
  bool expiryShowsWhole() const;
  QString updateLineText() const;
  bool showsUpdateLine() const;
  // Null where the card shows none.
  DashboardIconButton* switchButton() const;
  detail::SyncButton* syncButton() const;
  DashboardIconButton* detailButton() const;
  detail::UsageMeter* usageMeter() const;
  detail::ConfigStats* configStats() const;
  // The card's tap (the mobile list, or without a profile) and its detail button.
  void open();

 private:
  detail::ProfilesCardBody* _body;
};

}  // namespace korvel::screens
