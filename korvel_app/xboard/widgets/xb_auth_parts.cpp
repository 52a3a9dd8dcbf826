#include "korvel_app/xboard/widgets/xb_auth_parts.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/text/text_field.h"
#include "brisel_ui/overlays/anchored_popup.h"
#include "brisel_ui/overlays/popup_layout.h"
#include "brisel_ui/overlays/popup_menu.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/text/input_decorator.h"
#include "brisel_ui/theme/measure.h"
#include "brisel_ui/theme/text_style.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/xboard/html/readable_color.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/services/endpoint_race_controller.h"
#include "korvel_app/xboard/widgets/xb_kit.h"
#include "platform/async/detach.h"
#include "platform/container/container.h"

namespace korvel::xboard {

namespace {

constexpr int kDotSpace = 2;

QSize groupSize(const std::vector<QWidget*>& group) {
  QSize size(0, 0);
  for (QWidget* item : group) {
    const QSize hint = item->sizeHint();
    size.rwidth() += hint.width();
    size.rheight() = std::max(size.height(), hint.height());
  }
  return size;
}

}  // namespace

XbAuthLinks::XbAuthLinks(QString prompt, std::vector<Link> links, QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  auto* promptLabel = new XbLabel(std::move(prompt), {.size = 13.5, .ink = XbInk::textSecondary}, this);
  _groups.push_back({promptLabel});
  for (Link& link : links) {
    auto* button = new brisel::TextButton(link.label, this);
    button->setOnPressed(std::move(link.action));
    _buttons.push_back(button);
    if (_buttons.size() == 1) {
      _groups.push_back({button});
      continue;
    }
    auto* dot = new XbLabel(QStringLiteral("·"), {.size = 13.5, .ink = XbInk::textSecondary}, this);
    dot->setContentsMargins(kDotSpace, 0, kDotSpace, 0);
    _dots.push_back(dot);
    _groups.push_back({dot, button});
  }
}

int XbAuthLinks::layOut(int width, bool place) const {
  struct Line {
    std::vector<const std::vector<QWidget*>*> groups;
    QSize size{0, 0};
  };
  std::vector<Line> lines(1);
  for (const auto& group : _groups) {
    const QSize size = groupSize(group);
    Line* line = &lines.back();
    if (!line->groups.empty() && line->size.width() + size.width() > width) line = &lines.emplace_back();
    line->groups.push_back(&group);
    line->size.rwidth() += size.width();
    line->size.rheight() = std::max(line->size.height(), size.height());
  }
  int y = 0;
  for (const Line& line : lines) {
    if (place) {
      // Centred; an item wider than the line keeps to it.
      int x = std::max(0, (width - line.size.width()) / 2);
      for (const auto* group : line.groups)
        for (QWidget* item : *group) {
          const QSize hint = item->sizeHint();
          const int w = std::min(hint.width(), width);
          item->setGeometry(x, y + (line.size.height() - hint.height()) / 2, w, hint.height());
          x += w;
        }
    }
    y += line.size.height();
  }
  return y;
}

QSize XbAuthLinks::sizeHint() const {
  int width = 0;
  for (const auto& group : _groups) width += groupSize(group).width();
  return {width, heightForWidth(width)};
}

QSize XbAuthLinks::minimumSizeHint() const {
  int widest = 0;
  for (const auto& group : _groups) widest = std::max(widest, groupSize(group).width());
  return {0, heightForWidth(widest)};
}

int XbAuthLinks::heightForWidth(int width) const { return layOut(width, false); }

void XbAuthLinks::resizeEvent(QResizeEvent*) { layOut(width(), true); }

namespace {

bool isBadAddressChar(QChar c) { return c.isSpace() || c.unicode() < 0x20 || c.unicode() == 0x7F; }

// A part of an address: not empty, no white space, control character or "@".
bool isAddressPart(const QString& part) {
  if (part.isEmpty()) return false;
  return std::none_of(part.begin(), part.end(), [](QChar c) { return isBadAddressChar(c) || c == QLatin1Char('@'); });
}

QString normalizedSuffix(const QString& entry) {
  QString suffix = entry.trimmed();
  if (suffix.startsWith(QLatin1Char('@'))) suffix.remove(0, 1);
  return suffix.toLower();
}

}  // namespace

QStringList normalizeEmailSuffixes(const QStringList& suffixes) {
  QStringList out;
  for (const QString& entry : suffixes) {
    const QString suffix = normalizedSuffix(entry);
    if (isAddressPart(suffix) && !out.contains(suffix)) out << suffix;
  }
  return out;
}

std::optional<QString> pickEmailSuffix(const QStringList& suffixes, const std::optional<QString>& chosen) {
  const QStringList list = normalizeEmailSuffixes(suffixes);
  if (list.isEmpty()) return std::nullopt;
  if (chosen) {
    const QString wanted = normalizedSuffix(*chosen);
    if (list.contains(wanted)) return wanted;
  }
  return list.front();
}

std::optional<QString> composeEmailAddress(const QString& text, const QStringList& suffixes,
                                           const std::optional<QString>& chosen) {
  QString address = text.trimmed();
  const QStringList list = normalizeEmailSuffixes(suffixes);
  if (!address.contains(QLatin1Char('@'))) {
    if (const std::optional<QString> suffix = pickEmailSuffix(list, chosen)) address += QLatin1Char('@') + *suffix;
  }
  const qsizetype at = address.indexOf(QLatin1Char('@'));
  if (at < 0) return std::nullopt;
  const QString local = address.left(at);
  const QString domain = address.mid(at + 1);
  if (!isAddressPart(local) || !isAddressPart(domain)) return std::nullopt;
  if (!list.isEmpty() && !list.contains(domain.toLower())) return std::nullopt;
  return address;
}

QString emailSuffixRuleText(const QStringList& suffixes) {
  const QStringList list = normalizeEmailSuffixes(suffixes);
  if (list.isEmpty()) return QStringLiteral("请输入完整有效的邮箱地址");
  QStringList shown;
  for (const QString& suffix : list) shown << QLatin1Char('@') + suffix;
  return QStringLiteral("请输入有效邮箱，允许的后缀：") + shown.join(QStringLiteral("、"));
}

namespace {

constexpr double kChooserRadius = 12;
constexpr double kChevronRoom = 28;

// The brand as text on `background`, darkened or lightened where it would not reach 4.5:1.
brisel::Color readableOn(brisel::Color ink, brisel::Color background) {
  return brisel::Color(html::ensureReadableColor(ink.toQColor(), background.toQColor()).rgba());
}

// Layouts ask for the height at the width they give.
QSizePolicy heightForWidthPolicy() {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  return policy;
}

double textScaleOf(brisel::ScopeWatcher& watcher) {
  const brisel::Measure* measure = screens::measureIn(watcher);
  return measure ? measure->textScaleFactor() : 1.0;
}

brisel::TextStyle bodyStyleOf(brisel::ScopeWatcher& watcher, brisel::Color color) {
  brisel::TextStyle style = brisel::resolveAppTextStyle(brisel::AppTextStyle::body, brisel::Theme::of(watcher));
  if (const brisel::Measure* measure = screens::measureIn(watcher)) style.fontSize = measure->scaled(style.fontSize);
  style.color = color;
  return style;
}

// The height of a text field at the width it is given.
int fieldHeight(brisel::TextField* field, int width) {
  return field->hasHeightForWidth() ? field->heightForWidth(width) : field->sizeHint().height();
}

}  // namespace

XbFormRow::XbFormRow(QWidget* parent) : QWidget(parent) { setSizePolicy(heightForWidthPolicy()); }

QSize XbFormRow::sizeHint() const {
  const int width = 340;
  return {width, heightForWidth(width)};
}

QSize XbFormRow::minimumSizeHint() const { return {0, heightForWidth(120)}; }

void XbFormRow::relayOut() {
  updateGeometry();
  layOut(width(), true);
}

bool XbFormRow::event(QEvent* event) {
  // A part that changed its size asks again.
  if (event->type() == QEvent::LayoutRequest) relayOut();
  return QWidget::event(event);
}

void XbFormRow::resizeEvent(QResizeEvent*) {
  // Given less than it needs (its parts grew since it was measured): ask again.
  if (layOut(width(), true) > height()) QTimer::singleShot(0, this, [this] { updateGeometry(); });
}

XbEmailSuffixChooser::XbEmailSuffixChooser(QStringList suffixes, QString chosen, std::function<void(QString)> onChanged,
                                           QWidget* parent)
    : QWidget(parent), _suffixes(std::move(suffixes)), _chosen(std::move(chosen)), _onChanged(std::move(onChanged)) {
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(QLatin1Char('@') + _chosen);
  _watcher = new brisel::ScopeWatcher(this, [this] {
    updateGeometry();
    update();
  });
}

QSize XbEmailSuffixChooser::sizeHint() const { return {160, 50}; }

void XbEmailSuffixChooser::paintEvent(QPaintEvent*) {
  const XbTokens& t = XbTokens::of(*_watcher);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(hasFocus() ? brisel::Theme::colorSchemeOf(*_watcher).primary.toQColor() : t.border.toQColor(), 1));
  painter.setBrush(t.muted.toQColor());
  painter.drawRoundedRect(box, kChooserRadius, kChooserRadius);
  const brisel::TextStyle style = bodyStyleOf(*_watcher, t.textPrimary);
  painter.setFont(style.toFont());
  painter.setPen(t.textPrimary.toQColor());
  const QRectF textBox = QRectF(rect()).adjusted(14, 0, -kChevronRoom, 0);
  painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                   painter.fontMetrics().elidedText(QLatin1Char('@') + _chosen, Qt::ElideRight, int(textBox.width())));
  // The drop-down's mark.
  const QPointF c(width() - kChevronRoom / 2 - 2, height() / 2.0);
  QPen pen(t.textSecondary.toQColor(), 1.6);
  pen.setCapStyle(Qt::RoundCap);
  painter.setPen(pen);
  painter.drawPolyline(QPolygonF({c + QPointF(-4, -2), c + QPointF(0, 2), c + QPointF(4, -2)}));
}

