#include "brisel_ui/status/null_status.h"

#include "brisel_ui/routes/navigator.h"

#include <QPainter>
#include <QRandomGenerator>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/motion/curves.h"
#include "brisel_ui/motion/motion.h"
#include "brisel_ui/icons/glyph.h"
#include "brisel_ui/icons/glyphs.h"
#include "brisel_ui/paint/illustration_paint.h"
#include "brisel_ui/theme/text_style.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/core/localizations.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/core/snapshot.h"
#include "brisel_ui/theme/theme.h"
#include "brisel_ui/core/ticker_provider.h"
#include "brisel_ui/core/view_scope.h"
#include "platform/async/microtask.h"

namespace brisel {

namespace {

using std::chrono::milliseconds;

constexpr auto kIllustrationRun = milliseconds(900);
constexpr auto kItemRun = milliseconds(300);
constexpr auto kLoadingDelay = milliseconds(400);
constexpr auto kSwitchIn = milliseconds(300);
constexpr auto kSwitchOut = milliseconds(150);
constexpr double kSlideDistance = 12;
constexpr double kMaxColumnWidth = 320;
constexpr double kPaddingX = 32;
constexpr double kPaddingY = 24;
constexpr double kTallView = 560;

const Interval kEnterFade(0, 0.25, curves::kLinear);

// The glyph of each illustration: the kit's own where it has one.
const Glyph& glyphOf(const Illustration& which) {
  using K = NullStatusIllustration;
  static const GlyphPtr person = makeGlyph({GlyphShape(GlyphRole::body, false, GlyphCircle{12, 8, 3.6}),
                                            GlyphShape(GlyphRole::body, false, GlyphPath{"M5 20.5c0-4 3.1-6.5 7-6.5s7 2.5 7 6.5Z"})});
  static const GlyphPtr link = makeGlyph({GlyphShape(GlyphRole::body, false, GlyphCircle{6.5, 12, 3}),
                                          GlyphShape(GlyphRole::body, false, GlyphCircle{17.5, 12, 3}),
                                          GlyphShape(GlyphRole::line, false, GlyphLink{{6.5, 12}, {17.5, 12}, 3})});
  static const GlyphPtr exchange =
      makeGlyph({GlyphShape(GlyphRole::line, false, GlyphPolyline{{{8, 20, 0}, {8, 4, 0}}, false}),
                 GlyphShape(GlyphRole::line, false, GlyphPolyline{{{4.5, 7.5, 0}, {8, 4, 0.4}, {11.5, 7.5, 0}}, false}),
                 GlyphShape(GlyphRole::line, false, GlyphPolyline{{{16, 4, 0}, {16, 20, 0}}, false}),
                 GlyphShape(GlyphRole::line, false, GlyphPolyline{{{12.5, 16.5, 0}, {16, 20, 0.4}, {19.5, 16.5, 0}}, false})});
  if (std::holds_alternative<SearchIllustration>(which)) return *glyphs::search();
  switch (std::get<NullStatusIllustration>(which)) {
    case K::connections: return *link;
    case K::data: return *glyphs::kindGlyph(8);
    case K::dns: return *glyphs::kindGlyph(2);
    case K::error: return *glyphs::alert();
    case K::fonts: return *glyphs::kindGlyph(15);
    case K::icons: return *glyphs::kindGlyph(14);
    case K::logs: return *glyphs::kindGlyph(3);
    case K::ntp: return *glyphs::kindGlyph(7);
    case K::profile: return *person;
    case K::proxies: return *glyphs::kindGlyph(6);
    case K::requests: return *exchange;
    case K::rules: return *glyphs::kindGlyph(13);
    case K::scripts: return *glyphs::kindGlyph(4);
    case K::sniffer: return *glyphs::kindGlyph(10);
    case K::tun: return *glyphs::kindGlyph(11);
    case K::wifi: return *glyphs::kindGlyph(12);
  }
  return *glyphs::kindGlyph(glyphs::kKindGlyphCount);
}

// Centred text in one of the kit's styles, wrapped to the width it is given.
class StatusText final : public QWidget {
 public:
  StatusText(QString text, AppTextStyle style, bool variant, QWidget* parent)
      : QWidget(parent), _text(std::move(text)), _style(style), _variant(variant),
        _watcher(new ScopeWatcher(this, [this] {
          const ThemeData& theme = Theme::of(*_watcher);
          _font = resolveAppTextStyle(_style, theme).toFont();
          _color = _variant ? theme.colorScheme().onSurfaceVariant : theme.colorScheme().onSurface;
          updateGeometry();
          QWidget::update();
        })) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(_text);
    _watcher->refreshNow();
  }

