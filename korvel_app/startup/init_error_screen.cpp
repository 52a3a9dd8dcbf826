#include "korvel_app/startup/init_error_screen.h"

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "brisel_ui/core/ui_localizations.h"
#include "brisel_ui/lists/scroll_area.h"
#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/colour/color_scheme.h"
#include "brisel_ui/theme/text_style.h"
#include "brisel_ui/overlays/alert_dialog.h"
#include "brisel_ui/overlays/alert_route.h"
#include "brisel_ui/app/app.h"
#include "brisel_ui/controls/button.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/theme/theme.h"
#include "brisel_ui/core/ticker_provider.h"
#include "korvel_app/common/app_data.h"
#include "korvel_app/common/localized_text.h"
#include "korvel_app/common/path.h"
#include "korvel_app/common/print.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/providers/migration.h"
#include "korvel_app/startup/legacy_preferences.h"
#include "korvel_app/startup/single_instance_lock.h"
#include "korvel_app/startup/xboard_config.h"
#include "korvel_app/startup/startup.h"
#include "platform/async/completer.h"
#include "platform/async/detach.h"
#include "platform/base/describe_error.h"

namespace korvel::startup {

namespace {

using namespace std::chrono_literals;

struct ScreenStyle {
  QMargins contentPadding{16, 32, 16, 24};
  int maxWidth = 720;
  int badgeSize = 56;
  int badgeGlyph = 28;
  int gapAfterBadge = 20;
  int gapAfterTitle = 8;
  int gapAfterTip = 28;
  int gapBetweenSections = 20;
  int sectionLabelGap = 8;
  int sectionRadius = 24;
  int sectionPadding = 16;
  int noticeInset = 16;
  int noticeRadius = 20;
  QMargins noticePadding{16, 12, 16, 12};
  QMargins barPadding{16, 12, 16, 12};
  int buttonSpacing = 8;
  std::chrono::milliseconds noticeFade = 200ms;
  std::chrono::milliseconds noticeShown = 4000ms;
};
constexpr ScreenStyle kStyle;

constexpr std::uint32_t kSeed = 0xFF007AFF;

QString localized(std::string_view key, std::string english, std::vector<std::string> arguments = {}) {
  return QString::fromStdString(
      common::localizedText(providers::globalState().texts(), key, arguments, std::move(english)));
}

QColor qcolor(brisel::Color color) { return color.toQColor(); }

void applyText(QLabel& label, const brisel::TextStyle& style, brisel::Color color) {
  label.setFont(style.toFont());
  QPalette palette = label.palette();
  palette.setColor(QPalette::WindowText, qcolor(color));
  palette.setColor(QPalette::Text, qcolor(color));
  label.setPalette(palette);
}

// ---- glyphs ----

using Glyph = void (*)(QPainter&, const QRectF&, const QColor&);

void warningGlyph(QPainter& p, const QRectF& r, const QColor& color) {
  QPainterPath triangle;
  triangle.moveTo(r.center().x(), r.top() + r.height() * 0.08);
  triangle.lineTo(r.right() - r.width() * 0.04, r.bottom() - r.height() * 0.1);
  triangle.lineTo(r.left() + r.width() * 0.04, r.bottom() - r.height() * 0.1);
  triangle.closeSubpath();
  QPen pen(color, r.width() * 0.09, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawPath(triangle);
  p.drawLine(QPointF(r.center().x(), r.top() + r.height() * 0.38), QPointF(r.center().x(), r.top() + r.height() * 0.6));
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawEllipse(QPointF(r.center().x(), r.top() + r.height() * 0.74), r.width() * 0.055, r.width() * 0.055);
}

void broomGlyph(QPainter& p, const QRectF& r, const QColor& color) {
  QPen pen(color, r.width() * 0.11, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.drawLine(QPointF(r.right() - r.width() * 0.12, r.top() + r.height() * 0.1),
             QPointF(r.center().x() + r.width() * 0.02, r.center().y() - r.height() * 0.02));
  QPainterPath bristles;
  bristles.moveTo(r.center().x() - r.width() * 0.1, r.center().y() - r.height() * 0.12);
  bristles.lineTo(r.center().x() + r.width() * 0.14, r.center().y() + r.height() * 0.1);
  bristles.lineTo(r.left() + r.width() * 0.3, r.bottom() - r.height() * 0.08);
  bristles.lineTo(r.left() + r.width() * 0.08, r.bottom() - r.height() * 0.3);
  bristles.closeSubpath();
  p.setBrush(color);
  p.drawPath(bristles);
}

void copyGlyph(QPainter& p, const QRectF& r, const QColor& color) {
  QPen pen(color, r.width() * 0.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  const qreal side = r.width() * 0.58;
  const qreal radius = r.width() * 0.12;
  p.drawRoundedRect(QRectF(r.right() - side - r.width() * 0.06, r.top() + r.height() * 0.06, side, side), radius, radius);
  p.drawRoundedRect(QRectF(r.left() + r.width() * 0.06, r.bottom() - side - r.height() * 0.06, side, side), radius, radius);
}

// One of the glyphs above as a kit button's icon.
brisel::ButtonIcon glyphIcon(Glyph glyph) {
  return [glyph](QPainter& p, const QRectF& rect, brisel::Color color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    glyph(p, rect, qcolor(color));
    p.restore();
  };
}

// ---- the bar of buttons: laid out at the end, wrapping when they do not fit ----

class ActionBar final : public QWidget {
 public:
  explicit ActionBar(QWidget* parent)
      : QWidget(parent), _watcher(new brisel::ScopeWatcher(this, [this] { update(); })) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  }

  void addButton(QWidget* button) {
    button->setParent(this);
    _buttons.push_back(button);
    updateGeometry();
  }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return place(width, false); }
  QSize sizeHint() const override { return {kStyle.maxWidth, heightForWidth(kStyle.maxWidth)}; }
  QSize minimumSizeHint() const override { return {0, heightForWidth(width() > 0 ? width() : kStyle.maxWidth)}; }

 protected:
  void resizeEvent(QResizeEvent*) override {
    place(width(), true);
    setMinimumHeight(heightForWidth(width()));
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), qcolor(brisel::Theme::of(*_watcher).scaffoldBackgroundColor()));
  }