void XbEmailSuffixChooser::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) open();
}

void XbEmailSuffixChooser::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
      event->key() == Qt::Key_Down) {
    open();
    return;
  }
  QWidget::keyPressEvent(event);
}

void XbEmailSuffixChooser::open() {
  std::vector<brisel::PopupMenuItem> entries;
  QPointer<XbEmailSuffixChooser> self(this);
  for (const QString& suffix : _suffixes) {
    brisel::PopupMenuItem item;
    item.label = QLatin1Char('@') + suffix;
    item.checked = suffix == _chosen;
    // The chooser may be rebuilt by the pick itself: the callback is copied out first.
    item.onTap = [self, suffix] {
      if (!self || suffix == self->_chosen) return;
      std::function<void(QString)> changed = self->_onChanged;
      if (changed) changed(suffix);
    };
    entries.push_back(std::move(item));
  }
  brisel::PopupMenuLook look;
  look.visibleItems = 6;
  if (_popup) return;
  _popup = brisel::showPopupMenu(
      window(),
      [self]() -> std::optional<QRect> {
        if (!self) return std::nullopt;
        return QRect(self->mapToGlobal(QPoint(0, 0)), self->size());
      },
      std::move(entries), brisel::PopupPlacement::overAnchorStart, std::move(look));
}

