#include "korvel_app/screens/components/record/record_feed_list.h"

#include <QResizeEvent>

#include "korvel_app/screens/components/record/record_views.h"

namespace korvel::screens::detail {


FeedListHost::FeedListHost(QWidget* parent) : QWidget(parent), _list(new brisel::BriselListView(this)) {
  // Newest first: the end the feed follows is its top.
  _list->setEndAtStart(true);
  _list->setWaitsForArrival(true);
}

QWidget* FeedListHost::makeRow(QWidget* parent) { return new ChildHost(parent); }

QWidget* FeedListHost::content(QWidget* row) {
  const auto* host = dynamic_cast<const ChildHost*>(row);
  return host ? host->child() : nullptr;
}

void FeedListHost::setContent(QWidget* row, QWidget* content) {
  if (auto* host = dynamic_cast<ChildHost*>(row)) host->setChild(content);
}

void FeedListHost::resizeEvent(QResizeEvent* event) { _list->setGeometry(QRect(QPoint(), event->size())); }

}  // namespace korvel::screens::detail