  const QString& text() const { return _text; }
  void setText(QString text) {
    _text = std::move(text);
    setAccessibleName(_text);
    updateGeometry();
    QWidget::update();
  }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return int(std::ceil(layoutAt(width, nullptr))); }
  QSize sizeHint() const override { return {int(kMaxColumnWidth), heightForWidth(int(kMaxColumnWidth))}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(_color.toQColor());
    layoutAt(width(), &painter);
  }

 private:
  double layoutAt(double width, QPainter* painter) const {
    QTextLayout layout(_text, _font);
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      line.setPosition(QPointF(0, y));
      y += line.height();
    }
    layout.endLayout();
    if (painter) layout.draw(painter, QPointF(0, 0));
    return y;
  }

  QString _text;
  AppTextStyle _style;
  bool _variant;
  QFont _font;
  Color _color;
  ScopeWatcher* _watcher;
};

}  // namespace

namespace {

// The one generator every illustration draws from.
QRandomGenerator& illustrationRandom() {
  static QRandomGenerator random = QRandomGenerator::securelySeeded();
  return random;
}

}  // namespace

bool isErrorIllustration(const Illustration& illustration) {
  return illustration == Illustration(NullStatusIllustration::error);
}

bool enteringMotionSuppressed(ScopeWatcher& watcher) {
  return FrameClock::instance().reducedMotion() || RouteMotionScope::movingOf(watcher);
}

// ---- illustration ----

EmptyIllustration::EmptyIllustration(Illustration illustration, double size, QWidget* parent)
    : EmptyIllustration(illustration, size,
                        Look{illustrationRandom().bounded(3),
                             illustrationRandom().bounded(int(illustration::blobShapes().size())),
                             illustrationRandom().bounded(int(illustration::accentSets().size()))},
                        parent) {}

void EmptyIllustration::seedRandom(quint32 seed) { illustrationRandom().seed(seed); }

EmptyIllustration::EmptyIllustration(Illustration illustration, double size, Look look, QWidget* parent)
    : QWidget(parent),
      _illustration(illustration),
      _size(size),
      _entrance(std::clamp(look.entrance, 0, 2)),
      _shape(std::clamp(look.shape, 0, int(illustration::blobShapes().size()) - 1)),
      _accentSet(std::clamp(look.accentSet, 0, int(illustration::accentSets().size()) - 1)),
      _watcher(new ScopeWatcher(this, [this] {
        const ColorScheme& scheme = Theme::colorSchemeOf(*_watcher);
        _color = isErrorIllustration(_illustration) ? scheme.error : scheme.primary;
        update();
      })) {
  auto* tickers = new WidgetTickerProvider(this, WidgetTickerProvider::Kind::single);
  _controller = std::make_unique<AnimationController>(*tickers, kIllustrationRun, 1.0);
  _repaint = _controller->addListener([this] { update(); });
  setAttribute(Qt::WA_TransparentForMouseEvents);
  _watcher->refreshNow();
}

EmptyIllustration::~EmptyIllustration() {
  _repaint = {};
  _controller.reset();
}

double EmptyIllustration::progress() const { return _controller->value(); }

QSize EmptyIllustration::sizeHint() const { return {int(std::lround(_size)), int(std::lround(_size))}; }

