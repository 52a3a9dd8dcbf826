#include "korvel_app/screens/proxies/proxy_card.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "brisel_ui/controls/card.h"
#include "brisel_ui/controls/press_surface.h"
#include "brisel_ui/controls/small_controls.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/icons/glyphs.h"
#include "brisel_ui/overlays/banner.h"
#include "brisel_ui/overlays/context_menu_region.h"
#include "brisel_ui/overlays/tooltip.h"
#include "brisel_ui/status/loading.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/action.h"
#include "korvel_app/models/custom_profile.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/actions/proxies.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/providers/proxies_state.h"
#include "korvel_app/screens/proxies/proxies_geometry.h"
#include "korvel_app/screens/proxies/proxies_glyphs.h"
#include "platform/async/detach.h"
#include "platform/container/widget_watcher.h"
#include "platform/records/enums.h"

namespace korvel::screens::proxies {

std::optional<models::GroupType> groupTypeByName(std::string_view name) {
  return records::enumFromName<models::GroupType>(name);
}

bool isComputedGroupType(models::GroupType type) {
  return type == models::GroupType::URLTest || type == models::GroupType::Fallback;
}

bool isSelectableGroupType(models::GroupType type) {
  return type == models::GroupType::Selector || isComputedGroupType(type);
}

bool mayAddToLocalProxies(const models::Proxy& proxy, bool customProfile) {
  if (customProfile && !proxy.providerName) return false;
  return !models::reservedProxyNames().contains(proxy.name) && !groupTypeByName(proxy.type);
}

namespace detail {

QString proxyDescText(const models::Proxy& proxy, const std::string& routedName) {
  const QString type = QString::fromStdString(proxy.type);
  if (!groupTypeByName(proxy.type) || routedName.empty() || routedName == proxy.name) return type;
  return type + QLatin1Char('(') + QString::fromStdString(routedName) + QLatin1Char(')');
}

DelayLook delayLookOf(std::int64_t delay) {
  const l10n::AppLocalizations& texts = l10n::currentAppLocalizations();
  // Every failure reads in the error colour, whatever its code: a "Failed" of 0 is no success.
  if (delay == -1) return {texts.timeout(), DelayTone::error};
  if (delay < 1) return {texts.delayFailed(), DelayTone::error};
  return {QString::number(delay) + QStringLiteral(" ms"), delay > 599 ? DelayTone::warning : DelayTone::success};
}

// ---- DelayText ----

namespace {
constexpr double kFocusRingRadius = 4;
}  // namespace

DelayText::DelayText(container::ProviderContainer& container, QWidget* parent)
    : QWidget(parent),
      _container(container),
      _state(new container::WidgetWatcher(this, container, [this] { refresh(); })),
      _scopes(new brisel::ScopeWatcher(this, [this] { refreshScopes(); })) {
  // Reached by a click, never by Tab: the card is the stop of the traversal.
  setFocusPolicy(Qt::ClickFocus);
  setCursor(Qt::PointingHandCursor);
  _scopes->refreshNow();
}

DelayText::~DelayText() = default;

void DelayText::setProxy(const models::Proxy& proxy, const std::optional<std::string>& testUrl) {
  if (_bound && proxy.name == _proxy.name && proxy.type == _proxy.type && testUrl == _testUrl) return;
  _bound = true;
  _proxy = proxy;
  _testUrl = testUrl;
  _state->refreshNow();
}

void DelayText::setAlignment(Qt::Alignment alignment) {
  if (_alignment == alignment) return;
  _alignment = alignment;
  placeSpinner();
  changed();
}

void DelayText::setOnSelected(bool onSelected) {
  if (_selectedLook == onSelected) return;
  _selectedLook = onSelected;
  changed();
}

void DelayText::refreshScopes() {
  const brisel::ThemeData& theme = brisel::Theme::of(*_scopes);
  const brisel::ColorScheme& scheme = theme.colorScheme();
  _style = brisel::resolveAppTextStyle(brisel::AppTextStyle::caption2, theme, true);
  _style.fontSize *= brisel::MeasureScope::textScaleOf(*_scopes);
  _caption2 = lineHeightsOf(*_scopes).caption2;
  _error = scheme.error;
  _warning = scheme.warning();
  _success = scheme.success();
  _icon = scheme.onSurfaceVariant;
  _focus = scheme.primary;
  _onSelected = scheme.onPrimary;
  updateGeometry();
  placeSpinner();
  changed();
}

void DelayText::refresh() {
  if (!_bound) return;
  const providers::ProxyDelayKey key{.proxyName = _proxy.name, .testUrl = _testUrl};
  _delay = _state->watch(providers::delayProvider(key));
  _phase = _state->watch(providers::delayTestPhaseProvider(key));
  const bool running = _phase == models::DelayTestPhase::running;
  if (running && !_spinner) {
    _spinner = new brisel::ActivityIndicator(brisel::ActivityIndicator::Options{.size = _caption2}, this);
    _spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  if (_spinner) _spinner->setVisible(running);
  placeSpinner();
  setToolTip(!_phase && !_delay ? l10n::currentAppLocalizations().delayTest() : QString());
  updateGeometry();
  changed();
}

void DelayText::changed() {
  ++_revision;
  if (_paintedBy) _paintedBy();
  else update();
}

void DelayText::setPaintedBy(std::function<void()> onChanged) {
  _paintedBy = std::move(onChanged);
  changed();
}

double DelayText::lineHeight() const { return _caption2; }

QString DelayText::shownText() const {
  if (_phase || !_delay) return {};
  return delayLookOf(*_delay).text;
}

std::optional<brisel::Color> DelayText::textColor() const {
  if (_phase || !_delay) return std::nullopt;
  switch (delayLookOf(*_delay).tone) {
    case DelayTone::error: return _error;
    case DelayTone::warning: return _warning;
    case DelayTone::success: return _success;
  }
  return std::nullopt;
}

QRectF DelayText::contentRect() const {
  const QString text = shownText();
  const double w = text.isEmpty() ? lineHeight() : std::min<double>(width(), QFontMetricsF(_style.toFont()).horizontalAdvance(text));
  const double h = lineHeight();
  double x = 0;
  if (_alignment & Qt::AlignRight) x = width() - w;
  else if (_alignment & Qt::AlignHCenter) x = (width() - w) / 2;
  return QRectF(x, (height() - h) / 2, w, h);
}

void DelayText::placeSpinner() {
  if (_spinner) _spinner->setGeometry(contentRect().toAlignedRect());
}

QSize DelayText::sizeHint() const {
  const QString text = shownText();
  const double w = text.isEmpty() ? lineHeight() : QFontMetricsF(_style.toFont()).horizontalAdvance(text);
  return QSize(int(std::ceil(w)), int(std::ceil(lineHeight())));
}

void DelayText::resizeEvent(QResizeEvent*) {
  placeSpinner();
  changed();
}

void DelayText::paintEvent(QPaintEvent*) {
  if (_paintedBy) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (!_picture.draw(painter, size(), {_revision, shownText()}, [this](QPainter& p) { paintContent(p); }))
    paintContent(painter);
}

void DelayText::paintContent(QPainter& painter) const {
  const QRectF content = contentRect();
  if (hasFocus()) {
    QPen ring(_focus.toQColor(), 2);
    painter.setPen(ring);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(content.adjusted(-3, -2, 3, 2), kFocusRingRadius, kFocusRingRadius);
  }
  if (_phase == models::DelayTestPhase::running) return;
  if (_phase == models::DelayTestPhase::queued) {
    brisel::paintGlyphAt(painter, *glyphs::clock(), content.center(), (_selectedLook ? _onSelected : _icon).withOpacity(0.5),
                         content.height(), 0);
    return;
  }
  if (!_delay) {
    brisel::paintGlyphAt(painter, *glyphs::bolt(), content.center(), _selectedLook ? _onSelected : _icon,
                         content.height(), 0);
    return;
  }
  painter.setFont(_style.toFont());
  painter.setPen((_selectedLook ? _onSelected : textColor().value_or(_icon)).toQColor());
  const QString text = QFontMetricsF(_style.toFont()).elidedText(shownText(), Qt::ElideRight, width());
  painter.drawText(content, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text);
}

void DelayText::startTest() {
  if (!_bound || _phase) return;
  async::detach(_container.read(providers::proxiesActionProvider.notifier())->testDelay(_proxy, _testUrl));
}

void DelayText::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  _pressed = true;
  event->accept();
}

void DelayText::mouseReleaseEvent(QMouseEvent* event) {
  const bool tap = _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  _pressed = false;
  if (!tap) return QWidget::mouseReleaseEvent(event);
  event->accept();
  startTest();
}

void DelayText::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
    startTest();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void DelayText::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  changed();
}

void DelayText::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  changed();
}

}  // namespace detail

