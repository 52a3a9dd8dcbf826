#include "brisel_ui/overlays/banner.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <set>

#include "brisel_ui/colour/hct.h"
#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/motion/curves.h"
#include "brisel_ui/shapes/rounded_superellipse.h"
#include "brisel_ui/theme/measure.h"
#include "brisel_ui/core/kit_helpers.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/glass/liquid_glass_scope.h"
#include "brisel_ui/routes/navigator_key.h"
#include "brisel_ui/theme/theme.h"
#include "brisel_ui/core/ticker_provider.h"
#include "platform/base/log.h"

namespace brisel {

namespace {

using namespace std::chrono_literals;

struct BannerStyle {
  double cornerRadius = 24;
  double minHeight = 52;
  double paddingHorizontal = 18;
  double paddingVertical = 12;
  int maxLines = 6;
  AppTextStyle text = AppTextStyle::subheadline;
  // Below each banner of a stack.
  double stackGap = 8;
  std::chrono::milliseconds leave = 170ms;
  // Plain surface: elevation 3 in the scheme's shadow colour at 0.6, drawn as one soft shadow.
  double plainShadowAlpha = 0.6 * 0.35;
  double plainShadowBlur = 8;
  double plainShadowOffset = 3;
  // Glass: a faint, wider shadow.
  double glassShadowAlpha = 0.04;
  double glassShadowBlur = 10;
  double glassShadowOffset = 2;
  double glassTintAlpha = 0.8;
  double glassInfoDarkToneShift = 18;
  double glassInfoDarkAlpha = 0.42;
  Color glassInfoLight = Color(0x86F9F9F9);
  // Room around the banner for its shadow; the banner's own area is inside.
  int margin = 20;
  // Velocity over the last moves of a drag.
  std::chrono::milliseconds velocityWindow = 100ms;
};

const BannerStyle kBannerStyle;

// An unbounded value moved by the banner spring or along a curve over a time: the banner's
// entry progress and its drag offset.
class DrivenValue {
 public:
  DrivenValue(TickerProvider& tickers, std::function<void()> changed)
      : _ticker(tickers.createTicker([this](TickerDuration elapsed) { tick(elapsed); })), _changed(std::move(changed)) {}
  // Going away ends a run without its end action.
  ~DrivenValue() { _ticker.reset(); }

  double value() const { return _value; }
  void set(double value) {
    stop();
    _value = value;
    _changed();
  }

  // Ends exactly at `to` when the run completes without being interrupted.
  void spring(double from, double to, double velocity) {
    stop();
    _value = from;
    _spring.emplace(kBannerSpring, from, to, velocity);
    _ticker->start();
  }

  // `onEnd` runs when the run ends, and when it is stopped: a stopped run counts as ended.
  void animateTo(double target, std::chrono::microseconds duration, const Curve& curve, std::function<void()> onEnd) {
    stop();
    _timed = Timed{_value, target, std::max(double(duration.count()) / 1e6, 1e-6), &curve};
    _onEnd = std::move(onEnd);
    _ticker->start();
  }

  void stop() {
    _ticker->stop();
    _spring.reset();
    _timed.reset();
    if (auto onEnd = std::exchange(_onEnd, nullptr)) onEnd();
  }

 private:
  struct Timed {
    double from, to, seconds;
    const Curve* curve;
  };

  void tick(TickerDuration elapsed) {
    const double t = double(elapsed.count()) / 1e6;
    bool done = false;
    if (_spring) {
      done = _spring->isDone(t);
      _value = done ? _spring->end() : _spring->x(t);
    } else if (_timed) {
      const double progress = std::min(t / _timed->seconds, 1.0);
      _value = _timed->from + (_timed->to - _timed->from) * _timed->curve->transform(progress);
      done = progress >= 1;
    }
    if (done) {
      _ticker->stop();
      _spring.reset();
      _timed.reset();
    }
    auto onEnd = done ? std::exchange(_onEnd, nullptr) : nullptr;
    _changed();
    if (onEnd) onEnd();
  }

