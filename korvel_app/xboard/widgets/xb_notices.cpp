#include "korvel_app/xboard/widgets/xb_notices.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/lists/scroll_area.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/xboard/html/panel_text.h"
#include "korvel_app/xboard/html/readable_color.h"
#include "korvel_app/xboard/html/tutorial_urls.h"
#include "korvel_app/xboard/xb_format.h"
#include "korvel_app/xboard/widgets/xb_html_view.h"
#include "korvel_app/xboard/widgets/xb_route_awareness.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/notice_providers.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "platform/async/detach.h"
#include "platform/container/container.h"
#include "platform/http/loopback.h"

namespace korvel::xboard {

using brisel::Color;

UrlLauncher systemUrlLauncher() {
  return [](const QUrl& url) { QDesktopServices::openUrl(url); };
}

void openNoticeLink(const QString& link, const std::optional<QString>& base, const UrlLauncher& launch) {
  try {
    const std::optional<QString> href = html::sanitizeLinkHref(link, base ? QUrl(*base) : QUrl());
    if (!href || !launch) return;
    const QUrl target(*href);
    const QString scheme = target.scheme().toLower();
    // Plain http leaves the machine in the clear: only loopback, for tests and stand-ins.
    const bool allowed = scheme == QLatin1String("https") || scheme == QLatin1String("mailto") ||
                         scheme == QLatin1String("tel") ||
                         (scheme == QLatin1String("http") && http::isLoopbackHost(target.host()));
    if (allowed) launch(target);
  } catch (...) {
    // A link that cannot be opened does nothing.
  }
}

namespace {

struct NoticePillStyle {
  double iconSize, fontSize, insetX, insetY;
};
constexpr NoticePillStyle kSmallPill{14, 11, 10, 4};
constexpr NoticePillStyle kLargePill{16, 13, 14, 7};
constexpr auto kStaleAfter = std::chrono::seconds(60);


// A megaphone: the notices' sign.
void paintCampaign(QPainter& p, const QRectF& box, const QColor& colour) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const double s = box.width() / 24;
  p.translate(box.topLeft());
  p.scale(s, s);
  QPainterPath horn;
  horn.moveTo(3, 9);
  horn.lineTo(8, 9);
  horn.lineTo(15, 4.5);
  horn.lineTo(15, 19.5);
  horn.lineTo(8, 15);
  horn.lineTo(3, 15);
  horn.closeSubpath();
  p.fillPath(horn, colour);
  p.fillRect(QRectF(6, 15, 3, 5), colour);
  p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(18, 12), QPointF(21.5, 12));
  p.drawLine(QPointF(18, 7.5), QPointF(20.5, 5.5));
  p.drawLine(QPointF(18, 16.5), QPointF(20.5, 18.5));
  p.restore();
}

}  // namespace

namespace {

using NoticeValue = container::AsyncValue<std::shared_ptr<const XbNoticeState>>;

// The state whose notices were opened last, so that the pill goes before the list is read again.
class OpenedSnapshot final : public container::Notifier<std::shared_ptr<const XbNoticeState>> {
 public:
  std::shared_ptr<const XbNoticeState> build() override { return nullptr; }
  void set(std::shared_ptr<const XbNoticeState> state) { setState(std::move(state)); }
};
const container::NotifierProvider<OpenedSnapshot> openedSnapshotProvider("openedSnapshotProvider",
                                                                          container::Lifetime::autoDispose);

}  // namespace

XbNoticePill::XbNoticePill(XbNoticeContext context, bool large, QWidget* parent)
    : QWidget(parent), _context(std::move(context)), _large(large), _staleClock(*_context.clock) {
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAccessibleName(QStringLiteral("有新公告"));
  _watcher = new brisel::ScopeWatcher(this, [this] {
    _tokens = &XbTokens::of(*_watcher);
    _primary = brisel::Theme::colorSchemeOf(*_watcher).primary;
    update();
  });
  _watcher->refreshNow();
  _awareness = new XbRouteAwareness(this, [this](bool inFront) { _frontChanged(inFront); });
  if (container::ProviderContainer* c = _context.container) {
    _state = c->listen(noticeStateProvider, [this](const NoticeValue& next) {
      if (!next.isLoading()) _staleClock.restart();
      _stateChanged();
    });
    _snapshot = c->listen(openedSnapshotProvider, [this](const std::shared_ptr<const XbNoticeState>&) { _changed(); });
    _recoverySource = std::make_unique<XbPanelRecoverySource>(*c);
  }
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive) _refreshIfStale();
  });
  _stateChanged();
}

XbNoticePill::~XbNoticePill() {
  // Destroying the widget hides it after these members are gone: the awareness must not tell of
  // that hiding to a pill half taken apart.
  delete _awareness;
  _awareness = nullptr;
  _recovery = {};
}

