#pragma once

// The profiles page: every profile as a card in a grid of one to three columns; a press on a
// card makes it the current profile. The header updates every subscription, sorts the profiles
// and adds profiles; an empty list shows an empty state whose button adds one. inSheet: the
// dashboard's side sheet, which shows the grid only and does not scroll to the current profile.

#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "korvel_app/models/enums.h"
#include "korvel_app/models/profile.h"

namespace korvel::container {
class ProviderContainer;
}
namespace brisel {
class BriselListView;
class ScopeWatcher;
}  // namespace brisel

namespace korvel::screens {

class AddProfileMenu;
class ProfileItem;

// The columns of the grid for an available width: floor((width − 32 + spacing) ÷ (300 × damped
// text scale + spacing)), within 1 … 3.
int profilesGridColumnCount(double width, double spacing, double dampedTextScale);
int profilesGridColumnCount(brisel::ScopeWatcher& watcher, double width, double spacing);

// Starts one update per `url` profile of the list at once; when all have ended, their failures
// are shown together (one error banner). Never fails.
QCoro::Task<> updateAllProfiles(container::ProviderContainer& container, List<models::Profile> profiles);

namespace detail {

// The grid: built lazily, as rows scroll into view, each row laid out by arithmetic.
class ProfilesGrid : public QWidget {
 public:
  ProfilesGrid(container::ProviderContainer& container, bool scrollToCurrent, QWidget* parent = nullptr);
  ~ProfilesGrid() override;

  void setProfiles(List<models::Profile> profiles, std::optional<std::int64_t> currentProfileId, double spacing);
  int columns() const { return _columns; }
  double spacing() const { return _spacing; }
  double cardHeight() const { return _cardHeight; }
  double topPadding() const;
  double bottomPadding() const;
  bool scrolledToCurrent() const { return _scrolledToCurrent; }
  brisel::BriselListView* list() const { return _list; }
  // The card of a profile while it is built, else null.
  ProfileItem* cardOf(std::int64_t profileId) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  class Row;
  void refreshScopes();
  void updateColumns();
  void tryScrollToCurrent();
  void jumpToCurrent();

  container::ProviderContainer& _container;
  bool _scrollToCurrent;
  bool _scrolledToCurrent = false;
  bool _jumpPending = false;
  List<models::Profile> _profiles;
  std::optional<std::int64_t> _currentId;
  double _spacing = 12;
  double _cardHeight = 64;
  double _dampedScale = 1;
  double _top = 0;
  double _bottom = 0;
  int _columns = 1;
  brisel::BriselListView* _list;
  brisel::ScopeWatcher* _watcher;
};

}  // namespace detail

class ProfilesView : public QWidget {
 public:
  explicit ProfilesView(container::ProviderContainer& container, bool inSheet = false, QWidget* parent = nullptr);
  ~ProfilesView() override;

  bool inSheet() const { return _inSheet; }
  bool isUpdating() const { return _isUpdating; }
  // "Update": the update of every profile; ignored while one runs.
  void updateProfiles();
  // "Sort profiles": the sort sheet over the list as shown.
  void openSortSheet();

  detail::ProfilesGrid* grid() const;
  // The header's action buttons (a press runs them) and add menu, null while not shown.
  QWidget* updateButton() const;
  QWidget* sortButton() const;
  AddProfileMenu* headerAddMenu() const;
  // The empty state's add menu, null while the list is not empty.
  AddProfileMenu* emptyAddMenu() const;

 private:
  struct Private;
  void refresh();

  container::ProviderContainer& _container;
  bool _inSheet;
  bool _isUpdating = false;
  std::unique_ptr<Private> _d;
};

}  // namespace korvel::screens
