#include "korvel_app/screens/dashboard/core_status_button.h"

#include <QPainter>
#include <QPointer>
#include <cmath>
#include <exception>

#include "brisel_ui/colour/color_scheme.h"
#include "brisel_ui/controls/button.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/core/ticker_provider.h"
#include "brisel_ui/core/view_scope.h"
#include "brisel_ui/glass/liquid_glass.h"
#include "brisel_ui/icons/glyph.h"
#include "brisel_ui/icons/glyphs.h"
#include "brisel_ui/motion/fade_through.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/overlays/banner.h"
#include "brisel_ui/paint/loading_paint.h"
#include "brisel_ui/routes/page_fades.h"
#include "brisel_ui/theme/measure.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/common/debounce.h"
#include "korvel_app/common/network_error.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/actions/core.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/screens/components/dialogs.h"
#include "platform/container/container.h"

namespace korvel::screens {

namespace {

using models::CoreStatus;

// One subheadline line where no text measurer is in scope.
constexpr double kFallbackLineHeight = 20;

// A circular arrow with its head at the top right.
const brisel::GlyphPtr& retryGlyph() {
  using brisel::GlyphRole;
  static const brisel::GlyphPtr glyph = brisel::makeGlyph({
      brisel::GlyphShape(GlyphRole::line, false, brisel::GlyphArc{12, 12, 7, -0.6, -4.9}),
      brisel::GlyphShape(GlyphRole::line, false,
                         brisel::GlyphPolyline{{{14.6, 4.2, 0}, {18.6, 7.2, 0}, {19.4, 2.9, 0}}, false}),
  });
  return glyph;
}

}  // namespace

namespace detail {

void paintFadeScaleAtRight(QPainter& painter, const QPixmap& picture, const QRectF& area, double primary,
                           double secondary) {
  const brisel::FadeLook look = brisel::fadeScaleLook(primary, secondary);
  if (look.opacity <= 0 || picture.isNull()) return;
  const QSizeF size = picture.deviceIndependentSize();
  const QRectF target(area.right() - size.width(), area.center().y() - size.height() / 2, size.width(), size.height());
  painter.save();
  painter.setOpacity(look.opacity);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, look.scale != 1);
  const QPointF pivot(target.right(), target.center().y());
  painter.translate(pivot);
  painter.scale(look.scale, look.scale);
  painter.translate(-pivot);
  painter.drawPixmap(target, picture, QRectF(QPointF(0, 0), QSizeF(picture.size())));
  painter.restore();
}

RightAligned::RightAligned(brisel::StyledButton* button) : _button(button) { button->setParent(this); }

QSize RightAligned::sizeHint() const { return _button ? _button->sizeHint() : QSize(); }

void RightAligned::resizeEvent(QResizeEvent*) {
  if (!_button) return;
  const QSize s = _button->sizeHint();
  _button->setGeometry(width() - s.width(), (height() - s.height()) / 2, s.width(), s.height());
}

}  // namespace detail

CoreStatusButton::CoreStatusButton(container::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container), _status(container.read(providers::coreStatusProvider)) {
  _tickers = new brisel::WidgetTickerProvider(this);
  _spin = _tickers->createTicker([this](brisel::TickerDuration) {
    if (_button) _button->update();
  });
  _switcher = new brisel::PageTransitionSwitcher(kSwitchDuration, detail::paintFadeScaleAtRight, nullptr, {}, this);
  _switcher->setLivePictures(true);
  _statusListener = _container.listen(providers::coreStatusProvider, [this](const CoreStatus& status) { _onStatus(status); });
  _watcher = new brisel::ScopeWatcher(this, [this] { _refresh(); });
  _watcher->refreshNow();
}

CoreStatusButton::~CoreStatusButton() = default;

CoreStatus CoreStatusButton::shownStatus() const { return isHolding() ? CoreStatus::connecting : _status; }

void CoreStatusButton::_onStatus(CoreStatus status) {
  _status = status;
  if (status == CoreStatus::disconnected) {
    _hold.cancel();
  } else if (status == CoreStatus::connecting && !_hold.active()) {
    QPointer<CoreStatusButton> self(this);
    _hold = _container.clock().startTimer(kConnectingHold, [self] {
      if (!self) return;
      self->_hold.cancel();
      self->_refresh();
    });
  }
  _refresh();
}