bool XbNoticePill::shows() const {
  if (!_context.container) return false;
  const NoticeValue value = _context.container->read(noticeStateProvider);
  const auto* state = value.valueOrNull();
  if (value.hasError() || !state || !*state || !(*state)->hasUnread) return false;
  return *state != _context.container->read(openedSnapshotProvider);
}

void XbNoticePill::_stateChanged() {
  // The read under way for the recovery: one completer per fetch, settled with it.
  const NoticeValue value = _context.container ? _context.container->read(noticeStateProvider) : NoticeValue::loading();
  if (value.isLoading()) {
    if (!_pending || _pending->isCompleted()) _pending = std::make_shared<async::Completer<void>>();
  } else if (_pending) {
    if (value.hasError()) _pending->completeError(value.error());
    else _pending->complete();
  }
  _changed();
}

void XbNoticePill::_changed() {
  updateGeometry();
  update();
}

QSize XbNoticePill::sizeHint() const {
  if (!shows()) return {0, 0};
  const NoticePillStyle& s = _large ? kLargePill : kSmallPill;
  const QFontMetricsF metrics(xbPixelFont(s.fontSize, 600));
  const double text = metrics.horizontalAdvance(QStringLiteral("有新公告"));
  const double height = std::max(s.iconSize, metrics.height()) + 2 * s.insetY;
  return QSize(int(std::ceil(s.insetX * 2 + s.iconSize + 4 + text)), int(std::ceil(height)));
}

void XbNoticePill::paintEvent(QPaintEvent*) {
  if (!shows()) return;
  const NoticePillStyle& s = _large ? kLargePill : kSmallPill;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  // The primary colour made readable on the pill's tint over the page.
  const Color tint = Color::alphaBlend(_primary.withOpacity(0.10), _tokens->background);
  const QColor primary = xbReadableWithMargin(_primary.toQColor(), tint.toQColor());
  p.setPen(QPen(_primary.withOpacity(0.22).toQColor(), 1));
  p.setBrush(tint.toQColor());
  p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
  const QRectF icon(s.insetX, (height() - s.iconSize) / 2, s.iconSize, s.iconSize);
  paintCampaign(p, icon, primary);
  p.setFont(xbPixelFont(s.fontSize, 600));
  p.setPen(primary);
  p.drawText(QRectF(icon.right() + 4, 0, width() - icon.right() - 4, height()), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("有新公告"));
}

void XbNoticePill::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) async::detach(_openNotices());
}

QCoro::Task<> XbNoticePill::_openNotices() {
  if (!shows() || _opening) co_return;
  _opening = true;
  container::ProviderContainer& c = *_context.container;
  const std::shared_ptr<const XbNoticeState> state = *c.read(noticeStateProvider).valueOrNull();
  if (const auto store = c.read(noticeReadStoreProvider)) store->markAllRead(state->notices, state->owner);
  // The pill goes at once, before the list is fetched again.
  c.read(openedSnapshotProvider.notifier())->set(state);
  const std::string api = c.read(apiEndpointProvider);
  const std::optional<QString> base = api.empty() ? std::nullopt : std::optional(QString::fromStdString(api));
  QPointer<XbNoticePill> self(this);
  try {
    auto showing = showNoticeSheet(this, state->notices, base, _context.launch);
    co_await std::move(showing);
  } catch (...) {
    if (self) self->_opening = false;
    throw;
  }
  if (self) self->_opening = false;
}

void XbNoticePill::_frontChanged(bool inFront) {
  const bool became = inFront && !_active;
  _active = inFront;
  if (!inFront) {
    _recovery = {};
    return;
  }
  if (!became) return;
  _listenRecovery();
  // One check once the frame that brought it to the front is drawn.
  QTimer::singleShot(0, this, [this] { _refreshIfStale(); });
}

void XbNoticePill::_listenRecovery() {
  if (!_context.container) return;
  container::ProviderContainer* c = _context.container;
  QPointer<XbNoticePill> self(this);
  XbAsyncReadRecovery recovery;
  recovery.read = [c] {
    const NoticeValue value = c->read(noticeStateProvider);
    return XbReadState{value.isLoading(), value.error()};
  };
  recovery.pending = [self] { return self ? self->_pending : nullptr; };
  recovery.retry = [c] { c->invalidate(noticeStateProvider); };
  recovery.current = [self, c] {
    return self && self->_active && c->read(authStateProvider) == AuthState::authenticated;
  };
  _recovery = listenAsyncReadRecovery(this, *_recoverySource, std::move(recovery), *_context.lifecycle);
}