void EmptyIllustration::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (_started) return;
  _started = true;
  // Until then it rests complete; a suppressed entrance leaves it so.
  if (enteringMotionSuppressed(*_watcher)) return;
  _controller->setValue(0);
  _controller->forward();
}

void EmptyIllustration::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const double side = std::min(width(), height());
  painter.translate((width() - side) / 2, (height() - side) / 2);
  illustration::paintIllustration(painter, side, _shape, glyphOf(_illustration), _color,
                                  illustration::accentSets()[std::size_t(_accentSet)],
                                  illustration::Entrance(_entrance), _controller->value());
}

// ---- entering items ----

// Fades in over the first quarter of its last 300 ms and slides up 12 into place; the
// child as it is when entrances are suppressed or before it was first shown.
class NullStatus::EnterItem final : public QWidget {
 public:
  EnterItem(milliseconds delay, QWidget* child, QWidget* parent)
      : QWidget(parent), _delay(delay), _child(child), _watcher(new ScopeWatcher(this, [] {})) {
    _child->setParent(this);
    auto* tickers = new WidgetTickerProvider(this, WidgetTickerProvider::Kind::single);
    _controller = std::make_unique<AnimationController>(*tickers, delay + kItemRun);
    _tick = _controller->addListener([this] { sync(); });
    _status = _controller->addStatusListener([this](AnimationStatus) { sync(); });
    _watcher->refreshNow();
  }
  ~EnterItem() override {
    _status = {};
    _tick = {};
    _controller.reset();
  }

  milliseconds delay() const { return _delay; }
  QWidget* child() const { return _child; }
  bool hasHeightForWidth() const override { return _child->hasHeightForWidth(); }
  int heightForWidth(int w) const override { return _child->heightForWidth(w); }
  QSize sizeHint() const override { return _child->sizeHint(); }
  // 0 … 1 over the item's own 300 ms.
  double value() const {
    const double x = double(_delay.count()) / double((_delay + kItemRun).count());
    return x == 0 ? _controller->value() : Interval(x, 1, curves::kLinear).transform(_controller->value());
  }
  bool entering() const { return _suppressed == false && _controller->status() != AnimationStatus::completed; }

 protected:
  void showEvent(QShowEvent* event) override {
    QWidget::showEvent(event);
    if (_suppressed) return;
    _suppressed = enteringMotionSuppressed(*_watcher);
    if (!*_suppressed) _controller->forward();
    sync();
  }
  // The item is kSlideDistance taller than its child, so that the slide is not cut off.
  void resizeEvent(QResizeEvent*) override {
    _child->setGeometry(0, 0, width(), std::max(0, height() - int(kSlideDistance)));
    // The picture of the old size is painted until the new one is taken, outside the resize.
    if (entering()) _retake.request();
  }
  void paintEvent(QPaintEvent*) override {
    if (!entering() || _picture.isNull()) return;
    const double v = value();
    QPainter painter(this);
    painter.setOpacity(kEnterFade.transform(v));
    painter.drawPixmap(QPointF(0, kSlideDistance * (1 - curves::kEmphasizedDecelerate.transform(v))), _picture);
  }

 private:
  void sync() {
    const bool live = !entering();
    if (live) _picture = {};
    // Taken on the next turn, outside the show or build that started the entry; it starts
    // transparent, so nothing is missed meanwhile.
    else if (_picture.isNull()) _retake.request();
    _child->setVisible(live);
    update();
  }
  void retakePicture() {
    if (!entering()) return;
    _picture = snapshotOf(*_child);
    update();
  }

  milliseconds _delay;
  QWidget* _child;
  std::optional<bool> _suppressed;
  std::unique_ptr<AnimationController> _controller;
  korvel::Subscription _tick;
  korvel::Subscription _status;
  QPixmap _picture;
  ScopeWatcher* _watcher;
  DeferredSnapshot _retake{this, [this] { retakePicture(); }};
};

