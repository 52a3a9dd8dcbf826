#include "brisel_ui/lists/keyed_animated_list_view.h"

#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/motion/curves.h"
#include "brisel_ui/core/kit_helpers.h"
#include "brisel_ui/core/ticker_provider.h"

namespace brisel::detail {

namespace {

constexpr std::chrono::milliseconds kSlide{300};

int naturalHeightOf(const QWidget* w, int width) {
  return w->hasHeightForWidth() ? w->heightForWidth(width) : std::max(w->sizeHint().height(), w->minimumHeight());
}

// One slot of the keyed list: the row of one entry with the separator under it. While the
// entry enters or leaves, the slot is as tall as its animated share of the row and shows a
// picture of the row faded by the same share.
class KeyedRowHost final : public QWidget {
 public:
  explicit KeyedRowHost(QWidget* parent) : QWidget(parent) {}

  std::uint64_t id() const { return _id; }
  QWidget* row() const { return _row; }
  QWidget* separator() const { return _separator; }

  void setRow(QWidget* row, std::uint64_t id) {
    adoptChild(this, _row, row, std::nullopt);
    _id = id;
    _picture = {};
  }
  void setSeparator(QWidget* separator) { adoptChild(this, _separator, separator, std::nullopt); }
  void setPhase(RowPhase phase, double factor) {
    const bool picture = phase != RowPhase::settled;
    if (phase != _phase) _picture = {};
    _phase = phase;
    _factor = picture ? std::clamp(factor, 0.0, 1.0) : 1;
    if (_row) _row->setVisible(!picture);
    if (_separator) _separator->setVisible(!picture);
    update();
  }
  // Takes the picture of the row and its separator at `width`, for an entering or leaving slot.
  // Taken when first drawn, so that a row made just now shows the look its scopes give it.
  void capture(int width) {
    if (_phase == RowPhase::settled || !_row) return;
    const int h = naturalHeight(width);
    layoutChildren(width);
    const double ratio = devicePixelRatioF();
    _picture = QPixmap(QSize(int(std::ceil(width * ratio)), int(std::ceil(h * ratio))));
    _picture.setDevicePixelRatio(ratio);
    _picture.fill(Qt::transparent);
    QPainter p(&_picture);
    // As the widgets draw themselves live: their background only when they fill it.
    const auto draw = [&p](QWidget* w, QPoint at) {
      QWidget::RenderFlags flags = QWidget::DrawChildren;
      if (w->autoFillBackground()) flags |= QWidget::DrawWindowBackground;
      w->render(&p, at, QRegion(), flags);
    };
    draw(_row, QPoint(0, 0));
    if (_separator) draw(_separator, QPoint(0, naturalHeightOf(_row, width)));
  }
  int naturalHeight(int width) const {
    return (_row ? naturalHeightOf(_row, width) : 0) + (_separator ? naturalHeightOf(_separator, width) : 0);
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return int(std::lround(naturalHeight(width) * _factor)); }
  QSize sizeHint() const override { return {width(), heightForWidth(width())}; }
  double factor() const { return _factor; }

 protected:
  void resizeEvent(QResizeEvent*) override { layoutChildren(width()); }
  void paintEvent(QPaintEvent*) override {
    if (_phase == RowPhase::settled) return;
    if (_picture.isNull()) capture(width());
    if (_picture.isNull()) return;
    QPainter p(this);
    p.setClipRect(rect());
    p.setOpacity(_factor);
    p.drawPixmap(QPointF(0, 0), _picture);
  }

 private:
  void layoutChildren(int width) {
    if (!_row) return;
    const int h = naturalHeightOf(_row, width);
    _row->setGeometry(0, 0, width, h);
    if (_separator) _separator->setGeometry(0, h, width, naturalHeightOf(_separator, width));
  }

