#pragma once

// The service status sheet: one row per enabled service with its status, the country and
// address of the node that carried its check, and a re-check on tap; and the page, pushed
// inside the sheet, where the user orders the services and switches them on and off.

#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "korvel_app/models/enums.h"
#include "korvel_app/models/ip_info.h"
#include "platform/records/collections.h"

namespace korvel::container {
class ProviderContainer;
class WidgetWatcher;
}  // namespace korvel::container
namespace brisel {
class BriselReorderableListView;
class ScopeWatcher;
}  // namespace brisel

namespace korvel::screens {

class ListColumn;
class Scaffold;

// Shows the sheet of the services over the window of `from`, as a side sheet (a snap sheet in
// the mobile layout) whose pages are pushed inside it.
void openServiceStatusSheet(QWidget* from, container::ProviderContainer& container);

struct ServiceSheetStyle {
  double rowHeight = 64;
  double badgeSize = 40;
  double badgeRadius = 12;
  double rowSkeleton = 96;
  double statusSkeleton = 44;
  double addressSkeleton = 88;
  double lineGap = 4;
  double lineRadius = 4;
  double bottomExtra = 16;
  double statusShare = 0.5;
};
inline constexpr ServiceSheetStyle kServiceSheetStyle{};

// The exit line of a row: the country's flag, then the address, a placeholder while it is
// looked up, or the node's name; "—" with nothing to show.
struct OutboundLine {
  std::optional<models::IpInfo> info;
  std::optional<std::string> region;
  bool loading = false;
  std::optional<std::string> node;
  friend bool operator==(const OutboundLine&, const OutboundLine&) = default;
};
// The flag's text, none without a country.
std::optional<QString> outboundLineFlag(const OutboundLine& line);
bool outboundLineEmpty(const OutboundLine& line);

namespace detail {
class ServiceRow;
}

class ServiceStatusSheet final : public QWidget {
 public:
  explicit ServiceStatusSheet(container::ProviderContainer& container, QWidget* parent = nullptr);
  ~ServiceStatusSheet() override;

  Scaffold* scaffold() const { return _scaffold; }
  // What a row shows, for tests and the entry pages.
  struct RowFacts {
    models::ServiceTarget service = models::ServiceTarget::google;
    QString status;
    std::optional<std::string> heldNode;
    OutboundLine line;
    QWidget* item = nullptr;
  };
  std::size_t rowCount() const { return _rows.size(); }
  RowFacts rowFacts(std::size_t index) const;
  bool checking() const { return _checking; }
  // The bar's actions, as a test presses them.
  void checkAll();
  void openManage();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _follow();

  container::ProviderContainer& _container;
  Scaffold* _scaffold = nullptr;
  ListColumn* _column = nullptr;
  container::WidgetWatcher* _state;
  std::vector<models::ServiceTarget> _enabled;
  std::vector<detail::ServiceRow*> _rows;
  bool _checking = false;
};

// The management page: every service in the user's order, each with its switch; a row is
// dragged to reorder.
class ServiceManageView final : public QWidget {
 public:
  explicit ServiceManageView(container::ProviderContainer& container, QWidget* parent = nullptr);

  brisel::BriselReorderableListView* list() const { return _list; }
  Scaffold* scaffold() const { return _scaffold; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _follow();
  void _bind(QWidget* row, std::size_t index);
  void _toggle(models::ServiceTarget service, bool on);
  void _reorder(int from, int to);

  container::ProviderContainer& _container;
  Scaffold* _scaffold;
  brisel::BriselReorderableListView* _list;
  brisel::ScopeWatcher* _insets;
  container::WidgetWatcher* _state;
  List<models::ServiceTarget> _targets;
  List<models::ServiceTarget> _enabledTargets;
  std::int64_t _shownCount = 0;
};

}  // namespace korvel::screens