// ---- ProxyCard ----

namespace {
constexpr QMarginsF kCardPadding{12, 10, 12, 10};
constexpr double kBadgeSize = 22;
constexpr double kTitleGap = 8;
constexpr double kLooseDelayGap = 6;
constexpr Qt::Alignment kTextAlignment = Qt::AlignLeft | Qt::AlignVCenter;
}  // namespace

// The card's surface, painting the card's texts as its content.
class ProxyCard::Face : public brisel::Card {
 public:
  explicit Face(ProxyCard* owner) : _owner(owner) {}

 protected:
  void paintContent(QPainter& painter, const QRectF&, const ContentStyle&) override { _owner->paintContent(painter); }
  void resizeEvent(QResizeEvent* event) override {
    brisel::Card::resizeEvent(event);
    _owner->relayoutContent();
  }

 private:
  ProxyCard* _owner;
};

ProxyCard::ProxyCard(container::ProviderContainer& container, QWidget* parent)
    : brisel::ContextMenuRegion(parent),
      _container(container),
      _card(new Face(this)),
      _delay(new detail::DelayText(container, _card)),
      _badge(new brisel::SelectionBadge(kBadgeSize, _card)),
      _state(new container::WidgetWatcher(this, container, [this] { refresh(); })),
      _scopes(new brisel::ScopeWatcher(this, [this] {
        if (_bound) _state->refreshNow();
      })) {
  _card->setCardPadding(kCardPadding);
  _card->setHighlightSelected(true);
  _card->setOnTap([this] { select(); });
  setChild(_card);
  _badge->hide();
  _badge->setAttribute(Qt::WA_TransparentForMouseEvents);
  _delay->setPaintedBy([this] { changed(); });
}