// ---- empty state ----

NullStatus::NullStatus(Options options, QWidget* parent)
    : QWidget(parent), _options(std::move(options)), _watcher(new ScopeWatcher(this, [this] { layoutItems(); })) {
  const double height = ViewScope::heightOf(*_watcher);
  const bool tall = !(height < kTallView);
  _art = new EmptyIllustration(_options.illustration, tall ? 160 : 120);
  _items.push_back(new EnterItem(milliseconds(0), _art, this));
  _gaps.push_back(0);
  if (_options.title) {
    _texts.push_back(new StatusText(*_options.title, AppTextStyle::headline, false, nullptr));
    _items.push_back(new EnterItem(milliseconds(60), _texts.back(), this));
    _gaps.push_back(tall ? 16 : 12);
  }
  if (_options.message) {
    _texts.push_back(new StatusText(*_options.message, AppTextStyle::subheadline, true, nullptr));
    _items.push_back(new EnterItem(milliseconds(240), _texts.back(), this));
    _gaps.push_back(8);
  }
  if (_options.action) {
    _items.push_back(new EnterItem(milliseconds(_options.message ? 360 : 240), _options.action, this));
    _gaps.push_back(24);
  }
  _watcher->refreshNow();
}

NullStatus::~NullStatus() = default;

void NullStatus::relabel(const std::function<bool(QString&)>& relabel) {
  for (QWidget* shown : _texts) {
    auto* text = static_cast<StatusText*>(shown);
    QString label = text->text();
    if (relabel(label)) text->setText(std::move(label));
  }
  layoutItems();
}

std::vector<QWidget*> NullStatus::items() const { return {_items.begin(), _items.end()}; }

std::vector<int> NullStatus::itemDelays() const {
  std::vector<int> delays;
  for (const EnterItem* item : _items) delays.push_back(int(item->delay().count()));
  return delays;
}

double NullStatus::illustrationSize() const { return _art->sizeHint().width(); }

QSize NullStatus::sizeHint() const {
  double h = 2 * kPaddingY;
  for (std::size_t i = 0; i < _items.size(); ++i) {
    const EnterItem* item = _items[i];
    h += _gaps[i] + (item->hasHeightForWidth() ? item->heightForWidth(int(kMaxColumnWidth)) : item->sizeHint().height());
  }
  return {int(kMaxColumnWidth + 2 * kPaddingX), int(std::ceil(h))};
}

void NullStatus::resizeEvent(QResizeEvent*) { layoutItems(); }

void NullStatus::layoutItems() {
  const double column = std::max(0.0, std::min(kMaxColumnWidth, width() - 2 * kPaddingX));
  std::vector<double> heights;
  double total = 0;
  for (std::size_t i = 0; i < _items.size(); ++i) {
    EnterItem* item = _items[i];
    const double h = item->hasHeightForWidth() ? item->heightForWidth(int(column)) : item->sizeHint().height();
    heights.push_back(h);
    total += _gaps[i] + h;
  }
  // Aligned at (0, −0.2) inside the padding: centred across, a little above the middle.
  const double free = std::max(0.0, height() - 2 * kPaddingY - total);
  double y = kPaddingY + free * (1 - 0.2) / 2;
  for (std::size_t i = 0; i < _items.size(); ++i) {
    y += _gaps[i];
    EnterItem* item = _items[i];
    const double w = item->hasHeightForWidth() ? column : std::min(column, double(item->sizeHint().width()));
    item->setGeometry(QRectF((width() - w) / 2, y, w, heights[i] + kSlideDistance).toRect());
    y += heights[i];
  }
}

// ---- switcher ----

namespace {

// The presence scope a switcher host carries, made with the host.
ActivityPresence* presenceOf(QWidget* host) {
  for (QObject* child : host->children())
    if (auto* presence = dynamic_cast<ActivityPresence*>(child)) return presence;
  return new ActivityPresence(host, nullptr);
}

// Where hosts stand while the switcher draws them: shown, so that what is inside runs, but
// far outside the window, so that they neither paint themselves nor take the pointer.
constexpr int kAway = -100000;

}  // namespace