void CoreStatusButton::_refresh() {
  const auto& texts = l10n::currentAppLocalizations();
  const brisel::ThemeData& theme = brisel::Theme::of(*_watcher);
  const brisel::ColorScheme& scheme = theme.colorScheme();
  const CoreStatus shown = shownStatus();
  const bool mobile = brisel::ViewScope::isMobileOf(*_watcher);
  const bool glass = brisel::glassButtonsOf(*_watcher);
  // Each status says its name beside its glyph: a bare check mark told nothing. Only the
  // mobile view, short of room, keeps the glyph alone.
  const bool compact = mobile;

  std::optional<brisel::Color> background;
  std::optional<brisel::Color> foreground;
  brisel::GlyphPtr glyph;
  QString label;
  switch (shown) {
    case CoreStatus::disconnected:
      background = scheme.errorContainer;
      foreground = scheme.onErrorContainer;
      glyph = retryGlyph();
      label = texts.disconnected();
      break;
    case CoreStatus::connected:
      background = scheme.successContainer();
      foreground = scheme.onSuccessContainer();
      glyph = brisel::glyphs::check();
      label = texts.connected();
      break;
    case CoreStatus::connecting:
      label = texts.connecting();
      break;
  }

  // Theme or flags changed alone: the same view is made again without a transition.
  const QString key = QString::fromLatin1(records::enumName(shown).data(), qsizetype(records::enumName(shown).size())) + QLatin1String(compact ? "/compact" : "/filled");
  const QString madeFor = key + QLatin1String(glass ? "/glass" : "") + QString::number(qulonglong(&theme));
  _compact = compact;
  if (madeFor == _madeFor && _button) return;
  _madeFor = madeFor;

  brisel::StyledButton* button = nullptr;
  const std::shared_ptr<brisel::Measure>* measure = brisel::MeasureScope::maybeOf(*_watcher);
  const double lineHeight = measure && *measure ? (*measure)->subheadlineLineHeight(theme) : kFallbackLineHeight;
  if (compact) {
    button = new brisel::IconButton;
  } else {
    button = new brisel::FilledButton(label);
    button->setIconSize(lineHeight);
  }
  brisel::ButtonStyleOptions options{.pressLook = brisel::PressLook::none};
  if (background) {
    if (glass) {
      options.backgroundColor = brisel::Color(0);
      options.backgroundBuilder = brisel::LiquidGlass::backgroundBuilder(
          [style = brisel::LiquidGlassStyle::control(scheme, *background)](const brisel::WidgetStates&) {
            return style;
          });
    } else {
      options.backgroundColor = background;
    }
    options.foregroundColor = foreground;
  }
  button->setStyle(brisel::buttonStyleFrom(options));
  if (glyph) {
    button->setIcon(brisel::glyphButtonIcon(glyph));
  } else {
    // The activity arc: the on-primary of the filled form, else the icon's colour.
    button->setIcon([compact, onPrimary = scheme.onPrimary](QPainter& painter, const QRectF& rect, brisel::Color color) {
      painter.save();
      painter.translate(rect.topLeft());
      const brisel::FrameClock& clock = brisel::FrameClock::instance();
      brisel::loading::paintArc(painter, rect.size(), clock.phaseOf(std::chrono::microseconds(brisel::loading::kArcPeriodUs)),
                                compact ? color : onPrimary, clock.reducedMotion());
      painter.restore();
    });
  }
  button->setTooltip(texts.coreStatus());
  button->setAccessibleName(label);
  button->setOnPressed([this] {
    common::runScheduledTask("coreStatus", std::function<QCoro::Task<>()>([this] { return _handleConnection(); }));
  });
  _button = button;
  _switcher->setChild(new detail::RightAligned(button), key);
  if (shown != CoreStatus::connecting) {
    _spin->stop();
  } else if (!_spin->isActive()) {
    _spin->start();
  }
  updateGeometry();
}

QCoro::Task<> CoreStatusButton::_handleConnection() {
  if (isHolding()) co_return;
  const CoreStatus status = _container.read(providers::coreStatusProvider);
  if (status == CoreStatus::connecting) co_return;
  const auto& texts = l10n::currentAppLocalizations();
  QPointer<CoreStatusButton> self(this);
  auto asking = dialogs().showTips(status == CoreStatus::connected ? texts.forceRestartCoreTip() : texts.restartCoreTip(),
                                   {}, this);
  const bool confirmed = co_await std::move(asking);
  if (!confirmed || !self) co_return;
  auto core = _container.read(providers::coreActionProvider.notifier());
  std::exception_ptr failure;
  try {
    auto restarting = core->requestRestart();
    co_await std::move(restarting);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) brisel::showBanner(QString::fromStdString(common::localizedErrorText(failure, l10n::appTextLookup())),
                                  brisel::BannerLevel::error);
}

QSize CoreStatusButton::sizeHint() const { return _button ? _button->sizeHint() : QSize(); }

void CoreStatusButton::resizeEvent(QResizeEvent*) { _switcher->setGeometry(rect()); }

}  // namespace korvel::screens
