#include "korvel_app/screens/proxies/proxy_card.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QToolTip>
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

DelayText::DelayText(container::ProviderContainer& container, QWidget& host, std::function<void()> onChanged)
    : _container(container),
      _host(host),
      _onChanged(std::move(onChanged)),
      _state(new container::WidgetWatcher(&host, container, [this] { refresh(); })) {}

DelayText::~DelayText() {
  delete _state;
  delete _spinner;
}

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

void DelayText::setGeometry(const QRect& box) {
  if (box == _box) return;
  _box = box;
  placeSpinner();
  changed();
}

void DelayText::refreshScopes(brisel::ScopeWatcher& scopes) {
  const brisel::ThemeData& theme = brisel::Theme::of(scopes);
  const brisel::ColorScheme& scheme = theme.colorScheme();
  _style = brisel::resolveAppTextStyle(brisel::AppTextStyle::caption2, theme, true);
  _style.fontSize *= brisel::MeasureScope::textScaleOf(scopes);
  _caption2 = lineHeightsOf(scopes).caption2;
  _error = scheme.error;
  _warning = scheme.warning();
  _success = scheme.success();
  _icon = scheme.onSurfaceVariant;
  _focus = scheme.primary;
  _onSelected = scheme.onPrimary;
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
    _spinner = new brisel::ActivityIndicator(brisel::ActivityIndicator::Options{.size = _caption2}, &_host);
    _spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  if (_spinner) _spinner->setVisible(running);
  placeSpinner();
  changed();
}

void DelayText::changed() {
  if (_onChanged) _onChanged();
}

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

QString DelayText::toolTip() const {
  return !_phase && !_delay ? l10n::currentAppLocalizations().delayTest() : QString();
}

QRectF DelayText::contentRect() const {
  const QString text = shownText();
  const double width = _box.width();
  const double w =
      text.isEmpty() ? _caption2 : std::min<double>(width, QFontMetricsF(_style.toFont()).horizontalAdvance(text));
  const double h = _caption2;
  double x = 0;
  if (_alignment & Qt::AlignRight) x = width - w;
  else if (_alignment & Qt::AlignHCenter) x = (width - w) / 2;
  return QRectF(x, (_box.height() - h) / 2, w, h);
}

bool DelayText::hasFocus() const { return _focused && _host.hasFocus(); }

void DelayText::setFocused(bool focused) {
  if (_focused == focused) return;
  _focused = focused;
  changed();
}

void DelayText::placeSpinner() {
  if (_spinner) _spinner->setGeometry(contentRect().translated(_box.topLeft()).toAlignedRect());
}

void DelayText::paint(QPainter& painter) const {
  painter.save();
  painter.translate(_box.topLeft());
  const QRectF content = contentRect();
  if (hasFocus()) {
    QPen ring(_focus.toQColor(), 2);
    painter.setPen(ring);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(content.adjusted(-3, -2, 3, 2), kFocusRingRadius, kFocusRingRadius);
  }
  // The content stays inside its box, as a widget's would.
  painter.setClipRect(QRect(QPoint(), _box.size()), Qt::IntersectClip);
  if (_phase == models::DelayTestPhase::queued) {
    brisel::paintGlyphAt(painter, *glyphs::clock(), content.center(), (_selectedLook ? _onSelected : _icon).withOpacity(0.5),
                         content.height(), 0);
  } else if (!_phase && !_delay) {
    brisel::paintGlyphAt(painter, *glyphs::bolt(), content.center(), _selectedLook ? _onSelected : _icon,
                         content.height(), 0);
  } else if (!_phase) {
    painter.setFont(_style.toFont());
    painter.setPen((_selectedLook ? _onSelected : textColor().value_or(_icon)).toQColor());
    const QString text = QFontMetricsF(_style.toFont()).elidedText(shownText(), Qt::ElideRight, _box.width());
    painter.drawText(content, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text);
  }
  painter.restore();
}