XbEmailAccountField::XbEmailAccountField(Props props, QWidget* parent) : XbFormRow(parent), _props(std::move(props)) {
  brisel::TextField* field = _props.field;
  field->setParent(this);
  brisel::InputDecoration decoration = field->decoration().value_or(brisel::InputDecoration{});
  decoration.hintText = QStringLiteral("邮箱账号");
  field->setDecoration(decoration);
  field->setMaxLines(1);
  field->input()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
  // Program edits change the surroundings too, not only typing.
  connect(field->editor(), &QLineEdit::textChanged, this, [this] { rebuild(); });
  _watcher = new brisel::ScopeWatcher(this, [this] {
    relayOut();
    // The field takes the new text scale in its own turn: measure again after it.
    QTimer::singleShot(0, this, [this] { relayOut(); });
  });
  rebuild();
}

void XbEmailAccountField::setSuffixes(QStringList suffixes, std::optional<QString> selectedSuffix) {
  _props.suffixes = std::move(suffixes);
  _props.selectedSuffix = std::move(selectedSuffix);
  rebuild();
}

void XbEmailAccountField::rebuild() {
  const QStringList list = normalizeEmailSuffixes(_props.suffixes);
  const std::optional<QString> chosen = pickEmailSuffix(list, _props.selectedSuffix);
  const bool shown = !list.isEmpty() && !_props.field->text().contains(QLatin1Char('@'));
  const QString key = shown ? list.join(QLatin1Char(',')) + QLatin1Char('|') + chosen.value_or(QString()) : QString();
  if (shown && _chooser && key == _key) return;
  if (!shown && !_chooser) return;
  delete _chooser;
  _chooser = nullptr;
  _key = key;
  if (shown) {
    _chooser = new XbEmailSuffixChooser(list, *chosen, _props.onSuffixChanged, this);
    _chooser->setAccessibleDescription(key);
    _chooser->show();
  }
  relayOut();
}

