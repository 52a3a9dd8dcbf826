#include "korvel_app/screens/settings/hot_keys/hot_key_recorder.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "brisel_ui/controls/card.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/controls/surface.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/core/ticker_provider.h"
#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/overlays/alert_route.h"
#include "brisel_ui/shapes/rounded_superellipse.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/l10n/labels.h"
#include "korvel_app/providers/actions/hot_keys.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/screens/components/destructive_color.h"
#include "korvel_app/screens/components/dialogs.h"
#include "platform/async/detach.h"
#include "platform/container/widget_watcher.h"
#include "platform/records/enums.h"

namespace korvel::screens {

namespace {

using models::KeyboardModifier;

constexpr std::int64_t kEscapeUsage = 0x70029;

struct KeyCapLook {
  double minSide;
  double padding;
  double radius;
  brisel::AppTextStyle style;
  bool emphasized;
};
constexpr KeyCapLook kLargeCap{44, 12, 16, brisel::AppTextStyle::headline, false};
constexpr KeyCapLook kSmallCap{26, 7, 8, brisel::AppTextStyle::caption1, true};

constexpr double kKeyBoxMinHeight = 96;
constexpr double kKeyBoxPadding = 16;
constexpr double kKeyBoxRadius = 16;
constexpr double kKeyBoxBorder = 2;
constexpr double kNoteTopPadding = 12;
constexpr auto kNoteDuration = std::chrono::milliseconds(300);

enum RecorderAnswer : int { kRecorderCancel = 0, kRecorderSave = 1, kRecorderRemove = 2 };

bool isKeyOf(KeyboardModifier modifier, std::int64_t key) {
  const auto keys = common::modifierKeysOf(modifier);
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

}  // namespace

Set<models::KeyboardModifier> pressedModifiers(std::optional<std::int64_t> except) {
  std::vector<std::int64_t> held;
  for (const brisel::HeldKey& key : brisel::HeldKeys::instance().keys()) {
    if (auto usage = common::physicalKeyOf(key.nativeScanCode, key.key)) held.push_back(*usage);
  }
  std::vector<KeyboardModifier> out;
  for (KeyboardModifier modifier : records::enumValues<KeyboardModifier>()) {
    if (except && isKeyOf(modifier, *except)) continue;
    if (std::any_of(held.begin(), held.end(), [modifier](std::int64_t key) { return isKeyOf(modifier, key); })) {
      out.push_back(modifier);
    }
  }
  return Set<KeyboardModifier>(std::move(out));
}

// ---- key caps ----

namespace detail {

KeyCap::KeyCap(QString label, bool large, bool error, bool placeholder, QWidget* parent)
    : QWidget(parent), _label(std::move(label)), _large(large), _error(error), _placeholder(placeholder) {
  _watcher = new brisel::ScopeWatcher(this, [this] {
    updateGeometry();
    update();
  });
  _watcher->refreshNow();
}

QSize KeyCap::sizeHint() const {
  const KeyCapLook& look = _large ? kLargeCap : kSmallCap;
  const QFont font = brisel::resolveAppTextStyle(look.style, brisel::Theme::of(*_watcher), look.emphasized).toFont();
  const QFontMetricsF metrics(font);
  const double width = std::max(look.minSide, metrics.horizontalAdvance(_label) + 2 * look.padding);
  const double height = std::max(look.minSide, metrics.height());
  return {int(std::ceil(width)), int(std::ceil(height))};
}

void KeyCap::paintEvent(QPaintEvent*) {
  const KeyCapLook& look = _large ? kLargeCap : kSmallCap;
  const brisel::ThemeData& theme = brisel::Theme::of(*_watcher);
  const brisel::ColorScheme& scheme = theme.colorScheme();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (!_placeholder) {
    const brisel::SurfaceLevel enclosing = brisel::surfaceLevelOf(*_watcher);
    const brisel::SurfaceLevel level = brisel::nestedSurfaceLevel(enclosing);
    brisel::Color fill = scheme.surfaceForLevel(level);
    // On the topmost level there is none above: a tint keeps the cap apart from its box.
    if (level == enclosing) fill = brisel::Color::alphaBlend(scheme.onSurface.withOpacity(0.08), fill);
    if (_error) fill = scheme.errorContainer;
    painter.fillPath(brisel::roundedSuperellipsePath(QRectF(rect()), look.radius), fill.toQColor());
  }
  painter.setFont(brisel::resolveAppTextStyle(look.style, theme, look.emphasized).toFont());
  painter.setPen((_error ? scheme.onErrorContainer : scheme.onSurfaceVariant).toQColor());
  painter.drawText(rect(), Qt::AlignCenter, _label);
}

KeyCaps::KeyCaps(const std::vector<std::string>& labels, bool large, bool error, QWidget* parent)
    : QWidget(parent), _spacing(large ? 8 : 4) {
  for (const std::string& label : labels) addCap(new KeyCap(QString::fromStdString(label), large, error));
}

void KeyCaps::addCap(KeyCap* cap) {
  cap->setParent(this);
  _caps.push_back(cap);
  cap->show();
  updateGeometry();
}

std::vector<QString> KeyCaps::labels() const {
  std::vector<QString> out;
  for (const KeyCap* cap : _caps) out.push_back(cap->label());
  return out;
}

int KeyCaps::place(int width, bool apply) const {
  struct Line {
    std::vector<KeyCap*> caps;
    double width = 0;
    int height = 0;
  };
  std::vector<Line> lines(1);
  for (KeyCap* cap : _caps) {
    const QSize size = cap->sizeHint();
    Line* line = &lines.back();
    const double needed = line->caps.empty() ? size.width() : line->width + _spacing + size.width();
    if (!line->caps.empty() && needed > width) {
      lines.emplace_back();
      line = &lines.back();
    }
    line->width = line->caps.empty() ? size.width() : line->width + _spacing + size.width();
    line->height = std::max(line->height, size.height());
    line->caps.push_back(cap);
  }
  double y = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Line& line = lines[i];
    if (i > 0) y += _spacing;
    double x = std::max(0.0, (width - line.width) / 2);
    for (KeyCap* cap : line.caps) {
      const QSize size = cap->sizeHint();
      if (apply) cap->setGeometry(int(std::round(x)), int(std::round(y + (line.height - size.height()) / 2.0)),
                                  size.width(), size.height());
      x += size.width() + _spacing;
    }
    y += line.height;
  }
  return int(std::ceil(y));
}

QSize KeyCaps::sizeHint() const {
  int width = 0;
  int height = 0;
  for (const KeyCap* cap : _caps) {
    const QSize size = cap->sizeHint();
    width += size.width() + (width ? int(_spacing) : 0);
    height = std::max(height, size.height());
  }
  return {width, height};
}

QSize KeyCaps::minimumSizeHint() const {
  int width = 0;
  for (const KeyCap* cap : _caps) width = std::max(width, cap->sizeHint().width());
  return {width, heightForWidth(width)};
}

int KeyCaps::heightForWidth(int width) const { return place(width, false); }

void KeyCaps::resizeEvent(QResizeEvent*) { place(width(), true); }

}  // namespace detail

// ---- the recorder's state ----

HotKeyRecorderState::Outcome HotKeyRecorderState::handleKeyEvent(brisel::KeyEventKind kind, std::int64_t physicalKey) {
  if (common::isModifierKey(physicalKey)) {
    const bool starts = kind == brisel::KeyEventKind::down || (kind == brisel::KeyEventKind::up && !_key);
    if (!starts) return Outcome::unchanged;
    _key.reset();
    _modifiers = pressedModifiers();
    return Outcome::changed;
  }
  if (kind == brisel::KeyEventKind::up) return Outcome::unchanged;
  Set<KeyboardModifier> held = pressedModifiers(physicalKey);
  if (physicalKey == kEscapeUsage && held.empty()) return Outcome::close;
  _modifiers = std::move(held);
  _key = physicalKey;
  return Outcome::changed;
}

// ---- the dialog's parts ----

// The framed box around what was recorded: at least 96 high, its content centred 16 inside.
class HotKeyRecorder::KeyBox final : public QWidget {
 public:
  KeyBox() {
    _level = new brisel::SurfaceScope(this, brisel::SurfaceLevel::card);
    _watcher = new brisel::ScopeWatcher(this, [this] {
      _level->setValue(brisel::nestedSurfaceLevelOf(*_watcher));
      update();
    });
    _watcher->refreshNow();
  }