  std::unique_ptr<Ticker> _ticker;
  std::function<void()> _changed;
  double _value = 0;
  std::optional<SpringSimulation> _spring;
  std::optional<Timed> _timed;
  std::function<void()> _onEnd;
};

// The fill and text colours of a level: containers of the level's role, the plain surface of
// the banner's level for information.
struct LevelColors {
  Color fill;
  Color text;
};

LevelColors levelColors(const ColorScheme& scheme, BannerLevel level) {
  switch (level) {
    case BannerLevel::success:
      return {scheme.successContainer(), scheme.onSuccessContainer()};
    case BannerLevel::warning:
      return {scheme.warningContainer(), scheme.onWarningContainer()};
    case BannerLevel::error:
      return {scheme.errorContainer, scheme.onErrorContainer};
    case BannerLevel::info:
      break;
  }
  return {scheme.surfaceForLevel(scheme.isDark() ? SurfaceLevel::block : SurfaceLevel::card), scheme.onSurface};
}

// The glass tint of a level; the glass itself is drawn by the glass panes once they exist, so
// until then the tint is the banner's fill.
Color glassTint(const ColorScheme& scheme, BannerLevel level) {
  if (level != BannerLevel::info) return levelColors(scheme, level).fill.withOpacity(kBannerStyle.glassTintAlpha);
  if (!scheme.isDark()) return kBannerStyle.glassInfoLight;
  const Hct base = Hct::fromInt(scheme.surfaceContainer.argb());
  const double tone = std::clamp(base.tone() + kBannerStyle.glassInfoDarkToneShift, 0.0, 100.0);
  return Color(Hct::from(base.hue(), base.chroma(), tone).argb()).withOpacity(kBannerStyle.glassInfoDarkAlpha);
}

// One banner: its surface and text, its entry and exit, the user's drag, hover and tap. The
// host places it from its entry progress and drag offset.
class Banner final : public QWidget {
 public:
  Banner(QWidget* host, BannerQueue& queue, const BannerEntry& entry, bool stacked, std::function<void()> moved)
      : QWidget(host), _queue(&queue), _entry(entry), _stacked(stacked), _moved(std::move(moved)) {
    setMouseTracking(true);
    setAttribute(Qt::WA_TransparentForMouseEvents, !_entry.visible);
    QWidget::setVisible(true);
    _tickers = new WidgetTickerProvider(this);
    _drop = std::make_unique<DrivenValue>(*_tickers, [this] { _moved(); });
    _drag = std::make_unique<DrivenValue>(*_tickers, [this] { _moved(); });
    _fade = std::make_unique<AnimationController>(*_tickers, kBannerStyle.leave, 1.0);
    _fadeListener = _fade->addListener([this] { update(); });
    _watcher = new ScopeWatcher(this, [this] { refresh(); });
    _watcher->refreshNow();
    if (_entry.visible) {
      _drop->spring(0, 1, 0);
    } else {
      // Already leaving when it arrived: gone after its first frame.
      FrameClock::instance().addPostFrameCallback([self = QPointer<Banner>(this)] {
        if (self && !self->_entry.visible) self->_queue->removed(self->id());
      });
    }
  }

  ~Banner() override {
    // Released in this order, before the tickers go.
    _drop.reset();
    _drag.reset();
    _fadeListener.cancel();
    _fade.reset();
  }

  int id() const { return _entry.id(); }
  double drop() const { return _drop->value(); }
  double drag() const { return _drag->value(); }

  void setEntry(const BannerEntry& entry, bool stacked) {
    const bool leaving = _entry.visible && !entry.visible;
    const bool textChanged = entry.message.text != _entry.message.text || entry.message.level != _entry.message.level;
    _entry = entry;
    _stacked = stacked;
    setAttribute(Qt::WA_TransparentForMouseEvents, !_entry.visible);
    if (textChanged) refresh();
    if (leaving) leave();
  }

  // The banner's own height at `width`: its text, at most six lines, and the padding.
  double heightFor(double width) {
    layoutText(width);
    return _height;
  }