int XbEmailAccountField::chooserWidth() const {
  if (!_chooser) return 0;
  const brisel::TextStyle style = bodyStyleOf(*_watcher, XbTokens::of(*_watcher).textPrimary);
  const double text = QFontMetricsF(style.toFont()).horizontalAdvance(QLatin1Char('@') + _chooser->chosen());
  return int(std::ceil(text)) + kChooserPadding;
}

bool XbEmailAccountField::chooserBelow(int width) const {
  if (!_chooser) return false;
  const double minText = kMinTextWidth * textScaleOf(*_watcher);
  return width < kGap + chooserWidth() + minText;
}

int XbEmailAccountField::layOut(int width, bool place) const {
  brisel::TextField* field = _props.field;
  if (!_chooser) {
    const int h = fieldHeight(field, width);
    if (place) field->setGeometry(0, 0, width, h);
    return h;
  }
  if (chooserBelow(width)) {
    const int h = fieldHeight(field, width);
    const int ch = std::max(h, 50);
    if (place) {
      field->setGeometry(0, 0, width, h);
      _chooser->setGeometry(0, h + kGap, width, ch);
    }
    return h + kGap + ch;
  }
  const int w = chooserWidth();
  const int fieldWidth = std::max(0, width - kGap - w);
  const int h = fieldHeight(field, fieldWidth);
  if (place) {
    field->setGeometry(0, 0, fieldWidth, h);
    _chooser->setGeometry(fieldWidth + kGap, 0, w, h);
  }
  return h;
}


XbEmailSuffixHint::XbEmailSuffixHint(QString text, QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setSizePolicy(heightForWidthPolicy());
  _label = new XbLabel(std::move(text), {.size = 11.5, .ink = XbInk::textSecondary}, this);
  _watcher = new brisel::ScopeWatcher(this, [this] {
    updateGeometry();
    update();
  });
}

QString XbEmailSuffixHint::text() const { return _label->text(); }

int XbEmailSuffixHint::iconSize() const { return int(std::round(14 * textScaleOf(*_watcher))); }

QSize XbEmailSuffixHint::sizeHint() const {
  const QSize label = _label->sizeHint();
  return {iconSize() + 6 + label.width(), std::max(iconSize(), label.height())};
}

QSize XbEmailSuffixHint::minimumSizeHint() const { return {iconSize() + 6 + 40, heightForWidth(iconSize() + 46)}; }

int XbEmailSuffixHint::heightForWidth(int width) const {
  return std::max(iconSize(), _label->heightForWidth(std::max(1, width - iconSize() - 6)));
}

void XbEmailSuffixHint::resizeEvent(QResizeEvent*) {
  const int left = iconSize() + 6;
  _label->setGeometry(left, 0, std::max(1, width() - left), _label->heightForWidth(std::max(1, width() - left)));
}

void XbEmailSuffixHint::paintEvent(QPaintEvent*) {
  // A ringed "i", level with the first line.
  const XbTokens& t = XbTokens::of(*_watcher);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double size = iconSize();
  const double lineHeight = _label->heightForWidth(100000);
  const QRectF ring(0.75, std::max(0.0, (lineHeight - size) / 2) + 0.75, size - 1.5, size - 1.5);
  painter.setPen(QPen(t.textSecondary.toQColor(), 1.2));
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(ring);
  const QPointF c = ring.center();
  painter.setBrush(t.textSecondary.toQColor());
  painter.setPen(Qt::NoPen);
  painter.drawEllipse(QPointF(c.x(), c.y() - size * 0.2), size * 0.07, size * 0.07);
  painter.drawRoundedRect(QRectF(c.x() - size * 0.06, c.y() - size * 0.06, size * 0.12, size * 0.3), 1, 1);
}