  void setContent(QWidget* content) {
    delete _content;
    _content = content;
    content->setParent(this);
    content->show();
    relayout();
    updateGeometry();
  }
  QWidget* content() const { return _content; }
  void setInvalid(bool invalid) {
    _invalid = invalid;
    update();
  }

  QSize sizeHint() const override {
    const QSize inner = _content ? _content->sizeHint() : QSize();
    return {inner.width() + int(2 * kKeyBoxPadding), heightForWidth(inner.width() + int(2 * kKeyBoxPadding))};
  }
  QSize minimumSizeHint() const override { return {int(2 * kKeyBoxPadding), int(kKeyBoxMinHeight)}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    const int inner = std::max(0, width - int(2 * kKeyBoxPadding));
    int content = 0;
    if (_content) content = _content->hasHeightForWidth() ? _content->heightForWidth(inner) : _content->sizeHint().height();
    return std::max(int(kKeyBoxMinHeight), content + int(2 * kKeyBoxPadding));
  }

 protected:
  void resizeEvent(QResizeEvent*) override { relayout(); }
  void paintEvent(QPaintEvent*) override {
    const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_watcher);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(kKeyBoxBorder / 2, kKeyBoxBorder / 2, -kKeyBoxBorder / 2,
                                                 -kKeyBoxBorder / 2);
    const QPainterPath path = brisel::roundedSuperellipsePath(frame, kKeyBoxRadius);
    painter.fillPath(path, scheme.surfaceForLevel(_level->value()).toQColor());
    painter.setPen(QPen((_invalid ? scheme.error : scheme.primary).toQColor(), kKeyBoxBorder));
    painter.drawPath(path);
  }

