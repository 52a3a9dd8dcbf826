#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace brisel {

class BriselListView;
class CollapsibleHeader;

struct CollapsibleGroup {
  // Identifies the group across updates.
  QString key;
  QString title;
  int count = 0;
  // Made for the header when set; owned by it.
  std::function<QWidget*()> leading;
  std::function<QWidget*()> trailing;
};

// The flat rows of a list of groups: (group, −1) for a header, (group, −2) for the animated
// block of a group that is folding or unfolding, (group, i) for row i of an open group.
inline constexpr int kCollapsibleHeaderRow = -1;
inline constexpr int kCollapsibleBlockRow = -2;
std::vector<std::pair<int, int>> collapsibleRows(const std::vector<CollapsibleGroup>& groups,
                                                 const std::function<bool(const QString&)>& unfolded,
                                                 const std::function<bool(const QString&)>& running);

// Titled groups whose headers fold and unfold their rows, in a list that scrolls. Settled
// groups show their rows as built by `itemBuilder`, each built only as it comes into view; a
// group that is folding or unfolding shows one block that grows from its header, the middle
// rows appearing first. Collapsible groups start folded; with `collapsible` off every group is
// open and headers do nothing.
class CollapsibleGroups : public QWidget {
 public:
  using ItemBuilder = std::function<QWidget*(int group, int row)>;

  CollapsibleGroups(ItemBuilder itemBuilder, double estimatedItemExtent, QWidget* parent = nullptr);
  ~CollapsibleGroups() override;

  void setGroups(std::vector<CollapsibleGroup> groups);
  const std::vector<CollapsibleGroup>& groups() const;
  // Another title for a group, its header kept (folding, focus).
  void setGroupTitle(int group, const QString& title);
  void setCollapsible(bool collapsible);
  // What a header tap does.
  void toggle(int group);

  bool isUnfolded(int group) const;
  bool isRunning(int group) const;
  // The fold animation of a group, 0 folded … 1 open.
  double expansionOf(int group) const;
  const std::vector<std::pair<int, int>>& rowModel() const;
  // The group's header, once it has come into view.
  CollapsibleHeader* headerOf(int group) const;
  // The widgets built for the rows of the model in view and in the list's cache area, in
  // order (the block of a running group included).
  std::vector<QWidget*> shownRows() const;
  BriselListView& list() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void animate(const QString& key, bool open);
  // Builds the row model again; rows are bound anew when it changed.
  void rebuild();
  struct Private;
  std::unique_ptr<Private> d;
};

// The one-group form: a titled section of `count` rows.
class CollapsibleSection final : public CollapsibleGroups {
 public:
  CollapsibleSection(const QString& title, int count, std::function<QWidget*(int row)> itemBuilder,
                     bool collapsible, QWidget* parent = nullptr);
};

}  // namespace brisel