 private:
  // Rows filled from the end; answers the bar's height.
  int place(int width, bool apply) const {
    const int inner = std::min(width - kStyle.barPadding.left() - kStyle.barPadding.right(), kStyle.maxWidth - 32);
    const int right = (width + inner) / 2;
    std::vector<std::vector<QWidget*>> rows(1);
    int used = 0;
    for (QWidget* button : _buttons) {
      const int w = button->sizeHint().width();
      if (!rows.back().empty() && used + kStyle.buttonSpacing + w > inner) {
        rows.emplace_back();
        used = 0;
      }
      used += (rows.back().empty() ? 0 : kStyle.buttonSpacing) + w;
      rows.back().push_back(button);
    }
    int y = kStyle.barPadding.top();
    for (const auto& row : rows) {
      int x = right;
      for (auto it = row.rbegin(); it != row.rend(); ++it) {
        const int w = (*it)->sizeHint().width();
        x -= w;
        if (apply) (*it)->setGeometry(x, y, w, rowHeight());
        x -= kStyle.buttonSpacing;
      }
      y += rowHeight() + kStyle.buttonSpacing;
    }
    return y - kStyle.buttonSpacing + kStyle.barPadding.bottom();
  }

  int rowHeight() const {
    int height = 0;
    for (QWidget* button : _buttons) height = std::max(height, button->sizeHint().height());
    return height;
  }

  brisel::ScopeWatcher* _watcher;
  std::vector<QWidget*> _buttons;
};

// ---- a labelled box of selectable text ----

class SectionBox final : public QWidget {
 public:
  SectionBox(QLabel* body, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kStyle.sectionPadding, kStyle.sectionPadding, kStyle.sectionPadding,
                               kStyle.sectionPadding);
    layout->addWidget(body);
  }
  void setColor(brisel::Color color) {
    _color = color;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(qcolor(_color));
    p.drawRoundedRect(QRectF(rect()), kStyle.sectionRadius, kStyle.sectionRadius);
  }

 private:
  brisel::Color _color;
};

struct ErrorSection {
  QLabel* label;
  QLabel* body;
  SectionBox* box;
};

ErrorSection makeSection(const QString& label, const QString& body, QWidget* parent, QVBoxLayout& column) {
  auto* title = new QLabel(label, parent);
  auto* text = new QLabel(body, parent);
  text->setWordWrap(true);
  text->setTextFormat(Qt::PlainText);
  text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  auto* box = new SectionBox(text, parent);
  column.addWidget(title);
  column.addSpacing(kStyle.sectionLabelGap);
  column.addWidget(box);
  return {title, text, box};
}

// ---- the badge ----

