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

// ---- ProxyDesc ----

ProxyDesc::ProxyDesc(container::ProviderContainer& container, QWidget* parent)
    : EmojiText({}, std::nullopt, 1, TextOverflow::ellipsis, parent),
      _state(new container::WidgetWatcher(this, container, [this] { refresh(); })) {}

void ProxyDesc::setProxy(const models::Proxy& proxy) {
  if (proxy == _proxy && !text().isEmpty()) return;
  _proxy = proxy;
  _state->refreshNow();
}

void ProxyDesc::refresh() {
  std::string routed = _proxy.name;
  if (groupTypeByName(_proxy.type)) {
    routed = _state->watch(providers::realSelectedProxyStateProvider(_proxy.name)
                               .select([](const models::SelectedProxyState& s) { return s.proxyName; }));
  }
  setText(proxyDescText(_proxy, routed));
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
  _alignment = alignment;
  placeSpinner();
  update();
}

void DelayText::setOnSelected(bool onSelected) {
  if (_selectedLook == onSelected) return;
  _selectedLook = onSelected;
  update();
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
  update();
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
  update();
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

void DelayText::resizeEvent(QResizeEvent*) { placeSpinner(); }

void DelayText::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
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
  update();
}

void DelayText::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update();
}

}  // namespace detail

// ---- ProxyCard ----

namespace {
constexpr QMarginsF kCardPadding{12, 10, 12, 10};
constexpr double kBadgeSize = 22;
constexpr double kTitleGap = 8;
constexpr double kLooseDelayGap = 6;
}  // namespace

// Lays out the card's pieces itself: the pieces are few and their boxes follow the kit's
// line heights exactly, as the card heights do.
class ProxyCard::Content : public QWidget {
 public:
  explicit Content(ProxyCard* card) : QWidget(nullptr), _owner(card) {}

 protected:
  void resizeEvent(QResizeEvent*) override { _owner->relayoutContent(); }

 private:
  ProxyCard* _owner;
};

ProxyCard::ProxyCard(container::ProviderContainer& container, QWidget* parent)
    : QWidget(parent),
      _container(container),
      _region(new brisel::ContextMenuRegion(this)),
      _card(new brisel::Card),
      _content(new Content(this)),
      _title(new EmojiText({}, std::nullopt, 2, TextOverflow::ellipsis, _content)),
      _type(new EmojiText({}, std::nullopt, 2, TextOverflow::ellipsis, _content)),
      _desc(new detail::ProxyDesc(container, _content)),
      _typeTooltip(brisel::Tooltip::attach(_type, {})),
      _delay(new detail::DelayText(container, _content)),
      _badge(new brisel::SelectionBadge(kBadgeSize, _content)),
      _state(new container::WidgetWatcher(this, container, [this] { refresh(); })),
      _scopes(new brisel::ScopeWatcher(this, [this] {
        if (_bound) _state->refreshNow();
      })) {
  _card->setCardPadding(kCardPadding);
  _card->setHighlightSelected(true);
  _card->setOnTap([this] { select(); });
  _card->setChild(_content);
  _region->setChild(_card);
  _badge->hide();
  _badge->setAttribute(Qt::WA_TransparentForMouseEvents);
  // The type text takes the pointer for its tooltip; its presses still reach the card.
  _type->setAttribute(Qt::WA_TransparentForMouseEvents, false);
}

ProxyCard::~ProxyCard() = default;

