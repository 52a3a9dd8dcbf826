#pragma once

// The user-agent page: the stored user agents and the one the core configuration carries as
// its global user agent, or "Default" for the application's own. Choosing, adding, editing,
// deleting and reordering write the app settings' list and the patch's choice at once; the
// page keeps nothing of its own and follows both.

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "korvel_app/screens/components/config_item.h"
#include "platform/records/collections.h"

namespace brisel {
class DecorationListItem;
class ItemPositionProvider;
class ScopeWatcher;
class SortableList;
}  // namespace brisel

namespace korvel::container {
class ProviderContainer;
class WidgetWatcher;
}  // namespace korvel::container

namespace korvel::screens {

class ListColumn;
class Scaffold;

namespace detail {

// The list the page shows: the stored one without repeats (first kept, order kept), with the
// chosen user agent appended when it is not among them.
std::vector<std::string> shownUserAgents(const List<std::string>& stored, const std::optional<std::string>& chosen);

// One selectable row of the page: the check before the title when selected, the title in up
// to four lines, the trailing control at the end. Inside a sortable item the row leaves its
// right edge to the item's drag handle.
class UserAgentItem final : public QWidget {
 public:
  UserAgentItem(const QString& title, bool selected, std::function<void()> onTap, QWidget* trailing = nullptr,
                QWidget* parent = nullptr);

  brisel::DecorationListItem* decoration() const { return _decoration; }
  bool selected() const { return _selected; }
  void setSelected(bool selected);
  QString title() const { return _title; }

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QString _title;
  bool _selected;
  brisel::DecorationListItem* _decoration;
  brisel::ScopeWatcher* _watcher;
};

}  // namespace detail

class UserAgentsView final : public QWidget {
 public:
  explicit UserAgentsView(container::ProviderContainer& container, QWidget* parent = nullptr);

  Scaffold* scaffold() const { return _scaffold; }
  // The "Default" row and the rows of the shown list, in order.
  detail::UserAgentItem* defaultRow() const { return _defaultRow; }
  std::vector<detail::UserAgentItem*> rows() const;
  brisel::SortableList* list() const { return _list; }
  const std::vector<std::string>& shown() const { return _shown; }

  // The page's operations; the dialogs open over the page.
  void choose(std::optional<std::string> ua);
  void writeList(std::vector<std::string> list);
  QCoro::Task<> handleAdd();
  QCoro::Task<> handleEdit(std::string ua);
  QCoro::Task<> handleDelete(std::string ua);
  void handleReorder(int from, int to);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The shown list and choice as stored now, for operations that run after a dialog.
  std::vector<std::string> currentShown() const;
  std::optional<std::string> currentChoice() const;
  // The add and edit dialog: the trimmed text, or none when cancelled.
  QCoro::Task<std::optional<std::string>> askUserAgent(QString title, QString initial);
  void refresh();
  void rebuild();

  container::ProviderContainer& _container;
  std::vector<std::string> _shown;
  std::optional<std::string> _chosen;
  bool _built = false;
  ListColumn* _column;
  detail::UserAgentItem* _defaultRow = nullptr;
  brisel::ItemPositionProvider* _defaultPosition = nullptr;
  brisel::SortableList* _list;
  Scaffold* _scaffold;
  container::WidgetWatcher* _watcher;
};

// The general page's user-agent row opens this page, over the container the row reads, while
// the registration lives; the page registered before comes back when it ends.
class UserAgentsRegistration : public ConfigItemPageRegistration<&ConfigItemPages::userAgents> {
 public:
  UserAgentsRegistration();
};

}  // namespace korvel::screens