NullStatusSlot nullStatusSlotOf(bool loaded, bool empty, bool filtered) {
  if (!loaded) return NullStatusSlot::loading;
  if (!empty) return NullStatusSlot::content;
  return filtered ? NullStatusSlot::noResults : NullStatusSlot::empty;
}

struct NullStatusSwitcher::Shown {
  NullStatusSlot slot;
  QWidget* host;  // holds the view and its presence scope
  ActivityPresence* presence;
  std::unique_ptr<AnimationController> controller;
  std::unique_ptr<CurvedAnimation> curved;
  std::vector<korvel::Subscription> listeners;

  ~Shown() {
    listeners.clear();
    curved.reset();
    presence->setValue(nullptr);
    controller.reset();
  }
};

NullStatusSwitcher::NullStatusSwitcher(Options options, QWidget* parent)
    : QWidget(parent),
      _loading(options.loading),
      _empty(options.empty),
      _filtered(options.filtered),
      _holdUntilArrival(options.holdUntilArrival),
      _loaded(!options.loading),
      _showsLoadingStatus(!options.holdUntilArrival),
      _tickers(new WidgetTickerProvider(this)) {
  const auto adopt = [this](NullStatusSlot slot, QWidget* view) {
    if (!view) return;
    auto* host = new QWidget(this);
    host->hide();
    new ActivityPresence(host, nullptr);
    view->setParent(host);
    _views[int(slot)] = view;
  };
  adopt(NullStatusSlot::loading, options.loadingView);
  adopt(NullStatusSlot::empty, options.emptyView);
  adopt(NullStatusSlot::content, options.content);
  if (!_loaded && !_showsLoadingStatus && _views[int(NullStatusSlot::loading)]) {
    _loadingTimer = FrameClock::instance().clock().startTimer(kLoadingDelay, [this] {
      _showsLoadingStatus = true;
      if (_arrival) _arrival->setReady(true);
      refreshSlot();
    });
  }
  // A held switcher keeps a page that is being pushed from coming in empty: the route waits
  // (briefly) for the data.
  if (_holdUntilArrival && !_loaded) _arrival = new ArrivalHold(this);
  refreshSlot();
}

NullStatusSwitcher::~NullStatusSwitcher() {
  _loadingTimer = {};
  _shown.clear();
}

void NullStatusSwitcher::setLoading(bool loading) {
  _loading = loading;
  if (!loading && !_loaded) {
    _loaded = true;
    _loadingTimer = {};
    if (_arrival) _arrival->setReady(true);
  }
  refreshSlot();
}

void NullStatusSwitcher::setEmpty(bool empty) {
  _empty = empty;
  refreshSlot();
}

void NullStatusSwitcher::setFiltered(bool filtered) {
  _filtered = filtered;
  refreshSlot();
}

std::optional<NullStatusSlot> NullStatusSwitcher::slot() const {
  if (!_loaded && !_showsLoadingStatus) return std::nullopt;
  return nullStatusSlotOf(_loaded, _empty, _filtered);
}

QWidget* NullStatusSwitcher::viewOf(NullStatusSlot slot) {
  QPointer<QWidget>& view = _views[int(slot)];
  if (!view && slot == NullStatusSlot::noResults) {
    auto* host = new QWidget(this);
    host->hide();
    new ActivityPresence(host, nullptr);
    // The kit's own no-results state.
    ScopeWatcher texts(this, [] {});
    view = new NullStatus({.title = Localizations::of(texts).noSearchResults(), .illustration = SearchIllustration{}},
                          host);
  }
  return view;
}

QWidget* NullStatusSwitcher::currentView() const {
  if (_shown.empty()) return nullptr;
  return _views[int(_shown.back()->slot)];
}