ProxyCard::~ProxyCard() = default;

brisel::Card* ProxyCard::card() const { return _card; }

void ProxyCard::bind(const ProxyCardData& data) {
  if (_bound && data == _data) return;
  const bool typeChanged = !_bound || data.cardType != _data.cardType;
  _data = data;
  _bound = true;
  _card->setAccessibleName(QString::fromStdString(data.proxy.name));
  const bool loose = data.cardType == models::ProxyCardType::loose;
  _delay->setProxy(data.proxy, data.testUrl);
  _delay->setAlignment(loose ? (Qt::AlignLeft | Qt::AlignVCenter) : (Qt::AlignRight | Qt::AlignVCenter));
  _state->refreshNow();
  if (typeChanged) relayoutContent();
}

void ProxyCard::setPainted(PaintedText& painted, const QString& text, const brisel::TextStyle& style, int maxLines) {
  // The colour is the painter's: a change of it alone keeps the lines.
  brisel::TextStyle shape = style;
  brisel::TextStyle kept = painted.style;
  shape.color.reset();
  kept.color.reset();
  if (painted.text != text || !(kept == shape) || painted.maxLines != maxLines) painted.lines.reset();
  painted.text = text;
  painted.style = style;
  painted.maxLines = maxLines;
}

const EmojiTextLines& ProxyCard::linesOf(const PaintedText& painted, double width) const {
  if (!painted.lines || painted.lines->width != width)
    painted.lines = layOutEmojiText(painted.text, painted.style, _emoji ? &*_emoji : nullptr, painted.maxLines,
                                    TextOverflow::ellipsis, width);
  return *painted.lines;
}