  QPointer<QWidget> _row;
  QPointer<QWidget> _separator;
  std::uint64_t _id = 0;
  RowPhase _phase = RowPhase::settled;
  double _factor = 1;
  QPixmap _picture;
};

KeyedRowHost* hostOf(const QWidget* row) {
  for (QWidget* p = row ? row->parentWidget() : nullptr; p; p = p->parentWidget())
    if (auto* host = dynamic_cast<KeyedRowHost*>(p)) return host;
  return nullptr;
}

}  // namespace

struct KeyedListView::Private {
  KeyedListView* q = nullptr;
  WidgetTickerProvider* tickers = nullptr;
  std::vector<Entry> entries;
  std::unordered_map<std::uint64_t, std::size_t> indexById;
  std::function<QWidget*()> makeSeparator;
  double entering = 1;
  double leaving = 1;

  double factorOf(RowPhase phase) const {
    if (phase == RowPhase::entering) return entering;
    if (phase == RowPhase::leaving) return leaving;
    return 1;
  }

  void bind(KeyedRowHost* host, std::size_t index) {
    const Entry& entry = entries[index];
    if (host->id() != entry.id || !host->row()) host->setRow(q->buildRow(index), entry.id);
    const bool separated = makeSeparator && index + 1 < entries.size();
    if (separated != (host->separator() != nullptr)) host->setSeparator(separated ? makeSeparator() : nullptr);
    host->setPhase(entry.phase, factorOf(entry.phase));
  }

  std::vector<KeyedRowHost*> liveHosts() const {
    std::vector<KeyedRowHost*> hosts;
    const auto live = q->liveItems();
    if (!live) return hosts;
    for (std::size_t i = live->first; i <= live->second; ++i)
      if (auto* host = static_cast<KeyedRowHost*>(q->rowOf(i))) hosts.push_back(host);
    return hosts;
  }
};

KeyedListView::KeyedListView(QWidget* parent) : BriselListView(parent), d(std::make_unique<Private>()) {
  d->q = this;
  d->tickers = new WidgetTickerProvider(this);
  setRowFactory([](QWidget* parent) { return new KeyedRowHost(parent); });
  setRowBinder([this](QWidget* row, std::size_t index) { d->bind(static_cast<KeyedRowHost*>(row), index); });
  setItemKeys([this](std::size_t index) { return ItemKey(qulonglong(d->entries[index].id)); },
              [this](const ItemKey& key) -> std::optional<std::size_t> {
                const auto it = d->indexById.find(key.toULongLong());
                return it == d->indexById.end() ? std::nullopt : std::optional(it->second);
              });
}

KeyedListView::~KeyedListView() = default;

TickerProvider& KeyedListView::tickers() const { return *d->tickers; }

void KeyedListView::setSeparator(std::function<QWidget*()> makeSeparator) {
  d->makeSeparator = std::move(makeSeparator);
  itemsChanged();
}

void KeyedListView::showEntries(std::vector<Entry> entries, double entering, double leaving) {
  animateRowMoves(
      [&] {
        d->entries = std::move(entries);
        d->indexById.clear();
        d->indexById.reserve(d->entries.size());
        for (std::size_t i = 0; i < d->entries.size(); ++i) d->indexById[d->entries[i].id] = i;
        d->entering = entering;
        d->leaving = leaving;
        setItemCount(d->entries.size());
        itemsChanged();
      },
      kSlide);
}

void KeyedListView::setProgress(double entering, double leaving) {
  d->entering = entering;
  d->leaving = leaving;
  for (KeyedRowHost* host : d->liveHosts()) {
    const auto it = d->indexById.find(host->id());
    if (it == d->indexById.end()) continue;
    const RowPhase phase = d->entries[it->second].phase;
    host->setPhase(phase, d->factorOf(phase));
  }
  remeasure();
}

QWidget* KeyedListView::rowOfId(std::uint64_t id) const {
  for (KeyedRowHost* host : d->liveHosts())
    if (host->id() == id) return host->row();
  return nullptr;
}

double KeyedListView::slideOffsetOf(const QWidget* row) const {
  const KeyedRowHost* host = hostOf(row);
  return host ? BriselListView::slideOffsetOf(host) : 0;
}

double KeyedListView::shownHeightOf(const QWidget* row) const {
  const KeyedRowHost* host = hostOf(row);
  return host && host->isVisible() ? host->height() : 0;
}

QWidget* KeyedListView::separatorOf(const QWidget* row) const {
  const KeyedRowHost* host = hostOf(row);
  return host ? host->separator() : nullptr;
}

}  // namespace brisel::detail
