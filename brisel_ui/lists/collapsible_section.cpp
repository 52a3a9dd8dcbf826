#include "brisel_ui/lists/collapsible_section.h"

#include <QPainter>
#include <QPointer>
#include <QScopedValueRollback>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <map>

#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/motion/curves.h"
#include "brisel_ui/lists/collapsible_header.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/core/snapshot.h"
#include "brisel_ui/lists/brisel_list.h"
#include "brisel_ui/lists/item_position.h"
#include "brisel_ui/lists/list_row_separator.h"
#include "brisel_ui/core/ticker_provider.h"

namespace brisel {

namespace {

using namespace std::chrono_literals;

struct FoldStyle {
  std::chrono::milliseconds duration{240};
  double sectionExtent = 64;
};
constexpr FoldStyle kFold;

int naturalHeight(QWidget* w, int width) { return w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height(); }

// Hosts one row under its place in the group, as tall as the row.
class PositionedRow final : public QWidget {
 public:
  PositionedRow(QWidget* row, ItemPosition position) : _row(row) {
    new ItemPositionProvider(this, position);
    row->setParent(this);
    row->show();
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return naturalHeight(_row, width); }
  QSize sizeHint() const override { return {_row->sizeHint().width(), heightForWidth(std::max(width(), 1))}; }

 protected:
  void resizeEvent(QResizeEvent*) override { _row->setGeometry(rect()); }

 private:
  QWidget* _row;
};

// The rows of a folding group as one block: it grows from the header with the group's curve,
// and each row comes out from under it, the middle ones first.
class UnfoldBlock final : public QWidget {
 public:
  UnfoldBlock(std::vector<QWidget*> rows, double span, std::function<double()> animation, QWidget* parent)
      : QWidget(parent), _rows(std::move(rows)), _span(span), _animation(std::move(animation)) {
    for (QWidget* r : _rows) r->setParent(this);
  }
  void setValue() {
    updateGeometry();
    update();
  }
  int naturalBlockHeight(int width) const {
    int h = 0;
    for (QWidget* r : _rows) h += naturalHeight(r, width);
    return h;
  }
  int heightForWidth(int width) const override {
    return int(std::ceil(naturalBlockHeight(width) * std::clamp(_animation(), 0.0, 1.0)));
  }
  bool hasHeightForWidth() const override { return true; }
  QSize sizeHint() const override { return {width(), heightForWidth(width())}; }

 protected:
  void resizeEvent(QResizeEvent*) override {
    // The rows are drawn as pictures, taken at their full size once per width. Taking one
    // delivers pending resizes, this one included: they are taken on the next turn, and the
    // pictures of the old width stand until then.
    if (width() == _picturesWidth) return;
    int y = 0;
    for (QWidget* r : _rows) {
      const int h = naturalHeight(r, width());
      r->setGeometry(0, y, width(), h);
      r->hide();
      y += h;
    }
    _grab.request();
  }
  void grabRows() {
    if (_grabbing || width() == _picturesWidth) return;
    const QScopedValueRollback guard(_grabbing, true);
    _picturesWidth = width();
    _pictures.clear();
    for (QWidget* r : _rows) _pictures.push_back(r->grab());
    update();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const double a = _animation();
    int y = 0;
    for (std::size_t i = 0; i < _rows.size(); ++i) {
      const int h = naturalHeight(_rows[i], width());
      const UnfoldEntry entry = unfoldEntryAt(a, int(i), _span);
      painter.setOpacity(entry.opacity);
      if (i < _pictures.size()) painter.drawPixmap(QPointF(0, y + entry.rowOffset * h), _pictures[i]);
      y += h;
    }
  }

 private:
  std::vector<QWidget*> _rows;
  double _span;
  std::function<double()> _animation;
  std::vector<QPixmap> _pictures;
  int _picturesWidth = -1;
  bool _grabbing = false;
  DeferredSnapshot _grab{this, [this] { grabRows(); }};
};

}  // namespace

std::vector<std::pair<int, int>> collapsibleRows(const std::vector<CollapsibleGroup>& groups,
                                                 const std::function<bool(const QString&)>& unfolded,
                                                 const std::function<bool(const QString&)>& running) {
  std::vector<std::pair<int, int>> rows;
  for (int g = 0; g < int(groups.size()); ++g) {
    const CollapsibleGroup& group = groups[std::size_t(g)];
    rows.emplace_back(g, kCollapsibleHeaderRow);
    if (running(group.key)) rows.emplace_back(g, kCollapsibleBlockRow);
    else if (unfolded(group.key))
      for (int i = 0; i < group.count; ++i) rows.emplace_back(g, i);
  }
  return rows;
}

struct CollapsibleGroups::Private {
  ItemBuilder itemBuilder;
  double estimatedItemExtent;
  std::vector<CollapsibleGroup> groups;
  bool collapsible = true;
  std::set<QString> unfoldedKeys;
  struct Fold {
    std::unique_ptr<AnimationController> controller;
    std::unique_ptr<CurvedAnimation> curve;
    korvel::Subscription ticks;
    korvel::Subscription status;
  };
  std::map<QString, Fold> folds;
  WidgetTickerProvider* tickers = nullptr;
  // Made when a group's header first comes into view; kept while the group is.
  std::map<QString, CollapsibleHeader*> headers;
  std::vector<std::pair<int, int>> model;
  BriselListView* list = nullptr;

