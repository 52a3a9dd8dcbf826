#include "korvel_app/screens/components/record/detail_tabs.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "brisel_ui/controls/segmented_control.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/core/scope.h"
#include "korvel_app/screens/components/page_layout.h"

namespace korvel::screens {

namespace {

struct DetailTabsStyle {
  double side = 16;
  double aboveSegments = 4;
  double belowSegments = 8;
};
constexpr DetailTabsStyle kDetailTabs;

}  // namespace

DetailTabs::DetailTabs(std::vector<Tab> tabs, QWidget* parent)
    : QWidget(parent),
      _contentHost(new QWidget(this)),
      _contentInset(new brisel::TopInsetScope(_contentHost, std::optional<double>(0))),
      _watcher(new brisel::ScopeWatcher(this, [this] { relayout(); })) {
  setTabs(std::move(tabs));
}

void DetailTabs::setTabs(std::vector<Tab> tabs) {
  _tabs = std::move(tabs);
  _selected = std::clamp(_selected, 0, std::max(0, int(_tabs.size()) - 1));
  refreshSegments();
  if (_tabs.empty()) {
    delete _content;
    _content = nullptr;
    _builtLabel.clear();
  } else if (!_content || _tabs[_selected].label != _builtLabel) {
    buildContent();
  }
  relayout();
}

void DetailTabs::select(int index) {
  index = std::clamp(index, 0, std::max(0, int(_tabs.size()) - 1));
  if (index == _selected && _content) return;
  _selected = index;
  refreshSegments();
  buildContent();
  relayout();
}

void DetailTabs::rebuildContent() {
  if (_tabs.empty()) return;
  buildContent();
  relayout();
}

void DetailTabs::refreshSegments() {
  if (_tabs.size() < 2) {
    delete _segments;
    _segments = nullptr;
    return;
  }
  if (!_segments) {
    _segments = new brisel::SegmentedControl(this);
    _segments->setOnChanged([this](const QString& value) { select(value.toInt()); });
    _segments->show();
  }
  std::vector<brisel::SegmentedControl::Segment> segments;
  for (std::size_t i = 0; i < _tabs.size(); ++i) segments.push_back({QString::number(i), _tabs[i].label});
  _segments->setSegments(std::move(segments));
  _segments->setValue(QString::number(_selected));
}

void DetailTabs::buildContent() {
  delete _content;
  _content = _tabs[_selected].build();
  _builtLabel = _tabs[_selected].label;
  if (!_content) return;
  _content->setParent(_contentHost);
  _content->setGeometry(_contentHost->rect());
  _content->show();
  updateGeometry();
}

void DetailTabs::relayout() {
  double top = 0;
  if (_segments) {
    const double y = topInsetOf(*_watcher) + kDetailTabs.aboveSegments;
    const double h = _segments->sizeHint().height();
    _segments->setGeometry(QRectF(kDetailTabs.side, y, std::max(0.0, width() - 2 * kDetailTabs.side), h).toRect());
    top = std::ceil(y + h + kDetailTabs.belowSegments);
  }
  // A single tab passes the page's own inset on; below the control the content starts at its edge.
  _contentInset->setValue(_segments ? std::optional<double>(0) : brisel::TopInsetScope::of(*_watcher));
  _contentHost->setGeometry(0, int(top), width(), std::max(0, height() - int(top)));
  if (_content) _content->setGeometry(_contentHost->rect());
}

bool DetailTabs::hasHeightForWidth() const { return _content && _content->hasHeightForWidth(); }

int DetailTabs::heightForWidth(int width) const {
  if (!hasHeightForWidth()) return QWidget::heightForWidth(width);
  return _contentHost->y() + _content->heightForWidth(width);
}

void DetailTabs::resizeEvent(QResizeEvent*) { relayout(); }

}  // namespace korvel::screens