class Badge final : public QWidget {
 public:
  explicit Badge(QWidget* parent) : QWidget(parent), _watcher(new brisel::ScopeWatcher(this, [this] { update(); })) {
    setFixedSize(kStyle.badgeSize, kStyle.badgeSize);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_watcher);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(qcolor(scheme.errorContainer));
    p.drawEllipse(QRectF(rect()));
    const qreal inset = (kStyle.badgeSize - kStyle.badgeGlyph) / 2.0;
    warningGlyph(p, QRectF(rect()).adjusted(inset, inset, -inset, -inset), qcolor(scheme.onErrorContainer));
  }

 private:
  brisel::ScopeWatcher* _watcher;
};

// ---- the transient notice ----

class NoticePill final : public QWidget {
 public:
  explicit NoticePill(QWidget* parent)
      : QWidget(parent),
        _tickers(new brisel::WidgetTickerProvider(this, brisel::WidgetTickerProvider::Kind::single)),
        _fade(*_tickers, kStyle.noticeFade),
        _watcher(new brisel::ScopeWatcher(this, [this] { update(); })) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _fadeListener = _fade.addListener([this] {
      // Hidden only once faded out: hiding at the start of the fade in would mute its ticker,
      // and the notice would never appear.
      setVisible(_visible || _fade.value() > 0);
      update();
    });
    hide();
  }

  void present(QString text, bool visible) {
    _text = std::move(text);
    if (visible) {
      setAccessibleName(_text);
      QWidget::show();
      QAccessibleEvent event(this, QAccessible::Alert);
      QAccessible::updateAccessibility(&event);
    }
    _visible = visible;
    _fade.animateTo(visible ? 1 : 0);
    update();
  }
  std::optional<QString> shownText() const {
    if (!_visible) return std::nullopt;
    return _text;
  }
  QSize sizeHint() const override {
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(_text), metrics.height()).grownBy(kStyle.noticePadding);
  }
  // A notice wider than the screen wraps instead of losing both ends.
  int heightForWidth(int width) const override {
    const int inner = width - kStyle.noticePadding.left() - kStyle.noticePadding.right();
    const QRect text = QFontMetrics(font()).boundingRect(QRect(0, 0, inner, 0), Qt::TextWordWrap, _text);
    return text.height() + kStyle.noticePadding.top() + kStyle.noticePadding.bottom();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_watcher);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(_fade.value());
    p.setPen(Qt::NoPen);
    p.setBrush(qcolor(scheme.inverseSurface));
    p.drawRoundedRect(QRectF(rect()), kStyle.noticeRadius, kStyle.noticeRadius);
    p.setPen(qcolor(scheme.inverseOnSurface));
    p.drawText(rect().marginsRemoved(kStyle.noticePadding), Qt::AlignCenter | Qt::TextWordWrap, _text);
  }

 private:
  brisel::WidgetTickerProvider* _tickers;
  brisel::AnimationController _fade;
  korvel::Subscription _fadeListener;
  brisel::ScopeWatcher* _watcher;
  QString _text;
  bool _visible = false;
};

// ---- the confirmation ----

// The kit's alert over the screen: "Cancel" or a dismissal answer false, "Confirm" true.
QCoro::Task<bool> confirmWithAlert(QWidget* over) {
  auto* dialog = new brisel::AlertDialog;
  dialog->setTitle(localized("clearData", "Clear data"));
  dialog->setMessage(localized("clearDataAndExitTip",
                               "This deletes all profiles, settings, and local data, then closes the app. Open it "
                               "again to start fresh."));
  auto* cancel = new brisel::TextButton(localized("cancel", "Cancel"));
  auto* confirm = new brisel::TextButton(localized("confirm", "Confirm"));
  dialog->setActions({cancel, confirm});
  brisel::AlertRoute* route = brisel::showAlertDialog(over, dialog, true);
  cancel->setOnPressed([route = QPointer<brisel::AlertRoute>(route)] {
    if (route) route->close(0);
  });
  confirm->setOnPressed([route = QPointer<brisel::AlertRoute>(route)] {
    if (route) route->close(1);
  });
  async::Completer<bool> answer;
  route->onClosed([answer](std::optional<int> result) mutable { answer.complete(result == 1); });
  auto waiting = answer.future();
  bool confirmed = false;
  try {
    confirmed = co_await std::move(waiting);
  } catch (const async::BrokenPromise&) {
    // The alert went with its window: nothing was confirmed.
  }
  co_return confirmed;
}

}  // namespace

// ---- the screen ----

