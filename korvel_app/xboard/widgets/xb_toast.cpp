#include "korvel_app/xboard/widgets/xb_toast.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <memory>

#include "brisel_ui/core/ticker_provider.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/icons/glyphs.h"
#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/motion/curves.h"
#include "brisel_ui/overlays/anchored_popup.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/xboard/widgets/xb_glyphs.h"
#include "korvel_app/xboard/widgets/xb_route_awareness.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "korvel_app/xboard/widgets/xb_theme.h"

namespace korvel::xboard {

brisel::Color xbToastAccent(XbToastTone tone, const XbTokens& tokens) {
  switch (tone) {
    case XbToastTone::warning: return kXbAmber;
    case XbToastTone::info: return kXbBlue;
    case XbToastTone::success: return kXbGreen;
    case XbToastTone::error: return kXbRed;
    case XbToastTone::neutral: return tokens.textSecondary;
  }
  return kXbAmber;
}

brisel::Color xbToastTextColor(XbToastTone tone, const XbTokens& tokens, bool dark) {
  switch (tone) {
    case XbToastTone::warning: return tokens.warning;
    case XbToastTone::success: return tokens.success;
    case XbToastTone::neutral: return tokens.textSecondary;
    case XbToastTone::info: {
      const brisel::Color accent = xbToastAccent(tone, tokens);
      return dark ? brisel::Color::lerp(accent, tokens.textPrimary, 0.35) : accent;
    }
    case XbToastTone::error: {
      // The red itself reads at under 4.5:1 on the light card; a tenth of the text colour takes it past.
      const brisel::Color accent = xbToastAccent(tone, tokens);
      return brisel::Color::lerp(accent, tokens.textPrimary, dark ? 0.35 : 0.1);
    }
  }
  return tokens.textPrimary;
}

namespace {

struct ToastStyle {
  double maxWidth = 420;
  double sideRoom = 36;
  double radius = 16;
  QMarginsF inset{18, 14, 18, 14};
  double icon = 22;
  double gap = 12;
  // From the window's bottom edge to the card's: clear of the narrow layout's bottom bar.
  double bottomRoom = 96;
  // Between the card and a dialog's card, or the window's edge.
  double clearance = 16;
  double shadowSpread = -8;
};
constexpr ToastStyle kToast;

}  // namespace

QRectF xbToastCardRect(const QRectF& area, QSizeF size, std::optional<QRectF> dialog) {
  const double left = area.left() + (area.width() - size.width()) / 2;
  const double lowest = area.bottom() - kToast.clearance - size.height();
  const double highest = area.top() + kToast.clearance;
  QRectF card(left, std::max(highest, area.bottom() - kToast.bottomRoom - size.height()), size.width(), size.height());
  if (dialog && card.intersects(*dialog)) {
    const double below = dialog->bottom() + kToast.clearance;
    const double above = dialog->top() - kToast.clearance - size.height();
    if (below <= lowest) card.moveTop(below);
    else if (above >= highest) card.moveTop(above);
    else card.moveTop(lowest);
  }
  return card;
}

void paintXbToast(QPainter& painter, const QRect& area, const QString& message, const XbCenterToast::Options& options,
                  const brisel::ThemeData& theme, const XbTokens& tokens, bool dark, double value, bool appearing,
                  std::optional<QRectF> dialog) {
  const XbTokens& t = tokens;
  const brisel::Color accent = xbToastAccent(options.tone, t);
  const brisel::Color text = xbToastTextColor(options.tone, t, dark);
  const double eased =
      appearing ? brisel::curves::kEaseOutBack.transform(value) : brisel::curves::kEaseOut.transform(value);
  const double scale = 0.82 + 0.18 * eased;

  const brisel::TextStyle titleStyle = xbTextStyle(theme, nullptr, 14, 600, text, 1.5);
  const brisel::TextStyle messageStyle = options.title ? xbTextStyle(theme, nullptr, 12, 400, text, 1.7)
                                                       : xbTextStyle(theme, nullptr, 14, 600, text, 1.55);
  const double cardWidth = std::min(kToast.maxWidth, area.width() - 2 * kToast.sideRoom);
  const double textWidth = cardWidth - kToast.inset.left() - kToast.inset.right() - kToast.icon - kToast.gap;
  const int flags = Qt::TextWordWrap | Qt::AlignLeft;
  const QRectF titleBox = options.title ? QFontMetricsF(titleStyle.toFont()).boundingRect(
                                               QRectF(0, 0, textWidth, 1e6), flags, *options.title)
                                         : QRectF();
  const QRectF messageBox =
      QFontMetricsF(messageStyle.toFont()).boundingRect(QRectF(0, 0, textWidth, 1e6), flags, message);
  const double textHeight = (options.title ? titleBox.height() + 3 : 0) + messageBox.height();
  const double cardHeight = std::max(kToast.icon, textHeight) + kToast.inset.top() + kToast.inset.bottom();
  const QRectF card = xbToastCardRect(QRectF(area), QSizeF(cardWidth, cardHeight), dialog);

  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(value);
  painter.translate(card.center());
  painter.scale(scale, scale);
  painter.translate(-card.center());
  // The soft shadow, its spread applied to the box as the kit's painter grows none.
  const double spread = kToast.shadowSpread;
  brisel::paintPopupShadows(painter, card.adjusted(-spread, -spread, spread, spread), kToast.radius + spread,
                            {{.color = brisel::Color(0x29000000), .offset = QPointF(0, 12), .blurRadius = 30}});
  const brisel::Color fill =
      options.screenCentered ? t.card : brisel::Color::alphaBlend(accent.withOpacity(0.13), t.card);
  painter.setPen(QPen(accent.withOpacity(0.34).toQColor(), 1));
  painter.setBrush(fill.toQColor());
  painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), kToast.radius, kToast.radius);

  const QRectF icon(card.left() + kToast.inset.left(), card.top() + kToast.inset.top(), kToast.icon, kToast.icon);
  const brisel::Color iconColor = options.tone == XbToastTone::warning ? accent : text;
  brisel::paintGlyphIcon(painter, icon, *(options.icon ? options.icon : screens::glyphs::info()), kToast.icon, 0, iconColor,
                         Qt::LeftToRight);

  // A block shorter than the icon sits at its middle.
  QPointF at(icon.right() + kToast.gap, card.top() + kToast.inset.top() + std::max(0.0, (kToast.icon - textHeight) / 2));
  if (options.title) {
    painter.setFont(titleStyle.toFont());
    painter.setPen(text.toQColor());
    painter.drawText(QRectF(at, QSizeF(textWidth, titleBox.height())), flags, *options.title);
    at.ry() += titleBox.height() + 3;
  }
  painter.setFont(messageStyle.toFont());
  painter.setPen(text.toQColor());
  painter.drawText(QRectF(at, QSizeF(textWidth, messageBox.height())), flags, message);
  painter.restore();
}

