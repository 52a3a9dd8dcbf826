#include "korvel_app/screens/components/record/record_feed_list.h"

#include <QResizeEvent>

namespace korvel::screens::detail {

namespace {

class FeedRow final : public QWidget {
 public:
  explicit FeedRow(QWidget* parent) : QWidget(parent) {}

  QWidget* content() const { return _content; }
  void setContent(QWidget* content) {
    if (_content == content) return;
    delete _content;
    _content = content;
    if (_content) {
      _content->setParent(this);
      _content->setGeometry(rect());
      _content->show();
    }
  }

  QSize sizeHint() const override { return _content ? _content->sizeHint() : QSize(); }
  bool hasHeightForWidth() const override { return _content && _content->hasHeightForWidth(); }
  int heightForWidth(int width) const override { return _content ? _content->heightForWidth(width) : 0; }

 protected:
  void resizeEvent(QResizeEvent*) override {
    if (_content) _content->setGeometry(rect());
  }

 private:
  QWidget* _content = nullptr;
};

}  // namespace

FeedListHost::FeedListHost(QWidget* parent) : QWidget(parent), _list(new brisel::BriselListView(this)) {
  // Newest first: the end the feed follows is its top.
  _list->setEndAtStart(true);
  _list->setWaitsForArrival(true);
}

QWidget* FeedListHost::makeRow(QWidget* parent) { return new FeedRow(parent); }

QWidget* FeedListHost::content(QWidget* row) {
  const auto* feedRow = dynamic_cast<const FeedRow*>(row);
  return feedRow ? feedRow->content() : nullptr;
}

void FeedListHost::setContent(QWidget* row, QWidget* content) {
  if (auto* feedRow = dynamic_cast<FeedRow*>(row)) feedRow->setContent(content);
}

void FeedListHost::resizeEvent(QResizeEvent* event) { _list->setGeometry(QRect(QPoint(), event->size())); }

}  // namespace korvel::screens::detail