void DelayText::startTest() {
  if (!_bound || _phase) return;
  async::detach(_container.read(providers::proxiesActionProvider.notifier())->testDelay(_proxy, _testUrl));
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

// The delay as assistive technology sees it: a button inside the card that starts a test.
class ProxyCard::AccessibleDelay final : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  AccessibleDelay(ProxyCard* card, std::weak_ptr<detail::DelayText> delay) : _card(card), _delay(std::move(delay)) {}

  bool isValid() const override { return _card && !_delay.expired(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return _card ? _card->window()->windowHandle() : nullptr; }
  QList<std::pair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation) const override {
    return {};
  }
  QAccessibleInterface* focusChild() const override { return nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* parent() const override {
    return _card ? QAccessible::queryAccessibleInterface(_card) : nullptr;
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QString text(QAccessible::Text t) const override {
    const auto delay = live();
    if (!delay) return {};
    if (t == QAccessible::Name) {
      const QString shown = delay->shownText();
      return shown.isEmpty() ? l10n::currentAppLocalizations().delayTest() : shown;
    }
    if (t == QAccessible::Description) return delay->toolTip();
    return {};
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    const auto delay = live();
    if (!delay) return {};
    const QRect box = delay->geometry();
    return QRect(_card->mapToGlobal(box.topLeft()), box.size());
  }
  QAccessible::Role role() const override { return QAccessible::Button; }
  QAccessible::State state() const override {
    QAccessible::State s;
    const auto delay = live();
    if (!delay) return s;
    s.focusable = true;
    s.focused = delay->hasFocus();
    // A test queued or running takes no second start.
    s.disabled = delay->phase().has_value();
    s.invisible = !_card->isVisible();
    return s;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }
  QStringList actionNames() const override {
    const auto delay = live();
    return delay && !delay->phase() ? QStringList{pressAction()} : QStringList{};
  }
  void doAction(const QString& name) override {
    if (const auto delay = live(); delay && name == pressAction()) delay->startTest();
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  std::shared_ptr<detail::DelayText> live() const { return _card ? _delay.lock() : nullptr; }

  QPointer<ProxyCard> _card;
  std::weak_ptr<detail::DelayText> _delay;
};

// The card, with the delay as its last child.
class ProxyCard::AccessibleCard final : public brisel::AccessiblePressSurface {
 public:
  explicit AccessibleCard(ProxyCard* card)
      : AccessiblePressSurface(card), _delay(QAccessible::uniqueId(new AccessibleDelay(card, card->_delay))) {}
  ~AccessibleCard() override { QAccessible::deleteAccessibleInterface(_delay); }

  int childCount() const override { return AccessiblePressSurface::childCount() + 1; }
  QAccessibleInterface* child(int index) const override {
    return index == AccessiblePressSurface::childCount() ? delay() : AccessiblePressSurface::child(index);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return child == delay() ? AccessiblePressSurface::childCount() : AccessiblePressSurface::indexOfChild(child);
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    if (delay()->rect().contains(x, y)) return delay();
    return AccessiblePressSurface::childAt(x, y);
  }
  QAccessibleInterface* focusChild() const override {
    if (delay()->state().focused) return delay();
    return AccessiblePressSurface::focusChild();
  }

 private:
  QAccessibleInterface* delay() const { return QAccessible::accessibleInterface(_delay); }

  QAccessible::Id _delay;
};

ProxyCard::ProxyCard(container::ProviderContainer& container, QWidget* parent)
    : brisel::Card(parent),
      _container(container),
      _menu(new brisel::ContextMenuHook(this)),
      _delay(std::make_shared<detail::DelayText>(container, *this, [this] { changed(); })),
      _state(new container::WidgetWatcher(this, container, [this] { refresh(); })) {
  // After the press surface's own: the factory installed last is asked first.
  static const bool factoryInstalled = [] {
    QAccessible::installFactory([](const QString&, QObject* object) -> QAccessibleInterface* {
      auto* card = dynamic_cast<ProxyCard*>(object);
      return card ? new AccessibleCard(card) : nullptr;
    });
    return true;
  }();
  (void)factoryInstalled;
  setCardPadding(kCardPadding);
  setHighlightSelected(true);
  setOnTap([this] { select(); });
  _delay->refreshScopes(scopeWatcher());
}

ProxyCard::~ProxyCard() = default;

void ProxyCard::refreshFromScopes() {
  brisel::Card::refreshFromScopes();
  // Called from the surface's own constructor too, before the card's parts are made.
  if (!_delay) return;
  _delay->refreshScopes(scopeWatcher());
  if (_bound) _state->refreshNow();
}

bool ProxyCard::onDelay(QPointF position) const { return _delay->geometry().contains(position.toPoint()); }

void ProxyCard::resizeEvent(QResizeEvent* event) {
  brisel::Card::resizeEvent(event);
  relayoutContent();
}

void ProxyCard::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !onDelay(event->position())) return brisel::Card::mousePressEvent(event);
  // The delay's own press: the card shows none, and the focus goes to the delay (from the card
  // too, which then lets go of its own).
  _delayPressed = true;
  if (!_delay->isFocused()) {
    if (hasFocus()) clearFocus();
    _delay->setFocused(true);
  }
  setFocus(Qt::MouseFocusReason);
  event->accept();
}

void ProxyCard::mouseReleaseEvent(QMouseEvent* event) {
  if (!_delayPressed || event->button() != Qt::LeftButton) return brisel::Card::mouseReleaseEvent(event);
  _delayPressed = false;
  event->accept();
  if (onDelay(event->position())) _delay->startTest();
}

void ProxyCard::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (_delay->hasFocus() && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
    _delay->startTest();
    event->accept();
    return;
  }
  brisel::Card::keyPressEvent(event);
}

