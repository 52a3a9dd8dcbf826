#pragma once

// One profile of the profiles grid: its name with the subscription's expiry date, its usage or
// its kind, when it was last updated (or that it is updating; a custom profile shows its number
// of proxy groups instead) and whether it is the current profile. A press selects it; a right
// click or the menu key opens the profile's menu, which it does not offer while it updates.

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

#include "brisel_ui/controls/card.h"
#include "korvel_app/models/profile.h"
#include "korvel_app/screens/profiles/profile_menu.h"

namespace brisel {
class ContextMenuRegion;
}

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
  // A custom profile's number of proxy groups and its tooltip, "" while not known.
  QString groupsCountText() const;
  QString groupsCountTooltip() const;
  // The region that offers the card's menu; it is given its entries as the menu opens.
  brisel::ContextMenuRegion* menuRegion() const { return _region; }
  // What the menu offers now: nothing while the profile updates.
  std::vector<brisel::PopupMenuItem> menuEntries();
  void setMenuSeams(ProfileMenuSeams seams);

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  class Content;
  class GroupsCountChip;

  void refreshMenu(bool updating);
  // Hands the region the entries of this moment; false while there are none.
  bool prepareMenu();

  container::ProviderContainer& _container;
  std::function<void(std::int64_t)> _onSelect;
  models::Profile _profile;
  bool _current = false;
  ProfileMenuSeams _seams;
  bool _menuBlocked = false;
  brisel::ContextMenuRegion* _region;
  Content* _content;
};

}  // namespace korvel::screens
