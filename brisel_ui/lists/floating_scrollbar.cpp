#include "brisel_ui/lists/floating_scrollbar.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QEvent>
#include <cmath>

#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/lists/brisel_list_thumb.h"
#include "brisel_ui/lists/scroll.h"
#include "brisel_ui/theme/theme.h"

namespace brisel {

// The slider as the thumb reads and moves it.
class FloatingScrollbar::Source final : public detail::ThumbScrollSource {
 public:
  explicit Source(FloatingScrollbar& owner) : _owner(owner) {}

  ScrollbarMetrics thumbMetrics() const override {
    const QAbstractSlider* slider = _owner._controller;
    if (!slider) return {};
    return {double(slider->value()), double(slider->minimum()), double(slider->maximum()),
            double(slider->pageStep()), false};
  }

  void thumbScrollTo(double pixels) override {
    if (QAbstractSlider* slider = _owner._controller) slider->setValue(int(std::lround(pixels)));
  }

 private:
  FloatingScrollbar& _owner;
};

FloatingScrollbar::FloatingScrollbar(QWidget* child, QAbstractSlider* controller, LabelBuilder labelBuilder,
                                     bool thumbVisibility, QWidget* parent)
    : QWidget(parent), _child(child), _controller(controller), _labelBuilder(std::move(labelBuilder)),
      _source(std::make_unique<Source>(*this)) {
  _child->setParent(this);
  _thumb = new detail::ScrollThumb(*_source, this);
  _pill = new detail::ScrubPill(this);
  _thumb->onScrub = [this](std::optional<double> speed) {
    _pill->scrubbing(speed);
    _placePill();
  };
  if (_controller) {
    // A scroll area shows its bars by its policy: it keeps this one off, and its range.
    for (QWidget* w = _controller->parentWidget(); w; w = w->parentWidget()) {
      auto* area = qobject_cast<QAbstractScrollArea*>(w);
      if (area && area->verticalScrollBar() == _controller.data()) area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    _controller->hide();
    _controller->installEventFilter(this);
    connect(_controller, &QAbstractSlider::valueChanged, this, [this] { _syncPosition(); });
    connect(_controller, &QAbstractSlider::rangeChanged, this, [this] { _syncPosition(); });
  }
  _watcher = new ScopeWatcher(this, [this] { _readScopes(); });
  _watcher->refreshNow();
  setThumbVisibility(thumbVisibility);
  _child->show();
  _thumb->show();
  _thumb->raise();
}

FloatingScrollbar::~FloatingScrollbar() {
  // The thumb reads the slider through the source: both go before the child's slider.
  delete _thumb;
  _thumb = nullptr;
}

void FloatingScrollbar::setThumbVisibility(bool visible) { _thumb->setAlwaysVisible(visible); }

void FloatingScrollbar::setTrackInsets(double top, double bottom) {
  _trackTop = top;
  _trackBottom = bottom;
  _applyTrackInsets();
}

void FloatingScrollbar::_applyTrackInsets() {
  if (!_thumb) return;
  _thumb->insetTop = _trackTop + _floatingBar;
  _thumb->insetBottom = _trackBottom;
  _thumb->update();
  _placePill();
}

bool FloatingScrollbar::pillShown() const { return _pill->shown(); }

ScrollbarHintPill* FloatingScrollbar::pill() const { return _pill->widget(); }

void FloatingScrollbar::resizeEvent(QResizeEvent*) {
  _child->setGeometry(rect());
  _thumb->setGeometry(width() - detail::kThumbHitWidth, 0, detail::kThumbHitWidth, height());
  _thumb->sourceChanged();
  _placePill();
}

bool FloatingScrollbar::eventFilter(QObject* watched, QEvent* event) {
  // The type first: the slider's own destructor sends events here too, and comparing with it
  // then would read it as a slider it no longer is.
  if (event->type() == QEvent::ShowToParent && watched == _controller) _controller->hide();
  return QWidget::eventFilter(watched, event);
}

void FloatingScrollbar::_syncPosition() {
  if (!_thumb) return;
  _thumb->sourceChanged();
  // While the thumb is dragged the pill follows it and its label the new place.
  _placePill();
}

void FloatingScrollbar::_placePill() {
  if (!_thumb || !_pill->active() || !_controller) return;
  const ScrollbarMetrics metrics = _source->thumbMetrics();
  const std::optional<QString> label = _labelBuilder && metrics.maxScrollExtent > metrics.minScrollExtent
                                           ? _labelBuilder(scrollFraction(metrics))
                                           : std::nullopt;
  _pill->place(label, _thumb->thumbCentre(), QSizeF(size()), _bottomInset, _thumb->platform);
}

void FloatingScrollbar::_readScopes() {
  if (!_thumb) return;
  _theme = Theme::dataOf(*_watcher);
  _thumb->setColorScheme(&_theme->colorScheme());
  _thumb->platform = _theme->platform();
  // The track stays clear of a bar floating over the top; the pill of the inset at the bottom.
  _floatingBar = floatingBarInset(FloatingBarScope::of(*_watcher), 0);
  _bottomInset = BottomInsetScope::of(*_watcher);
  _applyTrackInsets();
}

}  // namespace brisel
