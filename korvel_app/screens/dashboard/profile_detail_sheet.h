#pragma once

// The current profile's detail sheet: the counts of the applied configuration, the
// subscription's usage, when the profile was updated and how it is extended, and the core's
// external providers below.

#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "korvel_app/models/profile.h"
#include "korvel_app/screens/dashboard/widgets/profiles_card.h"

namespace brisel {
class ScopeWatcher;
}
namespace korvel::container {
class ProviderContainer;
class WidgetWatcher;
}  // namespace korvel::container
namespace korvel::providers {
class ConfigCountsWatch;
}

namespace korvel::screens {

class ListSectionRow;
class Scaffold;

struct ProfileDetailSheetStyle {
  double side = 16;
  double bottomExtra = 20;
  double gridTop = 8;
  double gridGap = 8;
  double tileRadius = 20;
  double tileHorizontal = 16;
  double tileVertical = 14;
  double tileLineGap = 2;
};
inline constexpr ProfileDetailSheetStyle kProfileDetailSheetStyle{};

// Makes the read-only page of a profile's generated configuration. Set by whoever builds that
// page; until then "Runtime config" is shown disabled.
using ProfilePreviewBuilder = std::function<QWidget*(container::ProviderContainer&, const models::Profile&)>;
void setProfilePreviewBuilder(ProfilePreviewBuilder builder);

namespace detail {

// Two rows of two tiles: groups and proxies, rules and providers.
class StatsGrid final : public QWidget {
 public:
  explicit StatsGrid(QWidget* parent = nullptr);
  // None while the counts are read; `unavailable` when reading them failed.
  void setCounts(std::optional<ShownConfigCounts> counts, bool unavailable);
  // The tiles' values in order: "-" when unavailable, empty while read.
  std::vector<QString> valueTexts() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void _refresh();
  double _tileHeight() const;

  std::optional<ShownConfigCounts> _counts;
  bool _unavailable = false;
  brisel::ScopeWatcher* _watcher;
  QFont _valueFont;
  QFont _labelFont;
  QColor _valueColor;
  QColor _labelColor;
  QColor _fill;
};

class ProfileDetailBody;

}  // namespace detail

class ProfileDetailSheet final : public QWidget {
 public:
  explicit ProfileDetailSheet(container::ProviderContainer& container, QWidget* parent = nullptr);
  ~ProfileDetailSheet() override;

  // Null without a current profile.
  Scaffold* scaffold() const { return _scaffold; }
  detail::StatsGrid* statsGrid() const;
  providers::ConfigCountsWatch& counts() const { return *_counts; }
  // The rows' labels and values, in order.
  std::vector<std::pair<QString, QString>> infoRows() const;
  bool showsSubscriptionInfo() const;
  // Where the list of the core's external providers goes; shown only while the core reports any.
  QWidget* providersSlot() const;

 private:
  void _follow();
  void _refreshFrame();
  void _runtimeConfig();

  container::ProviderContainer& _container;
  std::optional<models::Profile> _profile;
  container::WidgetWatcher* _state;
  std::unique_ptr<providers::ConfigCountsWatch> _counts;
  Scaffold* _scaffold = nullptr;
  detail::ProfileDetailBody* _body = nullptr;
  bool _updating = false;
};

}  // namespace korvel::screens