void ProxyCard::focusInEvent(QFocusEvent* event) {
  // Focus that comes back with the window or from a popup returns to whichever held it; any
  // other arrival is the card's.
  const Qt::FocusReason reason = event->reason();
  const bool back = reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
  if (!back && reason != Qt::MouseFocusReason) _delay->setFocused(false);
  if (!_delay->isFocused()) return brisel::Card::focusInEvent(event);
  // The delay's focus is not the card's: the card shows no ring for it.
  QWidget::focusInEvent(event);
  changed();
}

void ProxyCard::focusOutEvent(QFocusEvent* event) {
  if (!_delay->isFocused()) return brisel::Card::focusOutEvent(event);
  QWidget::focusOutEvent(event);
  const Qt::FocusReason reason = event->reason();
  if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) _delay->setFocused(false);
  changed();
}

bool ProxyCard::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(event);
    const QString tip = _delay->toolTip();
    if (!tip.isEmpty() && onDelay(help->pos())) {
      QToolTip::showText(help->globalPos(), tip, this, _delay->geometry());
      return true;
    }
  }
  return brisel::Card::event(event);
}

void ProxyCard::bind(const ProxyCardData& data) {
  if (_bound && data == _data) return;
  const bool typeChanged = !_bound || data.cardType != _data.cardType;
  _data = data;
  _bound = true;
  setAccessibleName(QString::fromStdString(data.proxy.name));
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
  setSelected(_selected);

  const brisel::ThemeData& theme = brisel::Theme::of(scopeWatcher());
  const brisel::ColorScheme& scheme = theme.colorScheme();
  const double textScale = brisel::MeasureScope::textScaleOf(scopeWatcher());
  const brisel::EmojiFontData* emoji = brisel::EmojiFont::maybeOf(scopeWatcher());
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
  setAccessibleDescription(second().text);
  refreshTypeTooltip();
  changed();

  _delay->setOnSelected(_selected);
  // On the selected card's fill the badge's own fill vanishes and its glyph shows.
  if ((_preferred || _selected) && !_badge) {
    _badge = new brisel::SelectionBadge(kBadgeSize, this);
    _badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    placeBadge();
  }
  if (_badge) {
    _badge->setGlyph(_preferred ? glyphs::pin() : brisel::glyphs::check());
    _badge->setSubtle(!_selected);
    _badge->setVisible(_preferred || _selected);
  }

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
  _menu->setEntries(std::move(entries));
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
    _typeTip = new QWidget(this);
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
  const QRectF surface = surfaceRect();
  _content = QRectF(surface.topLeft() + QPointF(kCardPadding.left(), kCardPadding.top()),
                    surface.size().shrunkBy(kCardPadding))
                 .toRect();
  const QPoint at = _content.topLeft();
  const LineHeights lines = lineHeightsOf(scopeWatcher());
  const double w = _content.width();
  const int titleLines = _data.cardType == models::ProxyCardType::compact ? 1 : 2;
  const double titleHeight = titleLines * lines.subheadline;
  const double badgeRoom = kBadgeSize + 4;
  _titleBox = QRectF(0, 0, std::max(0.0, w - badgeRoom), titleHeight).toAlignedRect().translated(at);
  placeBadge();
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

void ProxyCard::placeBadge() {
  if (!_badge) return;
  _badge->setGeometry(
      QRectF(_content.width() - kBadgeSize, 0, kBadgeSize, kBadgeSize).toAlignedRect().translated(_content.topLeft()));
}

void ProxyCard::changed() {
  ++_revision;
  update();
}

std::optional<std::uint64_t> ProxyCard::stillContentKey() const {
  if (const QString shown = _delay->shownText(); shown != _paintedDelay) {
    _paintedDelay = shown;
    ++_revision;
  }
  return _revision;
}

void ProxyCard::paintContent(QPainter& painter, const QRectF&, const ContentStyle&) {
  if (!_bound) return;
  paintEmojiText(painter, linesOf(_title, _titleBox.width()), _title.style, _titleBox, kTextAlignment);
  const PaintedText& line = second();
  paintEmojiText(painter, linesOf(line, _secondBox.width()), line.style, _secondBox, kTextAlignment);
  _delay->paint(painter);
}

}  // namespace korvel::screens::proxies