namespace {

// One toast on screen: the card over the whole window, letting every pointer event through.
class ToastWidget : public QWidget {
 public:
  ToastWidget(QWidget* window, QString message, XbCenterToast::Options options, std::function<void()> dismiss)
      : QWidget(window), _message(std::move(message)), _options(std::move(options)), _dismiss(std::move(dismiss)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(_options.title ? *_options.title + QLatin1Char(' ') + _message : _message);
    _tickers = new brisel::WidgetTickerProvider(this, brisel::WidgetTickerProvider::Kind::single);
    _c = std::make_unique<brisel::AnimationController>(*_tickers, XbCenterToast::kFade);
    _listener = _c->addListener([this] { update(); });
    _watcher = new brisel::ScopeWatcher(this, [this] {
      _dark = brisel::Theme::colorSchemeOf(*_watcher).isDark();
      _tokens = &XbTokens::of(*_watcher);
      _theme = brisel::Theme::dataOf(*_watcher);
      update();
    });
    _watcher->refreshNow();
    window->installEventFilter(this);
    setGeometry(window->rect());
    show();
    raise();
    _c->forward();
    _hide.setSingleShot(true);
    QObject::connect(&_hide, &QTimer::timeout, this, [this] {
      _c->reverse();
      _statusListener = _c->addListener([this] {
        if (_c->value() <= 0 && !_c->isAnimating() && _dismiss) std::exchange(_dismiss, nullptr)();
      });
    });
    _hide.start(_options.duration);
  }
  ~ToastWidget() override {
    _hide.stop();
    _listener = {};
    _statusListener = {};
    _c.reset();
  }