void ProxyCard::refresh() {
  if (!_bound) return;
  const auto selectedName = _state->watch(providers::selectedProxyNameProvider(_data.groupName));
  _selected = selectedName && *selectedName == _data.proxy.name;
  _preferred = false;
  if (isComputedGroupType(_data.groupType)) {
    const auto picked = _state->watch(providers::proxyNameProvider(_data.groupName));
    _preferred = picked && *picked == _data.proxy.name;
  }
  _card->setSelected(_selected);

  const brisel::ThemeData& theme = brisel::Theme::of(*_scopes);
  const brisel::ColorScheme& scheme = theme.colorScheme();
  const double textScale = brisel::MeasureScope::textScaleOf(*_scopes);
  const brisel::EmojiFontData* emoji = brisel::EmojiFont::maybeOf(*_scopes);
  std::optional<brisel::EmojiFontData> emojiNow = emoji ? std::optional(*emoji) : std::nullopt;
  if (emojiNow != _emoji) {
    _emoji = std::move(emojiNow);
    _title.lines.reset();
    _type.lines.reset();
    _desc.lines.reset();
  }
  const brisel::Color text = _selected ? scheme.onPrimary : scheme.onSurface;
  brisel::TextStyle title = brisel::resolveAppTextStyle(brisel::AppTextStyle::subheadline, theme);
  title.color = text;
  title.fontSize *= textScale;
  setPainted(_title, QString::fromStdString(_data.proxy.name), title,
             _data.cardType == models::ProxyCardType::compact ? 1 : 2);
  brisel::TextStyle footnote = brisel::resolveAppTextStyle(brisel::AppTextStyle::footnote, theme);
  // On the filled card of the selected proxy the second line needs its label's full colour.
  footnote.color = _selected ? text : text.withOpacity(0.8);
  footnote.fontSize *= textScale;
  const bool loose = _data.cardType == models::ProxyCardType::loose;
  setPainted(_type, QString::fromStdString(_data.proxy.type), footnote, 1);
  if (loose) {
    // A member that is a group reads where it finally routes.
    std::string routed = _data.proxy.name;
    if (groupTypeByName(_data.proxy.type)) {
      routed = _state->watch(providers::realSelectedProxyStateProvider(_data.proxy.name)
                                 .select([](const models::SelectedProxyState& s) { return s.proxyName; }));
    }
    setPainted(_desc, detail::proxyDescText(_data.proxy, routed), footnote, 1);
  }
  _card->setAccessibleDescription(second().text);
  refreshTypeTooltip();
  changed();

  _delay->setOnSelected(_selected);
  // On the selected card's fill the badge's own fill vanishes and its glyph shows.
  _badge->setGlyph(_preferred ? glyphs::pin() : brisel::glyphs::check());
  _badge->setSubtle(!_selected);
  _badge->setVisible(_preferred || _selected);

  std::vector<brisel::PopupMenuItem> entries;
  const l10n::AppLocalizations& texts = l10n::currentAppLocalizations();
  if (_data.groupType == models::GroupType::Selector) {
    entries.push_back({.label = texts.select(), .icon = glyphs::checkCircle().get(), .onTap = [this] { select(); },
                       .checked = _selected});
  } else if (isComputedGroupType(_data.groupType)) {
    entries.push_back({.label = texts.preferred(), .icon = glyphs::pin().get(), .onTap = [this] { select(); },
                       .checked = _preferred});
  }
  // Only whether the profile is a custom one: the profile changes whenever a tab switch stores
  // its current group, and every card on the page would refresh with it.
  const bool custom = _state->watch(providers::currentProfileProvider.select(
      [](const std::optional<models::Profile>& p) { return p && p->type == models::ProfileType::custom; }));
  if (mayAddToLocalProxies(_data.proxy, custom)) {
    entries.push_back({.label = texts.addToLocalProxies(), .icon = glyphs::listPlus().get(),
                       .onTap = [this] { addToLocalProxies(); }});
  }
  setEntries(std::move(entries));
}

void ProxyCard::addToLocalProxies() {
  const auto environment = _container.read(providers::actionEnvironmentProvider);
  providers::GlobalState* state = environment && environment->state ? environment->state : &providers::globalState();
  auto action = _container.read(providers::proxiesActionProvider.notifier());
  async::detach(state->safeRun<void>([action, name = _data.proxy.name] { return action->addToLocalProxies(name); }));
}

const ProxyCard::PaintedText& ProxyCard::second() const {
  return _data.cardType == models::ProxyCardType::loose ? _desc : _type;
}

QRect ProxyCard::contentBox() const { return _content; }

QStringList ProxyCard::titleLines() const {
  QStringList lines;
  for (const EmojiTextLines::Line& line : linesOf(_title, _titleBox.width()).lines) lines << line.text;
  return lines;
}

QString ProxyCard::secondText() const { return second().text; }

bool ProxyCard::isSecondCut() const { return linesOf(second(), _secondBox.width()).cut; }

QString ProxyCard::typeTooltip() const { return _typeTooltip ? _typeTooltip->message() : QString(); }