  // The banner's own area; the widget is larger by the room for the shadow. `top` is the
  // banners' distance from the window top.
  void placeAt(const QRectF& area, double top) {
    _top = top;
    _area = QRectF(kBannerStyle.margin, kBannerStyle.margin, area.width(), area.height());
    setGeometry(area.toAlignedRect().adjusted(-kBannerStyle.margin, -kBannerStyle.margin, kBannerStyle.margin, kBannerStyle.margin));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (_area.isEmpty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (_stacked) painter.setOpacity(std::clamp(_fade->value(), 0.0, 1.0));
    if (_shadow.isNull() || _shadowFor != _area.size()) {
      _shadowFor = _area.size();
      _shadow = softShape(roundedSuperellipsePath(QRectF(QPointF(), _area.size()), kBannerStyle.cornerRadius), _shadowBlur,
                          _shadowColor.toQColor(), &_shadowOrigin);
    }
    painter.drawImage(_area.topLeft() + _shadowOrigin + QPointF(0, _shadowOffset), _shadow);
    painter.fillPath(roundedSuperellipsePath(_area, kBannerStyle.cornerRadius), _fill.toQColor());

    painter.setFont(_font);
    painter.setPen(_textColor.toQColor());
    const double textHeight = double(_lines.size()) * _lineHeight;
    double y = _area.top() + (_area.height() - textHeight) / 2;
    const double x = _area.left() + kBannerStyle.paddingHorizontal;
    const QFontMetricsF metrics(_font);
    const double baseline = (_lineHeight - metrics.height()) / 2 + metrics.ascent();
    for (const QString& line : _lines) {
      painter.drawText(QPointF(x, y + baseline), line);
      y += _lineHeight;
    }
  }

  void mouseMoveEvent(QMouseEvent* event) override {
    setHovered(_area.contains(event->position()));
    if (!_pressed) return;
    const double y = event->globalPosition().y();
    addSample(event->timestamp(), y);
    if (!_dragging && std::abs(y - _pressY) >= QApplication::startDragDistance()) dragStart(y);
    if (_dragging) {
      _raw += y - _lastY;
      _lastY = y;
      _drag->set(bannerDragOffset(_raw));
    }
  }

  void mousePressEvent(QMouseEvent* event) override {
    if (!_entry.visible || event->button() != Qt::LeftButton || !_area.contains(event->position())) {
      event->ignore();
      return;
    }
    _pressed = true;
    _pressY = event->globalPosition().y();
    _samples.clear();
    addSample(event->timestamp(), _pressY);
  }

  void mouseReleaseEvent(QMouseEvent* event) override {
    if (!_pressed || event->button() != Qt::LeftButton) return;
    _pressed = false;
    if (_dragging) {
      addSample(event->timestamp(), event->globalPosition().y());
      dragEnd(velocity());
    } else if (_entry.visible && _entry.message.onTap && _area.contains(event->position())) {
      _holding = false;
      _queue->tapped(id());
    }
  }

  void enterEvent(QEnterEvent* event) override { setHovered(_area.contains(event->position())); }
  void leaveEvent(QEvent*) override { setHovered(false); }

 private:
  void refresh() {
    const ThemeDataPtr theme = Theme::dataOf(*_watcher);
    const ColorScheme& scheme = theme->colorScheme();
    const std::shared_ptr<Measure>* measure = MeasureScope::maybeOf(*_watcher);
    const double scale = measure && *measure ? (*measure)->textScaleFactor() : 1.0;
    const bool glass = glassEnabledOf(*_watcher);
    const BannerLevel level = _entry.message.level;
    const LevelColors colors = levelColors(scheme, level);
    _fill = glass ? glassTint(scheme, level) : colors.fill;
    _textColor = colors.text;
    _shadowColor = scheme.shadow.withOpacity(glass ? kBannerStyle.glassShadowAlpha : kBannerStyle.plainShadowAlpha);
    _shadowBlur = glass ? kBannerStyle.glassShadowBlur : kBannerStyle.plainShadowBlur;
    _shadowOffset = glass ? kBannerStyle.glassShadowOffset : kBannerStyle.plainShadowOffset;
    _shadow = QImage();
    TextStyle style = resolveAppTextStyle(kBannerStyle.text, *theme, true);
    style.fontSize *= scale;
    _font = style.toFont();
    _lineHeight = style.lineHeight().value_or(QFontMetricsF(_font).height());
    _laidOutFor = -1;
    _moved();
    update();
  }

  void layoutText(double width) {
    if (width == _laidOutFor) return;
    _laidOutFor = width;
    _lines.clear();
    const double textWidth = std::max(width - 2 * kBannerStyle.paddingHorizontal, 1.0);
    const QString& text = _entry.message.text;
    QTextLayout layout(text, _font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(textWidth);
      if (int(_lines.size()) == kBannerStyle.maxLines - 1) {
        // The last line that fits takes the rest of the text, cut with an ellipsis.
        const QString rest = text.mid(line.textStart()).simplified();
        _lines.push_back(QFontMetricsF(_font).elidedText(rest, Qt::ElideRight, textWidth));
        break;
      }
      _lines.push_back(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    _height = std::max(kBannerStyle.minHeight, double(_lines.size()) * _lineHeight + 2 * kBannerStyle.paddingVertical);
  }

  void leave() {
    // A drag in progress ends here; the banner keeps the offset it had.
    _dragging = false;
    _pressed = false;
    _drag->stop();
    if (_stacked) _fade->animateTo(0, kBannerStyle.leave, curves::kEaseIn);
    // A stopped exit counts as finished; a banner that went meanwhile reports nothing.
    _drop->animateTo(0, kBannerStyle.leave, curves::kEaseIn, [this] { _queue->removed(id()); });
  }

  void setHovered(bool hovered) {
    _hovered = hovered;
    updateHold();
  }

  // The pointer resting on the banner and a drag both hold it.
  void updateHold() {
    const bool holding = _entry.visible && (_hovered || _dragging);
    if (holding == _holding) return;
    _holding = holding;
    _queue->hold(id(), holding);
  }

  void dragStart(double y) {
    if (!_entry.visible) return;
    _dragging = true;
    _raw = _drag->value();
    _lastY = y;
    _drag->stop();
    updateHold();
  }

  void dragEnd(double velocity) {
    _dragging = false;
    if (bannerRelease(velocity, _drag->value(), _top, _height) == BannerRelease::dismiss) {
      _holding = false;
      _queue->dismissedByUser(id());
      return;
    }
    updateHold();
    _drag->spring(_drag->value(), 0, velocity);
  }

  void addSample(quint64 timestamp, double y) {
    _samples.push_back({timestamp, y});
    while (_samples.size() > 2 && timestamp - _samples.front().first > quint64(kBannerStyle.velocityWindow.count()))
      _samples.pop_front();
  }

  double velocity() const {
    if (_samples.size() < 2) return 0;
    const auto& [t0, y0] = _samples.front();
    const auto& [t1, y1] = _samples.back();
    return t1 > t0 ? (y1 - y0) / (double(t1 - t0) / 1000) : 0;
  }

  BannerQueue* _queue;
  BannerEntry _entry;
  bool _stacked;
  std::function<void()> _moved;
  WidgetTickerProvider* _tickers = nullptr;
  std::unique_ptr<DrivenValue> _drop;
  std::unique_ptr<DrivenValue> _drag;
  std::unique_ptr<AnimationController> _fade;
  korvel::Subscription _fadeListener;
  ScopeWatcher* _watcher = nullptr;

  QRectF _area;
  double _top = 8;
  Color _fill;
  Color _textColor;
  Color _shadowColor;
  double _shadowBlur = 0;
  double _shadowOffset = 0;
  QImage _shadow;
  QSizeF _shadowFor;
  QPointF _shadowOrigin;
  QFont _font;
  double _lineHeight = 20;
  double _laidOutFor = -1;
  double _height = kBannerStyle.minHeight;
  std::vector<QString> _lines;

  bool _hovered = false;
  bool _pressed = false;
  bool _dragging = false;
  bool _holding = false;
  double _pressY = 0;
  double _lastY = 0;
  double _raw = 0;
  std::deque<std::pair<quint64, double>> _samples;
};

}  // namespace

struct BannerHost::Private {
  explicit Private(korvel::async::Clock& clock) : queue(clock) {}

  BannerQueue queue;
  double topOffset = 0;
  QPointer<QWidget> child;
  std::map<int, QPointer<Banner>> banners;
  korvel::Subscription entries;
};

BannerHost::BannerHost(QWidget* parent, korvel::async::Clock& clock)
    : QWidget(parent), _d(std::make_unique<Private>(clock)) {
  _d->entries = _d->queue.addListener([this] { sync(); });
}

BannerHost::~BannerHost() {
  _d->entries.cancel();
  // The banners go before the queue they report to.
  for (auto& [id, banner] : _d->banners) delete banner.data();
  _d->banners.clear();
}

bool BannerHost::stacked() const { return _d->queue.stacked(); }

void BannerHost::setStacked(bool stacked) {
  if (stacked == _d->queue.stacked()) return;
  _d->queue.setStacked(stacked);
  sync();
}

double BannerHost::topOffset() const { return _d->topOffset; }

void BannerHost::setTopOffset(double offset) {
  _d->topOffset = offset;
  layoutBanners();
}

void BannerHost::setChild(QWidget* child) {
  if (_d->child == child) return;
  if (_d->child) _d->child->deleteLater();
  _d->child = child;
  if (child) {
    child->setParent(this);
    child->setGeometry(rect());
    child->lower();
    child->show();
  }
}

QWidget* BannerHost::child() const { return _d->child; }

void BannerHost::showBanner(const QString& text, BannerLevel level, std::function<void()> onTap,
                            std::function<QString()> remake) {
  _d->queue.show(text, level, std::move(onTap), std::move(remake));
}

BannerQueue& BannerHost::queue() { return _d->queue; }

BannerHost* BannerHost::hostOf(const QWidget* context) {
  for (const QWidget* w = context; w; w = w->parentWidget())
    if (auto* host = dynamic_cast<const BannerHost*>(w)) return const_cast<BannerHost*>(host);
  return nullptr;
}

std::vector<QWidget*> BannerHost::bannerWidgets() const {
  std::vector<QWidget*> out;
  for (const BannerEntry& e : *_d->queue.entries()) {
    const auto it = _d->banners.find(e.id());
    if (it != _d->banners.end() && it->second) out.push_back(it->second);
  }
  return out;
}

void BannerHost::resizeEvent(QResizeEvent*) {
  if (_d->child) _d->child->setGeometry(rect());
  layoutBanners();
}

void BannerHost::sync() {
  const BannerEntries entries = _d->queue.entries();
  std::set<int> ids;
  for (const BannerEntry& e : *entries) {
    ids.insert(e.id());
    QPointer<Banner>& banner = _d->banners[e.id()];
    if (banner) banner->setEntry(e, stacked());
    else banner = new Banner(this, _d->queue, e, stacked(), [this] { layoutBanners(); });
  }
  for (auto it = _d->banners.begin(); it != _d->banners.end();) {
    if (ids.contains(it->first)) {
      ++it;
      continue;
    }
    // It may be reporting its removal just now.
    if (it->second) {
      it->second->hide();
      it->second->deleteLater();
    }
    it = _d->banners.erase(it);
  }
  // Later banners of the list are drawn over earlier ones, as a column paints.
  for (QWidget* banner : bannerWidgets()) banner->raise();
  layoutBanners();
}

void BannerHost::layoutBanners() {
  const double area = width();
  const double bannerWidth = bannerWidthFor(area);
  const double top = bannerTopFor(0, _d->topOffset);
  const double x = (area - bannerWidth) / 2;
  double y = top;
  for (const BannerEntry& e : *_d->queue.entries()) {
    const auto it = _d->banners.find(e.id());
    if (it == _d->banners.end() || !it->second) continue;
    Banner* banner = it->second;
    const double h = banner->heightFor(bannerWidth);
    const double d = banner->drop();
    const double g = banner->drag();
    double bannerTop;
    if (stacked()) {
      const double slot = (h + kBannerStyle.stackGap) * std::max(d, 0.0);
      // Entering, it hangs from the bottom of its growing slot; leaving, from the top of the
      // shrinking one.
      bannerTop = (e.visible ? y + slot - (h + kBannerStyle.stackGap) : y) + g;
      y += slot;
    } else {
      bannerTop = top * d + g - (1 - d) * h;
    }
    banner->placeAt(QRectF(x, bannerTop, bannerWidth, h), top);
  }
}

void showBanner(const QString& text, BannerLevel level, std::function<void()> onTap) {
  if (text.isEmpty()) return;
  korvel::platformLog(korvel::LogSeverity::info, "banner: " + text.toStdString());
  QWidget* root = rootNavigatorKey().currentWidget();
  BannerHost* host = root ? BannerHost::hostOf(root) : nullptr;
  if (host) host->showBanner(text, level, std::move(onTap));
}

}  // namespace brisel