void XbNoticePill::_refreshIfStale() {
  if (!_context.container || !_active || !_awareness->inFront() || _opening) return;
  if (_staleClock.elapsed() < kStaleAfter) return;
  // Failures are left to the recovery read.
  const NoticeValue value = _context.container->read(noticeStateProvider);
  if (value.isLoading() || value.hasError()) return;
  _staleClock.restart();
  _context.container->invalidate(noticeStateProvider);
}

namespace {

html::HtmlStyle textStyle(std::optional<double> size, std::optional<int> weight = {}, std::optional<QColor> colour = {}) {
  html::HtmlStyle style;
  style.fontSize = size;
  style.fontWeight = weight;
  style.color = colour;
  return style;
}

html::HtmlStyleSheet noticeStyleSheet(const XbTokens& tokens, Color primary, Color quote, Color link) {
  html::HtmlStyle body = textStyle(13, {}, tokens.textPrimary.toQColor());
  body.lineHeight = 1.65;
  html::HtmlStyle h4 = textStyle(13.5, 700);
  h4.marginTop = 4;
  h4.marginBottom = 10;
  html::HtmlStyle p;
  p.marginTop = 6;
  p.marginBottom = 6;
  html::HtmlStyle ul = p;
  ul.paddingLeft = 20;
  html::HtmlStyle li;
  li.marginTop = 2;
  li.marginBottom = 2;
  html::HtmlStyle a = textStyle({}, {}, link.toQColor());
  a.underline = false;
  html::HtmlStyle blockquote = textStyle({}, {}, tokens.textSecondary.toQColor());
  blockquote.block = true;
  blockquote.background = quote.toQColor();
  blockquote.borderLeftWidth = 3;
  blockquote.borderLeftColor = Color::lerp(primary, tokens.border, 0.5).toQColor();
  blockquote.paddingLeft = 13;
  blockquote.paddingRight = 13;
  blockquote.paddingTop = 7;
  blockquote.paddingBottom = 7;
  blockquote.marginTop = 8;
  blockquote.marginBottom = 8;
  blockquote.radius = 8;
  html::HtmlStyle code = textStyle(12);
  code.fontFamily = QStringLiteral("monospace");
  code.background = tokens.muted.toQColor();
  html::HtmlStyle emoji;
  emoji.fontFamily = QStringLiteral("Twemoji");
  return {{"body", body}, {"h4", h4}, {"p", p}, {"ul", ul}, {"li", li}, {"strong", textStyle({}, 700)},
          {"a", a}, {"blockquote", blockquote}, {"code", code}, {".xbemoji", emoji}};
}

constexpr double kNoticeDateGap = 10;
constexpr double kNoticeBodyGap = 8;

}  // namespace

NoticeItem::NoticeItem(XbNotice notice, Color quoteBackground, Color linkColor, const XbTokens& tokens,
                           Color primary, std::function<void(const QString&)> onLink, QWidget* parent)
    : QWidget(parent),
      _notice(std::move(notice)),
      _title(QString::fromStdString(_notice.title)),
      _date(formatXbDate(_notice.publishedAt)),
      _tokens(&tokens) {
  _body = new XbHtmlView(this);
  html::HtmlRenderOptions options;
  options.styleSheet = noticeStyleSheet(tokens, primary, quoteBackground, linkColor);
  _body->setHtml(html::markEmoji(html::noticeContentToHtml(QString::fromStdString(_notice.content)), html::xbEmojiPattern()), options);
  _body->setOnLink(std::move(onLink));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

namespace {

double titleHeight(const QString& title, double width) {
  const QFontMetricsF metrics(xbPixelFont(15, 700));
  return metrics.boundingRect(QRectF(0, 0, std::max(1.0, width), 1e6), Qt::TextWordWrap, title).height();
}

double dateWidth(const QString& date) { return QFontMetricsF(xbPixelFont(11, 400)).horizontalAdvance(date); }

}  // namespace

int NoticeItem::heightForWidth(int width) const {
  const double titleWidth = width - kNoticeDateGap - dateWidth(_date);
  return int(std::ceil(titleHeight(_title, titleWidth) + kNoticeBodyGap + _body->heightForWidth(width)));
}

QSize NoticeItem::sizeHint() const { return {360, heightForWidth(360)}; }

void NoticeItem::resizeEvent(QResizeEvent*) {
  const double titleWidth = width() - kNoticeDateGap - dateWidth(_date);
  const int top = int(std::ceil(titleHeight(_title, titleWidth) + kNoticeBodyGap));
  _body->setGeometry(0, top, width(), _body->heightForWidth(width()));
}

void NoticeItem::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  const double date = dateWidth(_date);
  const double titleWidth = width() - kNoticeDateGap - date;
  p.setFont(xbPixelFont(15, 700));
  p.setPen(_tokens->textPrimary.toQColor());
  p.drawText(QRectF(0, 0, titleWidth, titleHeight(_title, titleWidth)), Qt::TextWordWrap, _title);
  p.setFont(xbPixelFont(11, 400));
  p.setPen(_tokens->textSecondary.toQColor());
  p.drawText(QRectF(width() - date, 0, date, QFontMetricsF(xbPixelFont(15, 700)).height()),
             Qt::AlignRight | Qt::AlignVCenter, _date);
}