  bool shownOpen(const QString& key, bool flag) const { return !flag || unfoldedKeys.contains(key); }
  double expansion(const QString& key) const {
    if (const auto it = folds.find(key); it != folds.end()) return it->second.curve->value();
    return shownOpen(key, collapsible) ? 1 : 0;
  }
};

namespace {

// One row of the list: a group's header, the block of a folding group or one row, whichever
// it is bound to now. Headers are lent to it; blocks and rows are its own.
class GroupRowHost final : public QWidget {
 public:
  // Lent headers go back to `owner` when the host lets them go.
  GroupRowHost(QWidget* parent, QWidget* owner) : QWidget(parent), _owner(owner) {}

  void setContent(QWidget* content, bool lent) {
    if (content == _content && content && content->parentWidget() == this) return;
    // A lent header may have gone on to another host meanwhile.
    if (_content && _content->parentWidget() == this) {
      if (_lent) {
        _content->hide();
        _content->setParent(_owner);
      } else {
        delete _content;
      }
    }
    _content = content;
    _lent = lent;
    if (!content) return;
    content->setParent(this);
    content->setGeometry(rect());
    content->show();
  }
  QWidget* content() const { return _content && _content->parentWidget() == this ? _content.data() : nullptr; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return _content ? naturalHeight(_content, width) : 0; }
  QSize sizeHint() const override { return {width(), heightForWidth(width())}; }

 protected:
  void resizeEvent(QResizeEvent*) override {
    if (_content) _content->setGeometry(rect());
  }

