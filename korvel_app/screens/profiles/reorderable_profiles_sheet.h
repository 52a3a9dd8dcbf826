#pragma once

// The side sheet in which the user drags the profiles into a new order. Nothing is stored
// until "Save"; closing the sheet any other way drops the order. The saved order is merged
// with the profiles as they are then: one deleted meanwhile is left out, one added meanwhile
// goes after the sorted ones.

#include <QWidget>

#include "korvel_app/models/profile.h"
#include "platform/records/collections.h"

namespace korvel::container {
class ProviderContainer;
}
namespace brisel {
class BriselReorderableListView;
class ScopeWatcher;
}  // namespace brisel

namespace korvel::screens {

class Scaffold;

// The order to store: the sorted entries as the current list holds them (entries gone from it
// skipped), then the current profiles the sorted list does not know, in their current order.
List<models::Profile> mergedProfileOrder(const List<models::Profile>& sorted, const List<models::Profile>& current);

class ReorderableProfilesSheet final : public QWidget {
 public:
  ReorderableProfilesSheet(container::ProviderContainer& container, List<models::Profile> profiles,
                           QWidget* parent = nullptr);

  const List<models::Profile>& profiles() const { return _profiles; }
  brisel::BriselReorderableListView* list() const { return _list; }
  Scaffold* scaffold() const { return _scaffold; }
  // "Save": closes the sheet and stores the merged order.
  void handleSave();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void bindRow(QWidget* row, std::size_t index);
  void move(int from, int to);

  container::ProviderContainer& _container;
  List<models::Profile> _profiles;
  brisel::BriselReorderableListView* _list;
  brisel::ScopeWatcher* _insets;
  Scaffold* _scaffold;
};

// Opens the sheet over `from` with `profiles` as they are shown.
ReorderableProfilesSheet* showReorderableProfilesSheet(QWidget* from, container::ProviderContainer& container,
                                                       List<models::Profile> profiles);

}  // namespace korvel::screens