  const QString& message() const { return _message; }
  XbToastTone tone() const { return _options.tone; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
      setGeometry(parentWidget()->rect());
      raise();
    }
    return false;
  }

  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const bool appearing = _c->status() != brisel::AnimationStatus::reverse;
    // A dialog open over the window keeps its texts readable: the toast stands clear of its card.
    std::optional<QRectF> dialog;
    if (const std::optional<XbOpenSheet> open = xbOpenSheetIn(parentWidget()); open && open->kind == XbSheetKind::dialog)
      dialog = open->card.translated(mapFrom(parentWidget(), open->frame->mapTo(parentWidget(), QPoint())));
    paintXbToast(painter, rect(), _message, _options, *_theme, *_tokens, _dark, _c->value(), appearing, dialog);
  }

 private:
  QString _message;
  XbCenterToast::Options _options;
  std::function<void()> _dismiss;
  brisel::WidgetTickerProvider* _tickers;
  std::unique_ptr<brisel::AnimationController> _c;
  korvel::Subscription _listener;
  korvel::Subscription _statusListener;
  QTimer _hide;
  brisel::ScopeWatcher* _watcher;
  const XbTokens* _tokens = &XbTokens::light;
  // Held, as a theme object replaced around the widget outlives the paints before its refresh.
  std::shared_ptr<const brisel::ThemeData> _theme;
  bool _dark = false;
};

// The toast on screen: its identity and its widget.
struct Shown {
  QPointer<ToastWidget> widget;
  bool done = false;
};
std::shared_ptr<Shown>& slot() {
  static std::shared_ptr<Shown> current;
  return current;
}

}  // namespace

XbCenterToast::Dismiss XbCenterToast::show(QWidget* context, const QString& message, Options options) {
  QWidget* window = context ? context->window() : nullptr;
  if (!window || !window->isVisible()) return {};
  if (std::shared_ptr<Shown> old = slot()) {
    // The old toast goes at once, without fading.
    old->done = true;
    slot().reset();
    delete old->widget.data();
  }
  auto shown = std::make_shared<Shown>();
  std::weak_ptr<Shown> weak = shown;
  Dismiss dismiss = [weak] {
    std::shared_ptr<Shown> self = weak.lock();
    if (!self || self->done) return;
    self->done = true;
    if (slot() == self) slot().reset();
    if (self->widget) {
      self->widget->hide();
      self->widget->deleteLater();
    }
  };
  shown->widget = new ToastWidget(window, message, std::move(options), dismiss);
  slot() = shown;
  return dismiss;
}

XbCenterToast::Dismiss XbCenterToast::showShort(QWidget* context, const QString& message) {
  return show(context, message, {.duration = std::chrono::milliseconds(2000)});
}

XbCenterToast::Dismiss XbCenterToast::showResult(QWidget* context, const QString& message, bool success) {
  if (!xbViewIsInFront(context)) return {};
  return show(context, message,
              {.duration = std::chrono::milliseconds(2000),
               .icon = success ? glyphs::checkCircleOutline() : brisel::glyphs::alert(),
               .screenCentered = true,
               .tone = success ? XbToastTone::success : XbToastTone::error});
}

QWidget* XbCenterToast::current() {
  const std::shared_ptr<Shown>& shown = slot();
  return shown && !shown->done ? shown->widget.data() : nullptr;
}

void showShortToastIfMounted(const QPointer<QWidget>& context, const QString& message) {
  if (context) XbCenterToast::showShort(context, message);
}

}  // namespace korvel::xboard