namespace {

// The sheet's column: the title, the notices parted by dividers, the closing button.
class NoticeSheetPage : public QWidget {
 public:
  NoticeSheetPage(const std::vector<XbNotice>& notices, const XbTokens& tokens, Color primary,
                  const std::optional<QString>& apiBase, UrlLauncher launch, std::function<void()> close)
      : _tokens(&tokens) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 20);
    column->setSpacing(12);
    _title = QStringLiteral("公告");
    column->addSpacing(int(QFontMetricsF(xbPixelFont(17, 700)).height()) + 6);

    auto* scroll = new brisel::ScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The plain scroll bar does not follow the panel's look; the wheel and the keys still scroll.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget;
    list->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    // The list stands on the sheet's surface.
    QPalette clear = scroll->palette();
    clear.setColor(QPalette::Window, Qt::transparent);
    clear.setColor(QPalette::Base, Qt::transparent);
    scroll->setPalette(clear);
    list->setPalette(clear);
    auto* items = new QVBoxLayout(list);
    items->setContentsMargins(0, 0, 0, 0);
    items->setSpacing(14);
    const Color quote = Color::alphaBlend(primary.withOpacity(0.05), tokens.surface);
    const QColor onSurface = html::ensureReadableColor(primary.toQColor(), tokens.surface.toQColor());
    const Color link(html::ensureReadableColor(onSurface, quote.toQColor()).rgba());
    for (size_t i = 0; i < notices.size(); ++i) {
      if (i > 0) {
        auto* divider = new QWidget;
        divider->setFixedHeight(1);
        divider->setAutoFillBackground(true);
        QPalette palette = divider->palette();
        palette.setColor(QPalette::Window, tokens.divider.toQColor());
        divider->setPalette(palette);
        items->addWidget(divider);
      }
      items->addWidget(new NoticeItem(notices[i], quote, link, tokens, primary,
                                        [apiBase, launch](const QString& href) { openNoticeLink(href, apiBase, launch); }));
    }
    items->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);

    auto* done = new brisel::StyledButton(brisel::ButtonKind::filled);
    done->setText(QStringLiteral("我知道了"));
    // White on the brand in both brightnesses: the dark scheme's own text colour is too dark there.
    brisel::ButtonStyle onBrand;
    onBrand.foregroundColor = brisel::allStates(Color(0xFFFFFFFF));
    done->setStyle(onBrand);
    done->setFixedHeight(50);
    done->setOnPressed(std::move(close));
    column->addWidget(done);
    setMinimumSize(360, 420);
  }

  QSize sizeHint() const override { return {420, 560}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    // The sheet's frame paints the surface with its rounded corners: a fill here would square them.
    QPainter p(this);
    p.setFont(xbPixelFont(17, 700));
    p.setPen(_tokens->textPrimary.toQColor());
    p.drawText(QRectF(20, 18, width() - 40, QFontMetricsF(xbPixelFont(17, 700)).height()), Qt::AlignCenter, _title);
  }

 private:
  const XbTokens* _tokens;
  QString _title;
};

}  // namespace

QWidget* makeNoticeSheetContent(const std::vector<XbNotice>& notices, const XbTokens& tokens, Color primary,
                                const std::optional<QString>& apiBase, UrlLauncher launch, std::function<void()> close) {
  return new NoticeSheetPage(notices, tokens, primary, apiBase, std::move(launch), std::move(close));
}

QCoro::Task<> showNoticeSheet(QWidget* from, std::vector<XbNotice> notices, std::optional<QString> apiBase,
                              UrlLauncher launch) {
  auto opening = showXbSheet(from, [from, &notices, &apiBase, &launch] {
    brisel::ScopeWatcher watcher(from, [] {});
    const XbTokens& tokens = XbTokens::of(watcher);
    const Color primary = brisel::Theme::colorSchemeOf(watcher).primary;
    auto content = std::make_shared<QPointer<QWidget>>();
    *content = makeNoticeSheetContent(notices, tokens, primary, apiBase, launch, [content] {
      if (*content) closeXbSheet(*content);
    });
    return content->data();
  });
  co_await std::move(opening);
}

}  // namespace korvel::xboard