void ProxyCard::bind(const ProxyCardData& data) {
  if (_bound && data == _data) return;
  const bool typeChanged = !_bound || data.cardType != _data.cardType;
  _data = data;
  _bound = true;
  _title->setText(QString::fromStdString(data.proxy.name));
  _title->setMaxLines(data.cardType == models::ProxyCardType::compact ? 1 : 2);
  _type->setText(QString::fromStdString(data.proxy.type));
  refreshTypeTooltip();
  const bool loose = data.cardType == models::ProxyCardType::loose;
  _type->setVisible(!loose);
  _desc->setVisible(loose);
  if (loose) _desc->setProxy(data.proxy);
  _delay->setProxy(data.proxy, data.testUrl);
  _delay->setAlignment(loose ? (Qt::AlignLeft | Qt::AlignVCenter) : (Qt::AlignRight | Qt::AlignVCenter));
  _state->refreshNow();
  if (typeChanged) relayoutContent();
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
  const brisel::Color text = _selected ? scheme.onPrimary : scheme.onSurface;
  brisel::TextStyle title = brisel::resolveAppTextStyle(brisel::AppTextStyle::subheadline, theme);
  title.color = text;
  _title->setStyle(title);
  brisel::TextStyle footnote = brisel::resolveAppTextStyle(brisel::AppTextStyle::footnote, theme);
  // On the filled card of the selected proxy the second line needs its label's full colour.
  footnote.color = _selected ? text : text.withOpacity(0.8);
  _type->setStyle(footnote);
  _desc->setStyle(footnote);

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
  const auto profile = _state->watch(providers::currentProfileProvider);
  if (mayAddToLocalProxies(_data.proxy, profile && profile->type == models::ProfileType::custom)) {
    entries.push_back({.label = texts.addToLocalProxies(), .icon = glyphs::listPlus().get(),
                       .onTap = [this] { addToLocalProxies(); }});
  }
  _region->setEntries(std::move(entries));
}

void ProxyCard::addToLocalProxies() {
  const auto environment = _container.read(providers::actionEnvironmentProvider);
  providers::GlobalState* state = environment && environment->state ? environment->state : &providers::globalState();
  auto action = _container.read(providers::proxiesActionProvider.notifier());
  async::detach(state->safeRun<void>([action, name = _data.proxy.name] { return action->addToLocalProxies(name); }));
}

QString ProxyCard::typeTooltip() const { return _typeTooltip->message(); }

void ProxyCard::refreshTypeTooltip() { _typeTooltip->setMessage(_type->isCut() ? _type->text() : QString()); }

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

void ProxyCard::resizeEvent(QResizeEvent*) { _region->setGeometry(rect()); }

void ProxyCard::relayoutContent() {
  const LineHeights lines = lineHeightsOf(*_scopes);
  const double w = _content->width();
  const int titleLines = _data.cardType == models::ProxyCardType::compact ? 1 : 2;
  const double titleHeight = titleLines * lines.subheadline;
  const double badgeRoom = kBadgeSize + 4;
  _title->setGeometry(QRectF(0, 0, std::max(0.0, w - badgeRoom), titleHeight).toAlignedRect());
  _badge->setGeometry(QRectF(w - kBadgeSize, 0, kBadgeSize, kBadgeSize).toAlignedRect());
  const double descTop = titleHeight + kTitleGap;
  if (_data.cardType == models::ProxyCardType::loose) {
    _desc->setGeometry(QRectF(0, descTop, w, lines.footnote).toAlignedRect());
    _delay->setGeometry(QRectF(0, descTop + lines.footnote + kLooseDelayGap, w, lines.caption2).toAlignedRect());
    return;
  }
  const double delayWidth = std::min(w / 2, std::max<double>(lines.caption2, 64));
  // Up to two lines, as many as the row has room for: the row is one line high, so the rest
  // is cut with an ellipsis and offered in full by the tooltip.
  const QRectF typeBox(0, descTop, std::max(0.0, w - delayWidth - 4), lines.footnote);
  _type->setMaxLines(std::clamp(int(std::floor(typeBox.height() / lines.footnote + 1e-6)), 1, 2));
  _type->setGeometry(typeBox.toAlignedRect());
  _delay->setGeometry(QRectF(w - delayWidth, descTop, delayWidth, lines.footnote).toAlignedRect());
  refreshTypeTooltip();
}

}  // namespace korvel::screens::proxies