bool NullStatusSwitcher::isSwitching() const {
  return _shown.size() > 1 || (!_shown.empty() && _shown.back()->controller->status() != AnimationStatus::completed);
}

void NullStatusSwitcher::refreshSlot() {
  const std::optional<NullStatusSlot> wanted = slot();
  Shown* current = _shown.empty() ? nullptr : _shown.back().get();
  const bool currentLeaving = current && current->controller->status() == AnimationStatus::reverse;
  if (current && !currentLeaving && wanted == current->slot) return;
  QWidget* view = wanted ? viewOf(*wanted) : nullptr;
  if (!wanted || !view) {
    // Nothing to show: the current view leaves.
    if (current && !currentLeaving) current->controller->reverse();
    sync();
    return;
  }
  const bool first = _shown.empty();
  if (current && !currentLeaving) current->controller->reverse();
  // A view still on its way out turns round where it stands.
  auto it = std::find_if(_shown.begin(), _shown.end(), [&](const auto& s) { return s->slot == *wanted; });
  std::unique_ptr<Shown> shown;
  if (it != _shown.end()) {
    shown = std::move(*it);
    _shown.erase(it);
  } else {
    shown = std::make_unique<Shown>();
    shown->slot = *wanted;
    shown->host = view->parentWidget();
    shown->controller = std::make_unique<AnimationController>(*_tickers, motionDurationOf(kSwitchIn), first ? 1.0 : 0.0);
    shown->controller->setReverseDuration(motionDurationOf(kSwitchOut));
    shown->curved = std::make_unique<CurvedAnimation>(*shown->controller, curves::kEmphasizedDecelerate, &curves::kEaseIn);
    shown->presence = presenceOf(shown->host);
    shown->presence->setValue(shown->controller.get());
    Shown* raw = shown.get();
    shown->listeners.push_back(shown->controller->addListener([this] { QWidget::update(); }));
    shown->listeners.push_back(shown->controller->addStatusListener([this, raw](AnimationStatus status) {
      if (status == AnimationStatus::dismissed) {
        korvel::async::scheduleMicrotask([self = QPointer(this), raw] {
          if (self) self->removeShown(raw);
        });
      }
      sync();
    }));
  }
  shown->controller->forward();
  _shown.push_back(std::move(shown));
  sync();
}

void NullStatusSwitcher::removeShown(Shown* shown) {
  auto it = std::find_if(_shown.begin(), _shown.end(), [shown](const auto& s) { return s.get() == shown; });
  if (it == _shown.end() || (*it)->controller->status() != AnimationStatus::dismissed) return;
  (*it)->host->hide();
  _shown.erase(it);
  sync();
}

void NullStatusSwitcher::sync() {
  const bool switching = isSwitching();
  for (const auto& shown : _shown) {
    // While views move the switcher draws them; they stand shown far away meanwhile, so
    // that their own motion (an entrance, an indicator) runs with the switch.
    shown->host->setGeometry(switching ? rect().translated(kAway, 0) : rect());
    if (QWidget* view = _views[int(shown->slot)]) view->setGeometry(shown->host->rect());
    shown->host->setVisible(switching || shown.get() == _shown.back().get());
  }
  QWidget::update();
}

void NullStatusSwitcher::resizeEvent(QResizeEvent*) { sync(); }

void NullStatusSwitcher::paintEvent(QPaintEvent*) {
  if (!isSwitching()) return;
  QPainter painter(this);
  const QPointF center = QRectF(rect()).center();
  for (const auto& shown : _shown) {
    const double a = shown->curved->value();
    if (a <= 0) continue;
    painter.save();
    painter.setOpacity(std::min(a, 1.0));
    const double scale = 0.92 + 0.08 * a;
    painter.translate(center);
    painter.scale(scale, scale);
    painter.translate(-center);
    // Drawn live each frame: an indicator inside follows its presence.
    shown->host->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.restore();
  }
}

}  // namespace brisel