void ProxyCard::refreshTypeTooltip() {
  const bool cut = _bound && _data.cardType != models::ProxyCardType::loose && !_secondBox.isEmpty() &&
                   linesOf(_type, _secondBox.width()).cut;
  if (cut && !_typeTip) {
    // Presses pass through it to the card; only the pointer resting on it matters.
    _typeTip = new QWidget(_card);
    _typeTooltip = brisel::Tooltip::attach(_typeTip, {});
  }
  if (!_typeTip) return;
  _typeTip->setGeometry(_secondBox);
  _typeTooltip->setMessage(cut ? _type.text : QString());
  _typeTip->setVisible(cut);
}

void ProxyCard::select() {
  if (!isSelectableGroupType(_data.groupType)) {
    brisel::showBanner(l10n::currentAppLocalizations().notSelectedTip(), brisel::BannerLevel::warning);
    return;
  }
  std::string name = _data.proxy.name;
  if (isComputedGroupType(_data.groupType)) {
    const auto picked = _container.read(providers::proxyNameProvider(_data.groupName));
    if (picked && *picked == name) name.clear();
  }
  _container.read(providers::proxiesActionProvider.notifier())->selectProxy(_data.groupName, name);
}

void ProxyCard::relayoutContent() {
  // Inside the padding, on whole pixels, as a content widget would lie.
  const QRectF surface = _card->surfaceRect();
  _content = QRectF(surface.topLeft() + QPointF(kCardPadding.left(), kCardPadding.top()),
                    surface.size().shrunkBy(kCardPadding))
                 .toRect();
  const QPoint at = _content.topLeft();
  const LineHeights lines = lineHeightsOf(*_scopes);
  const double w = _content.width();
  const int titleLines = _data.cardType == models::ProxyCardType::compact ? 1 : 2;
  const double titleHeight = titleLines * lines.subheadline;
  const double badgeRoom = kBadgeSize + 4;
  _titleBox = QRectF(0, 0, std::max(0.0, w - badgeRoom), titleHeight).toAlignedRect().translated(at);
  _badge->setGeometry(QRectF(w - kBadgeSize, 0, kBadgeSize, kBadgeSize).toAlignedRect().translated(at));
  const double descTop = titleHeight + kTitleGap;
  if (_data.cardType == models::ProxyCardType::loose) {
    _secondBox = QRectF(0, descTop, w, lines.footnote).toAlignedRect().translated(at);
    _delay->setGeometry(
        QRectF(0, descTop + lines.footnote + kLooseDelayGap, w, lines.caption2).toAlignedRect().translated(at));
  } else {
    const double delayWidth = std::min(w / 2, std::max<double>(lines.caption2, 64));
    // One line: the row is one line high, so the rest is cut with an ellipsis and offered in
    // full by the tooltip.
    _secondBox = QRectF(0, descTop, std::max(0.0, w - delayWidth - 4), lines.footnote).toAlignedRect().translated(at);
    _delay->setGeometry(QRectF(w - delayWidth, descTop, delayWidth, lines.footnote).toAlignedRect().translated(at));
  }
  refreshTypeTooltip();
  changed();
}

void ProxyCard::changed() {
  ++_revision;
  _card->update();
}

void ProxyCard::paintContent(QPainter& painter) {
  if (!_bound) return;
  painter.save();
  painter.translate(_content.topLeft());
  const bool kept = _picture.draw(painter, _content.size(), {_revision, _delay->shownText()},
                                  [this](QPainter& p) { paintTexts(p, _content.topLeft()); });
  painter.restore();
  if (!kept) paintTexts(painter, QPoint());
}

void ProxyCard::paintTexts(QPainter& painter, QPoint origin) const {
  paintEmojiText(painter, linesOf(_title, _titleBox.width()), _title.style, _titleBox.translated(-origin),
                 kTextAlignment);
  const PaintedText& line = second();
  paintEmojiText(painter, linesOf(line, _secondBox.width()), line.style, _secondBox.translated(-origin),
                 kTextAlignment);
  painter.save();
  painter.translate(_delay->pos() - origin);
  // Inside its own box, as the widget's own painter would be.
  painter.setClipRect(QRect(QPoint(), _delay->size()), Qt::IntersectClip);
  _delay->paintContent(painter);
  painter.restore();
}

}  // namespace korvel::screens::proxies
