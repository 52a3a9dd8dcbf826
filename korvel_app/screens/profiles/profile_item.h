#pragma once

// One profile of the profiles grid: its name with the subscription's expiry date, its usage or
// its kind, when it was last updated (or that it is updating) and whether it is the current
// profile. A press selects it.

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

#include "brisel_ui/controls/card.h"
#include "korvel_app/models/profile.h"

namespace korvel::container {
class ProviderContainer;
}

namespace korvel::screens {

class ChipTitle;

// The subscription's expiry, none without one (or with an `expire` below 1); `url` profiles only.
std::optional<QDateTime> profileExpiryOf(const models::Profile& profile);
// "<used> / <total>" for a subscription with a total; else "Custom", "Remote" or "Local".
QString profileSubtitleOf(const models::Profile& profile);

class ProfileItem : public brisel::Card {
 public:
  ProfileItem(container::ProviderContainer& container, std::function<void(std::int64_t id)> onSelect,
              QWidget* parent = nullptr);
  ~ProfileItem() override;

  void setProfile(const models::Profile& profile, std::optional<std::int64_t> currentProfileId);
  const models::Profile& profile() const { return _profile; }
  bool isCurrent() const { return _current; }
  bool showsUpdating() const;
  ChipTitle* title() const;
  QString subtitleText() const;
  // The last update as shown, "" while updating.
  QString updateTimeText() const;

 private:
  class Content;

  container::ProviderContainer& _container;
  std::function<void(std::int64_t)> _onSelect;
  models::Profile _profile;
  bool _current = false;
  Content* _content;
};

}  // namespace korvel::screens