XbVerifyCodeField::XbVerifyCodeField(Props props, QWidget* parent) : XbFormRow(parent), _props(std::move(props)) {
  brisel::TextField* field = _props.field;
  field->setParent(this);
  brisel::InputDecoration decoration = field->decoration().value_or(brisel::InputDecoration{});
  decoration.hintText = QStringLiteral("邮箱验证码");
  // The limit stops typing; no counter is drawn for it.
  decoration.counterText = QString();
  field->setDecoration(decoration);
  field->setMaxLines(1);
  field->setInputLimit(6);
  field->input()->setInputMethodHints(Qt::ImhDigitsOnly);
  _button = new brisel::TextButton(QString(), this);
  _watcher = new brisel::ScopeWatcher(this, [this] {
    restyle();
    relayOut();
    QTimer::singleShot(0, this, [this] { relayOut(); });
  });
  restyle();
}

void XbVerifyCodeField::setCountdown(int seconds) {
  if (_props.countdown == seconds) return;
  _props.countdown = seconds;
  restyle();
  relayOut();
}

void XbVerifyCodeField::restyle() {
  const bool ready = _props.countdown < 1;
  _button->setText(ready ? QStringLiteral("获取验证码") : QString::number(_props.countdown) + QLatin1Char('s'));
  // A button without an action is the kit's disabled one.
  _button->setOnPressed(ready ? std::function<void()>([this] {
    if (_props.countdown < 1 && _props.onSend) _props.onSend();
  })
                              : std::function<void()>());
  const XbTokens& t = XbTokens::of(*_watcher);
  const brisel::Color primary = brisel::Theme::colorSchemeOf(*_watcher).primary;
  const brisel::Color tinted = brisel::Color::lerp(t.muted, primary, 0.09);
  brisel::ButtonStyle style = brisel::buttonStyleFrom({
      .foregroundColor = readableOn(primary, tinted),
      .disabledForegroundColor = t.textSecondary,
      .backgroundColor = tinted,
      .disabledBackgroundColor = t.muted,
      .minimumSize = QSizeF(0, kButtonHeight),
      .padding = QMarginsF(16, 0, 16, 0),
  });
  const brisel::BorderSide side{.color = brisel::Color::lerp(t.border, primary, 0.28), .width = 1.5};
  style.side = brisel::allStates(side);
  style.shape = brisel::CornerRadii::circular(12);
  _button->setStyle(style);
}

bool XbVerifyCodeField::buttonBelow(int width) const {
  return width < kMinFieldWidth * textScaleOf(*_watcher) + kSideBySideExtra;
}

int XbVerifyCodeField::layOut(int width, bool place) const {
  brisel::TextField* field = _props.field;
  const int buttonWidth = std::min(width, _button->sizeHint().width());
  if (buttonBelow(width)) {
    const int h = fieldHeight(field, width);
    if (place) {
      field->setGeometry(0, 0, width, h);
      _button->setGeometry(width - buttonWidth, h + kBelowGap, buttonWidth, kButtonHeight);
    }
    return h + kBelowGap + kButtonHeight;
  }
  const int fieldWidth = std::max(0, width - kGap - buttonWidth);
  const int h = fieldHeight(field, fieldWidth);
  const int rowHeight = std::max(h, int(kButtonHeight));
  if (place) {
    field->setGeometry(0, (rowHeight - h) / 2, fieldWidth, h);
    _button->setGeometry(fieldWidth + kGap, (rowHeight - kButtonHeight) / 2, buttonWidth, kButtonHeight);
  }
  return rowHeight;
}