struct InitErrorScreen::Private {
  QString error;
  QString stackTrace;
  AsyncAction clearData;
  AsyncAction exit;
  ConfirmAction confirm = &confirmWithAlert;
  bool busy = false;

  brisel::ScopeWatcher* watcher = nullptr;
  QScrollArea* scroll = nullptr;
  QLabel* title = nullptr;
  QLabel* tip = nullptr;
  ErrorSection details{};
  ErrorSection trace{};
  ActionBar* bar = nullptr;
  brisel::TextButton* clearButton = nullptr;
  brisel::OutlinedButton* copyButton = nullptr;
  brisel::FilledButton* exitButton = nullptr;
  NoticePill* notice = nullptr;
  QTimer noticeTimer;
};

InitErrorScreen::InitErrorScreen(QString error, QString stackTrace, AsyncAction clearData, AsyncAction exit,
                                 QWidget* parent)
    : QWidget(parent), _d(std::make_unique<Private>()) {
  _d->error = std::move(error);
  _d->stackTrace = std::move(stackTrace);
  _d->clearData = std::move(clearData);
  _d->exit = std::move(exit);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  _d->scroll = new brisel::ScrollArea(this);
  _d->scroll->setFrameShape(QFrame::NoFrame);
  _d->scroll->setWidgetResizable(true);
  _d->scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _d->scroll->viewport()->setAutoFillBackground(false);
  auto* page = new QWidget;
  page->setAutoFillBackground(false);
  auto* centring = new QHBoxLayout(page);
  centring->setContentsMargins(kStyle.contentPadding);
  auto* columnWidget = new QWidget(page);
  columnWidget->setMaximumWidth(kStyle.maxWidth);
  centring->addStretch(0);
  centring->addWidget(columnWidget, 1);
  centring->addStretch(0);
  auto* column = new QVBoxLayout(columnWidget);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(new Badge(columnWidget), 0, Qt::AlignLeft);
  column->addSpacing(kStyle.gapAfterBadge);
  _d->title = new QLabel(localized("initFailed", "Startup failed"), columnWidget);
  _d->title->setWordWrap(true);
  column->addWidget(_d->title);
  column->addSpacing(kStyle.gapAfterTitle);
  _d->tip = new QLabel(localized("initFailedTip",
                          "Korvel ran into an error while starting and can't continue. Copy the details to report the "
                          "problem. If it keeps happening, clearing the data usually lets the app start again."),
                       columnWidget);
  _d->tip->setWordWrap(true);
  column->addWidget(_d->tip);
  column->addSpacing(kStyle.gapAfterTip);
  _d->details = makeSection(localized("errorDetails", "Error details"), _d->error, columnWidget, *column);
  column->addSpacing(kStyle.gapBetweenSections);
  _d->trace = makeSection(localized("stackTrace", "Stack trace"), _d->stackTrace, columnWidget, *column);
  column->addStretch(1);
  _d->scroll->setWidget(page);
  // The screen paints the page colour; the area and its page stay see-through.
  page->setAutoFillBackground(false);
  _d->scroll->setAutoFillBackground(false);
  outer->addWidget(_d->scroll, 1);

  _d->bar = new ActionBar(this);
  _d->clearButton = new brisel::TextButton(localized("clearData", "Clear data"));
  _d->clearButton->setIcon(glyphIcon(&broomGlyph));
  _d->copyButton = new brisel::OutlinedButton(localized("copy", "Copy"));
  _d->copyButton->setIcon(glyphIcon(&copyGlyph));
  _d->exitButton = new brisel::FilledButton(localized("exit", "Exit"));
  for (brisel::StyledButton* button : std::initializer_list<brisel::StyledButton*>{
           _d->clearButton, _d->copyButton, _d->exitButton}) {
    auto* elastic = new brisel::ElasticButton;
    elastic->setButton(button);
    _d->bar->addButton(elastic);
  }
  _d->clearButton->setOnPressed([this] { runClear(); });
  _d->copyButton->setOnPressed([this] { runCopy(); });
  _d->exitButton->setOnPressed([this] { runExit(); });
  outer->addWidget(_d->bar);

  _d->notice = new NoticePill(this);
  _d->noticeTimer.setSingleShot(true);
  QObject::connect(&_d->noticeTimer, &QTimer::timeout, this, [this] {
    if (auto text = _d->notice->shownText()) _d->notice->present(*text, false);
  });

  _d->watcher = new brisel::ScopeWatcher(this, [this] {
    const brisel::ThemeData& theme = brisel::Theme::of(*_d->watcher);
    const brisel::ColorScheme& scheme = theme.colorScheme();
    applyText(*_d->title, brisel::resolveAppTextStyle(brisel::AppTextStyle::title2, theme, true), scheme.onSurface);
    brisel::TextStyle tip = brisel::resolveAppTextStyle(brisel::AppTextStyle::subheadline, theme);
    tip.height = 1.6;
    applyText(*_d->tip, tip, scheme.onSurfaceVariant);
    const brisel::TextStyle label = brisel::resolveAppTextStyle(brisel::AppTextStyle::subheadline, theme, true);
    for (ErrorSection* section : {&_d->details, &_d->trace}) applyText(*section->label, label, scheme.onSurface);
    applyText(*_d->details.body, label, scheme.onErrorContainer);
    _d->details.box->setColor(scheme.errorContainer);
    brisel::TextStyle mono = brisel::resolveAppTextStyle(brisel::AppTextStyle::footnote, theme);
    mono.fontFamily = QStringLiteral("monospace");
    mono.fontFamilyFallback = {QStringLiteral("DejaVu Sans Mono")};
    mono.height = 1.5;
    applyText(*_d->trace.body, mono, scheme.onSurfaceVariant);
    _d->trace.box->setColor(scheme.surfaceContainerHigh);
    // The destructive action reads in the error colour; disabled, in the kit's disabled one.
    _d->clearButton->setStyle(brisel::buttonStyleFrom({.foregroundColor = scheme.error}));
    QFont noticeFont = brisel::resolveAppTextStyle(brisel::AppTextStyle::subheadline, theme).toFont();
    _d->notice->setFont(noticeFont);
    update();
  });
  _d->watcher->refreshNow();
}

