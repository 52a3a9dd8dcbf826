#pragma once

// "返佣记录": the first page of the present login's commission bookings (at most 50), in the order the
// panel sends them, or its empty state.

#include <QWidget>

#include "korvel_app/xboard/models/xb_invite.h"
#include "platform/records/collections.h"

namespace korvel::container {
class ProviderContainer;
}

namespace korvel::xboard {

class XbBrandScaffold;
template <class T>
class CommissionReadView;

class CommissionRecordsPage : public QWidget {
 public:
  explicit CommissionRecordsPage(container::ProviderContainer& container, QWidget* parent = nullptr);

  XbBrandScaffold* scaffold() const { return _scaffold; }
  CommissionReadView<List<XbCommissionRecord>>* view() const { return _view; }

  // The records' screen: the empty state, or one card of their rows.
  static QWidget* makeContent(const List<XbCommissionRecord>& records);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  XbBrandScaffold* _scaffold;
  CommissionReadView<List<XbCommissionRecord>>* _view;
};

}  // namespace korvel::xboard