 private:
  void relayout() {
    if (!_content) return;
    const QRect inner = rect().adjusted(int(kKeyBoxPadding), int(kKeyBoxPadding), -int(kKeyBoxPadding),
                                        -int(kKeyBoxPadding));
    const int height = std::min(inner.height(), _content->hasHeightForWidth() ? _content->heightForWidth(inner.width())
                                                                               : _content->sizeHint().height());
    _content->setGeometry(inner.x(), inner.y() + (inner.height() - height) / 2, inner.width(), height);
  }

  brisel::SurfaceScope* _level;
  brisel::ScopeWatcher* _watcher;
  QPointer<QWidget> _content;
  bool _invalid = false;
};

// The note under the box; its height follows the note over 300 ms, from none to the text's and
// back. While it shrinks away the last text stays, cut by the shrinking row.
class HotKeyRecorder::NoteRow final : public QWidget {
 public:
  // `resized` is told each time the row's height moves.
  explicit NoteRow(std::function<void()> resized)
      : _resized(std::move(resized)), _tickers(new brisel::WidgetTickerProvider(this)), _text(new brisel::StyledText({}, this)) {
    _text->setAppStyle(brisel::AppTextStyle::subheadline);
    _text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    _text->setMaxLines(4);
    _animation = std::make_unique<brisel::AnimationController>(*_tickers, kNoteDuration);
    _animation->setValue(1);
    _ticks = _animation->addListener([this] {
      updateGeometry();
      if (_animation->value() >= 1 && !_shown) _text->setText({});
      _resized();
    });
  }