InitErrorScreen::~InitErrorScreen() = default;

void InitErrorScreen::setConfirm(ConfirmAction confirm) { _d->confirm = std::move(confirm); }

void InitErrorScreen::setUnwritableDataDirectory(const QString& dir) {
  const std::string path = QDir::toNativeSeparators(dir).toStdString();
  _d->tip->setText(localized("initFailedDataDirTip",
                             "Korvel can't write to its data folder " + path +
                                 ". Clearing the data can't fix this: make sure the folder exists, belongs to you and "
                                 "can be written, and that the disk has free space, then open the app again.",
                             {path}));
}

QString InitErrorScreen::tipText() const { return _d->tip->text(); }

QString InitErrorScreen::detailsText() const {
  return QStringLiteral("=== ERROR ===\n") + _d->error + QStringLiteral("\n\n=== STACK TRACE ===\n") + _d->stackTrace;
}

bool InitErrorScreen::isBusy() const { return _d->busy; }

std::optional<QString> InitErrorScreen::noticeText() const { return _d->notice->shownText(); }

void InitErrorScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), qcolor(brisel::Theme::of(*_d->watcher).scaffoldBackgroundColor()));
}

void InitErrorScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _placeNotice();
}

void InitErrorScreen::_placeNotice() {
  const QRect area = _d->scroll->geometry();
  const QSize hint = _d->notice->sizeHint();
  const int width = std::min(hint.width(), area.width() - 2 * kStyle.noticeInset);
  const int height = _d->notice->heightForWidth(width);
  _d->notice->setGeometry(area.left() + (area.width() - width) / 2, area.bottom() - kStyle.noticeInset - height, width,
                          height);
}

namespace {

void setBusy(bool busy, brisel::StyledButton* clear, brisel::StyledButton* exit) {
  clear->setInert(busy);
  exit->setInert(busy);
}

}  // namespace

void InitErrorScreen::runCopy() {
  QGuiApplication::clipboard()->setText(detailsText());
  const QString text = localized("copySuccess", "Copied successfully");
  _d->noticeTimer.stop();
  _d->notice->present(text, true);
  _placeNotice();
  _d->noticeTimer.start(kStyle.noticeShown);
}

void InitErrorScreen::runExit() {
  if (_d->busy) return;
  _d->busy = true;
  setBusy(true, _d->clearButton, _d->exitButton);
  AsyncAction exit = _d->exit;
  if (exit) async::detach(exit());
}