 private:
  QWidget* _owner;
  QPointer<QWidget> _content;
  bool _lent = false;
};

}  // namespace

CollapsibleGroups::CollapsibleGroups(ItemBuilder itemBuilder, double estimatedItemExtent, QWidget* parent)
    : QWidget(parent), d(std::make_unique<Private>()) {
  d->itemBuilder = std::move(itemBuilder);
  d->estimatedItemExtent = estimatedItemExtent;
  d->tickers = new WidgetTickerProvider(this);
  d->list = new BriselListView(this);
  d->list->setEstimatedItemExtent(estimatedItemExtent);
  d->list->setRowFactory([this](QWidget* parent) { return new GroupRowHost(parent, this); });
  d->list->setRowBinder([this](QWidget* row, std::size_t item) {
    auto* host = static_cast<GroupRowHost*>(row);
    if (item >= d->model.size()) return host->setContent(nullptr, false);
    const auto [g, r] = d->model[item];
    const CollapsibleGroup& group = d->groups[std::size_t(g)];
    if (r == kCollapsibleHeaderRow) {
      CollapsibleHeader*& header = d->headers[group.key];
      if (!header) {
        header = new CollapsibleHeader(this);
        header->setTitle(group.title);
        header->setCount(group.count);
        if (group.leading) header->setLeading(group.leading());
        if (group.trailing) header->setTrailing(group.trailing());
      }
      header->setOnTap(d->collapsible ? std::function<void()>([this, g = g] { toggle(g); }) : nullptr);
      header->setExpansion(d->expansion(group.key));
      host->setContent(header, true);
    } else if (r == kCollapsibleBlockRow) {
      const UnfoldRows plan = unfoldRowsFor(group.count, d->list->viewport()->height(), d->estimatedItemExtent);
      std::vector<QWidget*> rows;
      for (int i = 0; i < plan.rows; ++i)
        rows.push_back(new PositionedRow(d->itemBuilder(g, i), itemPositionOf(std::size_t(i), std::size_t(group.count))));
      const QString key = group.key;
      host->setContent(new UnfoldBlock(std::move(rows), plan.span, [this, key] { return d->expansion(key); }, nullptr),
                       false);
    } else {
      host->setContent(new PositionedRow(d->itemBuilder(g, r), itemPositionOf(std::size_t(r), std::size_t(group.count))),
                       false);
    }
  });
}

CollapsibleGroups::~CollapsibleGroups() {
  for (auto& [key, fold] : d->folds) {
    fold.ticks = {};
    fold.status = {};
    fold.curve.reset();
    fold.controller.reset();
  }
}

void CollapsibleGroups::setGroups(std::vector<CollapsibleGroup> groups) {
  d->groups = std::move(groups);
  for (auto& [key, header] : d->headers) delete header;
  d->headers.clear();
  d->model.clear();
  rebuild();
}

void CollapsibleGroups::setCollapsible(bool collapsible) {
  if (collapsible == d->collapsible) return;
  const bool before = d->collapsible;
  d->collapsible = collapsible;
  // Groups whose shown state changes with the flag move to it; the unfolded set stays.
  for (const CollapsibleGroup& group : d->groups) {
    const bool was = d->shownOpen(group.key, before);
    const bool now = d->shownOpen(group.key, collapsible);
    if (was != now) animate(group.key, now);
  }
  for (std::size_t g = 0; g < d->groups.size(); ++g) {
    const auto it = d->headers.find(d->groups[g].key);
    if (it == d->headers.end()) continue;
    it->second->setOnTap(collapsible ? std::function<void()>([this, g] { toggle(int(g)); }) : nullptr);
  }
  rebuild();
}

void CollapsibleGroups::toggle(int group) {
  if (!d->collapsible || group < 0 || group >= int(d->groups.size())) return;
  const QString key = d->groups[std::size_t(group)].key;
  const bool unfolding = !d->unfoldedKeys.contains(key);
  if (unfolding) d->unfoldedKeys.insert(key);
  else d->unfoldedKeys.erase(key);
  animate(key, unfolding);
  rebuild();
}

void CollapsibleGroups::animate(const QString& key, bool open) {
  auto& fold = d->folds[key];
  if (!fold.controller) {
    fold.controller = std::make_unique<AnimationController>(*d->tickers, kFold.duration, open ? 0 : 1);
    fold.curve = std::make_unique<CurvedAnimation>(*fold.controller, curves::kEaseOutCubic, &curves::kEaseInCubic);
    fold.ticks = fold.controller->addListener([this] {
      // Only the rows in view exist: they follow the fold and are measured again.
      for (QWidget* w : shownRows())
        if (auto* block = dynamic_cast<UnfoldBlock*>(w)) block->setValue();
      for (auto& [k, header] : d->headers) header->setExpansion(d->expansion(k));
      d->list->remeasure();
    });
    fold.status = fold.controller->addStatusListener([this, key](AnimationStatus s) {
      if (s != AnimationStatus::completed && s != AnimationStatus::dismissed) return;
      // The controller cannot go inside its own notification.
      QTimer::singleShot(0, this, [this, key] {
        if (auto it = d->folds.find(key); it != d->folds.end() && !it->second.controller->isAnimating()) {
          it->second.ticks = {};
          it->second.status = {};
          d->folds.erase(it);
          rebuild();
        }
      });
    });
  }
  // A change during a run turns the run around from where it is.
  if (open) fold.controller->forward();
  else fold.controller->reverse();
}

bool CollapsibleGroups::isUnfolded(int group) const {
  return d->shownOpen(d->groups.at(std::size_t(group)).key, d->collapsible);
}
bool CollapsibleGroups::isRunning(int group) const { return d->folds.contains(d->groups.at(std::size_t(group)).key); }
double CollapsibleGroups::expansionOf(int group) const { return d->expansion(d->groups.at(std::size_t(group)).key); }
const std::vector<std::pair<int, int>>& CollapsibleGroups::rowModel() const { return d->model; }
const std::vector<CollapsibleGroup>& CollapsibleGroups::groups() const { return d->groups; }

void CollapsibleGroups::setGroupTitle(int group, const QString& title) {
  CollapsibleGroup& shown = d->groups.at(std::size_t(group));
  shown.title = title;
  if (CollapsibleHeader* header = headerOf(group)) header->setTitle(title);
}

CollapsibleHeader* CollapsibleGroups::headerOf(int group) const {
  const auto it = d->headers.find(d->groups.at(std::size_t(group)).key);
  return it == d->headers.end() ? nullptr : it->second;
}

std::vector<QWidget*> CollapsibleGroups::shownRows() const {
  std::vector<QWidget*> shown;
  const auto live = d->list->liveItems();
  if (!live) return shown;
  for (std::size_t i = live->first; i <= live->second; ++i)
    if (auto* host = static_cast<GroupRowHost*>(d->list->rowOf(i)); host && host->content())
      shown.push_back(host->content());
  return shown;
}

BriselListView& CollapsibleGroups::list() const { return *d->list; }

void CollapsibleGroups::rebuild() {
  const auto model = collapsibleRows(
      d->groups, [this](const QString& key) { return d->shownOpen(key, d->collapsible); },
      [this](const QString& key) { return d->folds.contains(key); });
  if (model == d->model) return;
  d->model = model;
  d->list->setItemCount(model.size());
  // Rows in view are bound to their new places; the rest are built when they come into view.
  d->list->itemsChanged();
  d->list->layoutNow();
}

void CollapsibleGroups::resizeEvent(QResizeEvent*) { d->list->setGeometry(rect()); }

CollapsibleSection::CollapsibleSection(const QString& title, int count, std::function<QWidget*(int row)> itemBuilder,
                                       bool collapsible, QWidget* parent)
    : CollapsibleGroups([builder = std::move(itemBuilder)](int, int row) { return builder(row); }, kFold.sectionExtent,
                        parent) {
  setCollapsible(collapsible);
  setGroups({CollapsibleGroup{.key = QStringLiteral("section"), .title = title, .count = count}});
}

}  // namespace brisel