  void setNote(std::optional<QString> note, brisel::Color color) {
    const bool shown = note.has_value();
    if (shown) {
      _text->setText(*note);
      _text->setColor(color);
    }
    if (shown == _shown && (!shown || note == _note)) return;
    _from = currentHeight();
    _shown = shown;
    _note = std::move(note);
    _animation->setValue(0);
    _animation->forward();
    updateGeometry();
    _resized();
  }
  QString text() const { return _shown ? _text->text() : QString(); }
  brisel::Color color() const { return _text->shownStyle().color.value_or(brisel::Color()); }
  int currentHeight() const { return heightForWidth(width()); }

  QSize sizeHint() const override { return {0, currentHeight()}; }
  QSize minimumSizeHint() const override { return {0, 0}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    const double target = _shown ? kNoteTopPadding + _text->heightForWidth(std::max(1, width)) : 0;
    const double t = _animation->value();
    return int(std::round(_from + (target - _from) * t));
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    _text->setGeometry(0, int(kNoteTopPadding), width(), _text->heightForWidth(std::max(1, width())));
  }

 private:
  std::function<void()> _resized;
  brisel::WidgetTickerProvider* _tickers;
  brisel::StyledText* _text;
  std::unique_ptr<brisel::AnimationController> _animation;
  Subscription _ticks;
  std::optional<QString> _note;
  bool _shown = false;
  double _from = 0;
};

// ---- the dialog ----

HotKeyRecorder::HotKeyRecorder(container::ProviderContainer& container, models::HotKeyAction hotKeyAction,
                               common::ShortcutLabels labels, QWidget* parent)
    : brisel::AlertDialog(parent),
      _container(container),
      _hotKeyAction(std::move(hotKeyAction)),
      _labels(labels),
      _recording(container.read(providers::hotKeyRecordingProvider.notifier())),
      _box(new KeyBox),
      _note(new NoteRow([this] { relayoutCard(); })) {
  const auto& texts = l10n::currentAppLocalizations();
  setTitle(l10n::label(_hotKeyAction.action));
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(_box);
  column->addWidget(_note);
  setContent(content);

  _cancel = new brisel::TextButton(texts.cancel());
  _cancel->setOnPressed([this] { close(kRecorderCancel); });
  std::vector<QWidget*> actions{_cancel};
  if (_hotKeyAction.key) {
    _remove = new brisel::TextButton(texts.remove());
    _remove->setOnPressed([this] { _handleRemove(); });
    actions.push_back(_remove);
  }
  _save = new brisel::TextButton(texts.save());
  _save->setOnPressed([this] { _handleSave(); });
  actions.push_back(_save);
  setActions(std::move(actions));

  // Every key event of the application comes here first and goes no further while it is open.
  _keys = brisel::HeldKeys::instance().listen(
      [this](const brisel::KeyEventInfo& event) {
        _handleKeyEvent(event);
        return false;
      },
      true);
  _scopes = new brisel::ScopeWatcher(this, [this] {
    if (_remove) {
      _remove->setStyle(brisel::buttonStyleFrom({.foregroundColor = destructiveColorOf(brisel::Theme::colorSchemeOf(*_scopes))}));
    }
    refresh();
  });
  _watcher = new container::WidgetWatcher(this, container, [this] { refresh(); });
  _scopes->refreshNow();
  _watcher->refreshNow();

  // The manager registers nothing while the flag is up, so that a bound combination reaches
  // the recorder instead of its action.
  brisel::FrameClock::instance().addPostFrameCallback([self = QPointer<HotKeyRecorder>(this), recording = _recording] {
    if (self) recording->setState(true);
  });
}

HotKeyRecorder::~HotKeyRecorder() {
  _keys.cancel();
  // The captured notifier, not the container: the page may be gone by then.
  brisel::FrameClock::instance().addPostFrameCallback([recording = _recording] { recording->setState(false); });
}

models::HotKeyAction HotKeyRecorder::edited() const {
  return {.action = _hotKeyAction.action, .key = _state.key(), .modifiers = _state.modifiers()};
}

bool HotKeyRecorder::isValid() const { return providers::hasRequiredModifier(_state.modifiers(), _state.key()); }

QWidget* HotKeyRecorder::keyBox() const { return _box; }