AuthNetworkHint::AuthNetworkHint(container::ProviderContainer* container, QWidget* parent)
    : XbFormRow(parent), _container(container) {
  _button = new brisel::TextButton(QString(), this);
  _watcher = new brisel::ScopeWatcher(this, [this] {
    // It stands on a sheet's surface.
    const XbTokens& t = XbTokens::of(*_watcher);
    _button->setStyle(brisel::buttonStyleFrom(
        {.foregroundColor = readableOn(brisel::Theme::colorSchemeOf(*_watcher).primary, t.surface),
         .disabledForegroundColor = t.textSecondary}));
    relayOut();
  });
  _watcher->refreshNow();
  rebuild();
}

AuthNetworkHint::~AuthNetworkHint() { *_alive = false; }

void AuthNetworkHint::rebuild() {
  if (_message && (!_label || _label->text() != *_message)) {
    delete _label;
    _label = new XbLabel(*_message, {.size = 13, .ink = XbInk::textSecondary, .alignment = Qt::AlignHCenter}, this);
    _label->show();
  }
  _button->setText(QString::fromUtf8(_checking ? kCheckingText : kCheckText));
  _button->setOnPressed(_checking ? std::function<void()>() : std::function<void()>([this] { async::detach(_check()); }));
  relayOut();
}

QCoro::Task<void> AuthNetworkHint::_check() {
  if (_checking) co_return;
  const std::shared_ptr<bool> alive = _alive;
  const std::shared_ptr<EndpointRaceController> controller =
      _container ? _container->read(injectedRaceControllerProvider) : nullptr;
  auto sessionGeneration = [container = _container]() -> std::optional<int> {
    if (!container) return std::nullopt;
    const std::shared_ptr<AuthStateNotifier>& session = container->read(authStateProvider.notifier())->session();
    return session ? std::optional(session->sessionGeneration()) : std::nullopt;
  };
  const std::optional<int> generation = sessionGeneration();
  // The sheet's route: the navigator's page that holds the hint.
  QPointer<brisel::Navigator> navigator = brisel::Navigator::of(this);
  QPointer<QWidget> route;
  if (navigator) {
    QWidget* page = navigator->currentPage();
    if (page && (page == this || page->isAncestorOf(this))) route = page;
  }
  std::weak_ptr<EndpointRaceController> heldController = controller;
  std::function<bool()> current = [alive, navigator, route, container = _container, heldController, generation,
                                   sessionGeneration] {
    if (!*alive || !navigator || !route || navigator->currentPage() != route) return false;
    if (sessionGeneration() != generation) return false;
    const std::shared_ptr<EndpointRaceController> now = container ? container->read(injectedRaceControllerProvider) : nullptr;
    return now == heldController.lock();
  };
  _checking = true;
  rebuild();
  std::optional<bool> found;
  if (controller) found = co_await controller->recheck(current);
  if (!*alive) co_return;
  _checking = false;
  if (current()) _message = QString::fromUtf8(found == true ? kFoundText : kNoneText);
  rebuild();
}

int AuthNetworkHint::layOut(int width, bool place) const {
  // One centred line while message and button fit side by side, else the button under the text.
  const QSize button = _button->sizeHint();
  if (!_label) {
    if (place) _button->setGeometry(std::max(0, (width - button.width()) / 2), 0, std::min(width, button.width()), button.height());
    return button.height();
  }
  const int labelWidth = _label->sizeHint().width();
  if (labelWidth + button.width() <= width) {
    const int h = std::max(button.height(), _label->heightForWidth(labelWidth));
    if (place) {
      const int x = (width - labelWidth - button.width()) / 2;
      const int lh = _label->heightForWidth(labelWidth);
      _label->setGeometry(x, (h - lh) / 2, labelWidth, lh);
      _button->setGeometry(x + labelWidth, (h - button.height()) / 2, button.width(), button.height());
    }
    return h;
  }
  const int lh = _label->heightForWidth(width);
  if (place) {
    _label->setGeometry(0, 0, width, lh);
    _button->setGeometry(std::max(0, (width - button.width()) / 2), lh, std::min(width, button.width()), button.height());
  }
  return lh + button.height();
}

QSize AuthNetworkHint::sizeHint() const {
  const int width = (_label ? _label->sizeHint().width() : 0) + _button->sizeHint().width();
  return {width, heightForWidth(width)};
}

QSize AuthNetworkHint::minimumSizeHint() const { return {_button->sizeHint().width(), heightForWidth(_button->sizeHint().width())}; }


}  // namespace korvel::xboard
