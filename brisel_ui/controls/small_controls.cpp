#include "brisel_ui/controls/small_controls.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "brisel_ui/core/scope.h"
#include "brisel_ui/theme/theme.h"

namespace brisel {

namespace {
constexpr double kBadgeInset = 6;
constexpr double kSubtleAlpha = 0.14;
constexpr double kDashboardButton = 32;
constexpr double kDashboardIcon = 18;
}  // namespace

// ---- SelectionBadge ----

SelectionBadge::SelectionBadge(double size, QWidget* parent)
    : QWidget(parent), _size(size), _watcher(new ScopeWatcher(this, [this] {
        _theme = Theme::dataOf(*_watcher);
        update();
      })) {
  _watcher->refreshNow();
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SelectionBadge::setGlyph(GlyphPtr glyph) {
  _glyph = std::move(glyph);
  update();
}
void SelectionBadge::setSubtle(bool subtle) {
  _subtle = subtle;
  update();
}

std::pair<Color, Color> SelectionBadge::colors() const {
  const ColorScheme& s = _theme->colorScheme();
  if (_subtle) return {s.primary.withOpacity(kSubtleAlpha), s.primary};
  return {s.primary, s.onPrimary};
}

QSize SelectionBadge::sizeHint() const { return QSize(int(std::ceil(_size)), int(std::ceil(_size))); }

void SelectionBadge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto [fill, glyph] = colors();
  const QRectF circle((width() - _size) / 2, (height() - _size) / 2, _size, _size);
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill.toQColor());
  painter.drawEllipse(circle);
  if (_glyph) paintGlyphAt(painter, *_glyph, circle.center(), glyph, _size - kBadgeInset, 0);
}

// ---- DashboardIconButton ----

DashboardIconButton::DashboardIconButton(GlyphPtr glyph, QWidget* parent)
    : QWidget(parent),
      _button(new IconButton(
          [glyph](QPainter& painter, const QRectF& rect, Color color) {
            if (glyph) paintGlyphAt(painter, *glyph, rect.center(), color, std::min(rect.width(), rect.height()), 0);
          },
          this)),
      _watcher(new ScopeWatcher(this, [this] { restyle(); })) {
  _button->setIconSize(kDashboardIcon);
  _button->setPadding(QMarginsF());
  _watcher->refreshNow();
  setFocusProxy(_button);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void DashboardIconButton::restyle() {
  const Color c = Theme::colorSchemeOf(*_watcher).onSurfaceVariant;
  _button->setStyle(buttonStyleFrom({.foregroundColor = c,
                                     .fixedSize = QSizeF(kDashboardButton, kDashboardButton),
                                     .minimumSize = QSizeF(kDashboardButton, kDashboardButton),
                                     .tapTargetSize = TapTargetSize::shrinkWrap}));
}

void DashboardIconButton::setOnPressed(std::function<void()> onPressed) { _button->setOnPressed(std::move(onPressed)); }
void DashboardIconButton::setTooltip(const QString& tooltip) { _button->setTooltip(tooltip); }

void DashboardIconButton::resizeEvent(QResizeEvent*) {
  // Always 32 × 32 from the top left, overflowing a shorter box.
  _button->setGeometry(0, 0, int(kDashboardButton), int(kDashboardButton));
}

// ---- WidthBuilder ----

WidthBuilder::WidthBuilder(Builder builder, QWidget* parent) : QWidget(parent), _builder(std::move(builder)) {}

void WidthBuilder::setBuilder(Builder builder) {
  _builder = std::move(builder);
  _builtWidth.reset();
  rebuild();
}

void WidthBuilder::resizeEvent(QResizeEvent*) { rebuild(); }

void WidthBuilder::rebuild() {
  const double w = width();
  if (_child && _builtWidth && *_builtWidth == w) {
    _child->setGeometry(rect());
    return;
  }
  delete _child;
  _child = _builder ? _builder(w) : nullptr;
  _builtWidth = w;
  ++_builds;
  if (_child) {
    _child->setParent(this);
    _child->setGeometry(rect());
    _child->show();
  }
}

// ---- MemoBuilder ----

MemoBuilder::MemoBuilder(std::vector<QVariant> keys, Builder builder, QWidget* parent)
    : QWidget(parent), _keys(std::move(keys)), _builder(std::move(builder)) {
  rebuild();
}

void MemoBuilder::setKeys(std::vector<QVariant> keys) {
  if (keys == _keys) return;
  _keys = std::move(keys);
  rebuild();
}

void MemoBuilder::resizeEvent(QResizeEvent*) {
  if (_child) _child->setGeometry(rect());
}

void MemoBuilder::rebuild() {
  delete _child;
  _child = _builder ? _builder() : nullptr;
  ++_builds;
  if (_child) {
    _child->setParent(this);
    _child->setGeometry(rect());
    _child->show();
  }
}

// ---- IconButtonData ----

QString IconButtonData::toString() const {
  const auto address = [](const void* p) { return p ? QStringLiteral("0x%1").arg(quintptr(p), 0, 16) : QStringLiteral("null"); };
  const auto flag = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
  return QStringLiteral("IconButtonData(glyph: %1, onPressed: %2, tooltip: %3, isLoading: %4, isSelected: %5)")
      .arg(address(glyph.get()), address(onPressed.get()), tooltip, flag(isLoading), flag(isSelected));
}

// ---- Glyph swap ----

GlyphSwapLook glyphSwapLook(double progress, bool ultra) {
  return {0.8 * progress + 0.2, std::clamp(progress, 0.0, 1.0), ultra ? std::clamp(1 - progress, 0.0, 1.0) * 10 : 0.0};
}

}  // namespace brisel