void InitErrorScreen::runClear() {
  if (_d->busy) return;
  auto flow = [](QPointer<InitErrorScreen> self) -> QCoro::Task<void> {
    ConfirmAction confirm = self->_d->confirm;
    auto asking = confirm(self.data());
    const bool confirmed = co_await std::move(asking);
    if (!confirmed || !self || self->_d->busy) co_return;
    self->_d->busy = true;
    setBusy(true, self->_d->clearButton, self->_d->exitButton);
    AsyncAction clear = self->_d->clearData;
    AsyncAction exit = self->_d->exit;
    std::exception_ptr failure;
    try {
      auto clearing = clear();
      co_await std::move(clearing);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      if (!self) co_return;
      self->_d->busy = false;
      setBusy(false, self->_d->clearButton, self->_d->exitButton);
      const std::string reason = describeError(failure);
      const QString text = localized("clearDataFailed", "Couldn't clear the data: " + reason, {reason});
      self->_d->noticeTimer.stop();
      self->_d->notice->present(text, true);
      self->_placeNotice();
      self->_d->noticeTimer.start(kStyle.noticeShown);
      co_return;
    }
    if (exit) {
      auto exiting = exit();
      co_await std::move(exiting);
    }
  };
  async::detach(flow(QPointer<InitErrorScreen>(this)));
}

// ---- the failure application and its window ----

namespace {

brisel::ThemeDataPtr seededTheme(brisel::Brightness brightness) {
  brisel::ThemeDataOptions options;
  options.colorScheme =
      std::make_shared<const brisel::ColorScheme>(brisel::ColorScheme::fromSeed(brightness, brisel::Color(kSeed)));
  return brisel::ThemeData::create(options);
}

}  // namespace

InitErrorApp::InitErrorApp(const StartupFailure& failure, AsyncAction clearData, AsyncAction exit, QWidget* parent)
    : BriselApp(seededTheme(brisel::Brightness::light), std::make_shared<const brisel::EnglishUiLocalizations>(),
                parent) {
  setThemes(theme(), seededTheme(brisel::Brightness::dark), brisel::ThemeMode::system);
  setWindowTitle(QStringLiteral("Vornix"));
  auto* screen = new InitErrorScreen(QString::fromStdString(failure.errorText),
                                     QString::fromStdString(failure.stackTrace), std::move(clearData), std::move(exit));
  if (failure.error) {
    try {
      std::rethrow_exception(failure.error);
    } catch (const common::DataDirectoryError& error) {
      screen->setUnwritableDataDirectory(error.directory());
    } catch (...) {
      // Any other failure keeps the general explanation.
    }
  }
  setHome(screen);
}

InitErrorScreen* InitErrorApp::screen() const { return static_cast<InitErrorScreen*>(home()); }

namespace {

// A close request of the failure window ends the process.
class CloseToExit final : public QObject {
 public:
  CloseToExit(QWidget& window, std::function<void()> exit) : QObject(&window), _exit(std::move(exit)) {
    window.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::Close) return false;
    event->ignore();
    if (_exit) _exit();
    return true;
  }

 private:
  std::function<void()> _exit;
};

}  // namespace

void showInitFailureWindow(QWidget& window, std::function<void()> exit) {
  try {
    new CloseToExit(window, std::move(exit));
    window.setWindowFlag(Qt::FramelessWindowHint, false);
    if (window.isVisible()) return;
    const QSize size(680, 580);
    window.resize(size);
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (screen) {
      QRect visible = screen->availableGeometry();
      if (visible.isEmpty()) visible = screen->geometry();
      window.move(visible.topLeft() + QPoint((visible.width() - size.width()) / 2, (visible.height() - size.height()) / 2));
    }
    window.show();
    window.raise();
    window.activateWindow();
    window.setFocus();
  } catch (...) {
    common::commonPrint().log("show init failure window failed " + describeError(std::current_exception()),
                              common::LogLevel::warning);
  }
}

void showInitFailure(const StartupFailure& failure, QWidget* window) {
  auto clear = []() -> QCoro::Task<void> {
    // Made here if the start stopped before it: the reset removes its entries.
    (void)providers::appSecureStore();
    common::addResetSecretName(xbTokenRecordKey(XboardConfig::current().flavorId));
    auto clearing = common::clearAppData();
    co_await std::move(clearing);
  };
  auto app = std::make_unique<InitErrorApp>(failure, clear, &exitAfterInitFailure);
  QWidget* top = nullptr;
  if (auto* main = qobject_cast<QMainWindow*>(window)) {
    main->setCentralWidget(app.release());
    top = main;
  } else {
    top = app.release();  // a window of its own, for the life of the process
  }
  showInitFailureWindow(*top, [] { async::detach(exitAfterInitFailure()); });
}

QCoro::Task<void> exitAfterInitFailure() {
  terminateProcess();
  co_return;
}

}  // namespace korvel::startup