QString HotKeyRecorder::noteText() const { return _note->text(); }
int HotKeyRecorder::noteHeight() const { return _note->height(); }

void HotKeyRecorder::relayoutCard() {
  // The card is sized when the dialog is; content that grows or shrinks asks for it again.
  if (QWidget* content = _box->parentWidget()) content->updateGeometry();
  QResizeEvent event(size(), size());
  resizeEvent(&event);
}

void HotKeyRecorder::_handleKeyEvent(const brisel::KeyEventInfo& event) {
  const std::optional<std::int64_t> key = common::physicalKeyOf(event.key.nativeScanCode, event.key.key);
  if (!key) return;
  switch (_state.handleKeyEvent(event.kind, *key)) {
    case HotKeyRecorderState::Outcome::unchanged: break;
    case HotKeyRecorderState::Outcome::changed: refresh(); break;
    case HotKeyRecorderState::Outcome::close: close(std::nullopt); break;
  }
}

void HotKeyRecorder::_handleSave() {
  container::ProviderContainer& container = _container;
  const models::HotKeyAction edited = this->edited();
  close(kRecorderSave);
  providers::writeHotKeyAction(container, edited);
}

void HotKeyRecorder::_handleRemove() {
  container::ProviderContainer& container = _container;
  const models::HotKeyAction unbound{.action = _hotKeyAction.action, .key = std::nullopt, .modifiers = {}};
  close(kRecorderRemove);
  providers::writeHotKeyAction(container, unbound);
}

void HotKeyRecorder::close(std::optional<int> answer) {
  if (brisel::AlertRoute* route = alertRouteAround(this)) route->close(answer);
}

void HotKeyRecorder::refresh() {
  const auto& texts = l10n::currentAppLocalizations();
  const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_scopes);
  const models::HotKeyAction current = edited();
  const bool valid = isValid();
  const bool invalid = current.key && !valid;
  const List<models::HotKeyAction> bindings = _watcher->watch(providers::hotKeyActionsProvider);
  const std::optional<models::HotKeyAction> conflict =
      valid ? providers::findHotKeyConflict(bindings, current) : std::nullopt;

  _box->setInvalid(invalid);
  _caps = nullptr;
  if (current.key) {
    _caps = new detail::KeyCaps(_labels.comboParts(current.modifiers, current.key), true, invalid);
    _box->setContent(_caps);
  } else if (!current.modifiers.empty()) {
    _caps = new detail::KeyCaps(_labels.modifierSymbols(current.modifiers), true, false);
    _caps->addCap(new detail::KeyCap(QStringLiteral("…"), true, false, true));
    _box->setContent(_caps);
  } else {
    auto* hint = new brisel::StyledText(texts.pressKeyboard());
    hint->setAppStyle(brisel::AppTextStyle::body);
    hint->setColor(scheme.onSurfaceVariant);
    hint->setAlignment(Qt::AlignCenter);
    _box->setContent(hint);
  }

  if (invalid) {
    QStringList names;
    for (const std::string& name : _labels.modifierSymbols(Set<KeyboardModifier>(
             std::begin(providers::kHotKeyRequiredModifiers), std::end(providers::kHotKeyRequiredModifiers)))) {
      names << QString::fromStdString(name);
    }
    _note->setNote(texts.hotkeyNeedsModifier(names.join(QLatin1Char(' '))), scheme.error);
  } else if (conflict) {
    _note->setNote(texts.hotkeyConflictWith(l10n::label(conflict->action)), scheme.tertiary);
  } else {
    _note->setNote(std::nullopt, scheme.onSurfaceVariant);
  }
  _save->setEnabled(valid);
  relayoutCard();
}

void showHotKeyRecorder(container::ProviderContainer& container, const models::HotKeyAction& binding,
                        const common::ShortcutLabels& labels, QWidget* context) {
  async::detach(dialogs().showCommonDialog(new HotKeyRecorder(container, binding, labels), context));
}

}  // namespace korvel::screens
