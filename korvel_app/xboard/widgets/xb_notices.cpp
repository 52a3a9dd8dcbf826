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
#include "brisel_ui/overlays/sheets.h"
#include "brisel_ui/overlays/snap_sheet.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/xboard/html/panel_text.h"
#include "korvel_app/xboard/html/readable_color.h"
#include "korvel_app/xboard/widgets/xb_html_view.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "platform/async/detach.h"
#include "platform/http/loopback.h"

namespace korvel::xboard {

using brisel::Color;

UrlLauncher systemUrlLauncher() {
  return [](const QUrl& url) { QDesktopServices::openUrl(url); };
}

void openNoticeLink(const QString& link, const std::optional<QString>& base, const UrlLauncher& launch) {
  try {
    const std::optional<QUrl> target = html::resolveTutorialLink(link, base);
    if (!target || !launch) return;
    const QString scheme = target->scheme().toLower();
    // Plain http leaves the machine in the clear: only loopback, for tests and stand-ins.
    const bool allowed = scheme == QLatin1String("https") || scheme == QLatin1String("mailto") ||
                         scheme == QLatin1String("tel") ||
                         (scheme == QLatin1String("http") && http::isLoopbackHost(target->host()));
    if (allowed) launch(*target);
  } catch (...) {
    // A link that cannot be opened does nothing.
  }
}

XbNoticeFeed::XbNoticeFeed(Fetch fetch) : _fetch(std::move(fetch)) {}

XbNoticeFeed::~XbNoticeFeed() { *_alive = false; }

void XbNoticeFeed::refresh() {
  const int generation = ++_generation;
  _status = Status::loading;
  _state.reset();
  _notify();
  async::detach(_run(generation));
}

QCoro::Task<> XbNoticeFeed::_run(int generation) {
  std::shared_ptr<bool> alive = _alive;
  ++_fetches;
  std::optional<XbNoticeState> answer;
  try {
    answer = co_await _fetch();
  } catch (...) {
    answer.reset();
  }
  if (!*alive || generation != _generation) co_return;
  if (answer) {
    _state = std::make_shared<const XbNoticeState>(std::move(*answer));
    _status = Status::ready;
  } else {
    _status = Status::failed;
  }
  _notify();
}

int XbNoticeFeed::listen(std::function<void()> changed) {
  _listeners.emplace_back(++_nextListener, std::move(changed));
  return _nextListener;
}

void XbNoticeFeed::unlisten(int id) {
  std::erase_if(_listeners, [&](const auto& entry) { return entry.first == id; });
}

void XbNoticeFeed::_notify() {
  const auto listeners = _listeners;
  for (const auto& [id, changed] : listeners) changed();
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
  if (_context.feed) {
    _listener = _context.feed->listen([this] {
      if (_context.feed->status() != XbNoticeFeed::Status::loading) _staleClock.restart();
      _changed();
    });
  }
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive) _refreshIfStale();
  });
  _changed();
}

XbNoticePill::~XbNoticePill() {
  if (_context.feed && _listener >= 0) _context.feed->unlisten(_listener);
}

bool XbNoticePill::shows() const {
  if (!_context.feed || _context.feed->status() != XbNoticeFeed::Status::ready) return false;
  const auto state = _context.feed->state();
  return state && state->hasUnread && state != _openedSnapshot;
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
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) _openNotices();
}

void XbNoticePill::_openNotices() {
  if (!shows() || _opening) return;
  _opening = true;
  const auto state = _context.feed->state();
  if (_context.store) _context.store->markOpened(state->notices, state->scope);
  // The pill goes at once, before the list is fetched again.
  _openedSnapshot = state;
  _changed();
  QPointer<XbNoticePill> self(this);
  _sheet = showNoticeSheet(this, state->notices, _context.apiBase, _context.launch, [self] {
    if (self) self->_opening = false;
  });
  if (!_sheet) _opening = false;
}

void XbNoticePill::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!_visible) {
    _visible = true;
    QTimer::singleShot(0, this, [this] { _refreshIfStale(); });
  }
}

void XbNoticePill::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  _visible = false;
}

void XbNoticePill::_refreshIfStale() {
  if (!_context.feed || !_visible || _opening) return;
  if (_staleClock.elapsed() < kStaleAfter) return;
  // Failures are left to the recovery read.
  if (_context.feed->status() != XbNoticeFeed::Status::ready) return;
  _staleClock.restart();
  _context.feed->refresh();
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
    : QWidget(parent), _notice(std::move(notice)), _tokens(&tokens) {
  _body = new XbHtmlView(this);
  html::HtmlRenderOptions options;
  options.styleSheet = noticeStyleSheet(tokens, primary, quoteBackground, linkColor);
  _body->setHtml(html::wrapEmojiSpans(html::noticeContentToHtml(_notice.content)), options);
  _body->setOnLink(std::move(onLink));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

namespace {

double titleHeight(const QString& title, double width) {
  const QFontMetricsF metrics(xbPixelFont(15, 700));
  return metrics.boundingRect(QRectF(0, 0, std::max(1.0, width), 1e6), Qt::TextWordWrap, title).height();
}

QString noticeDate(const QDateTime& time) { return time.toString(QStringLiteral("yyyy-MM-dd")); }

double dateWidth(const QDateTime& time) {
  return QFontMetricsF(xbPixelFont(11, 400)).horizontalAdvance(noticeDate(time));
}

}  // namespace

int NoticeItem::heightForWidth(int width) const {
  const double titleWidth = width - kNoticeDateGap - dateWidth(_notice.createdAt);
  return int(std::ceil(titleHeight(_notice.title, titleWidth) + kNoticeBodyGap + _body->heightForWidth(width)));
}

QSize NoticeItem::sizeHint() const { return {360, heightForWidth(360)}; }

void NoticeItem::resizeEvent(QResizeEvent*) {
  const double titleWidth = width() - kNoticeDateGap - dateWidth(_notice.createdAt);
  const int top = int(std::ceil(titleHeight(_notice.title, titleWidth) + kNoticeBodyGap));
  _body->setGeometry(0, top, width(), _body->heightForWidth(width()));
}

void NoticeItem::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  const double date = dateWidth(_notice.createdAt);
  const double titleWidth = width() - kNoticeDateGap - date;
  p.setFont(xbPixelFont(15, 700));
  p.setPen(_tokens->textPrimary.toQColor());
  p.drawText(QRectF(0, 0, titleWidth, titleHeight(_notice.title, titleWidth)), Qt::TextWordWrap, _notice.title);
  p.setFont(xbPixelFont(11, 400));
  p.setPen(_tokens->textSecondary.toQColor());
  p.drawText(QRectF(width() - date, 0, date, QFontMetricsF(xbPixelFont(15, 700)).height()),
             Qt::AlignRight | Qt::AlignVCenter, noticeDate(_notice.createdAt));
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

    auto* scroll = new QScrollArea;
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
    QPainter p(this);
    p.fillRect(rect(), _tokens->surface.toQColor());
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

QWidget* showNoticeSheet(QWidget* from, const std::vector<XbNotice>& notices, const std::optional<QString>& apiBase,
                         UrlLauncher launch, std::function<void()> onClosed) {
  brisel::ScopeWatcher watcher(from, [] {});
  const XbTokens& tokens = XbTokens::of(watcher);
  const Color primary = brisel::Theme::colorSchemeOf(watcher).primary;
  auto sheet = std::make_shared<QPointer<QWidget>>();
  QWidget* content = makeNoticeSheetContent(notices, tokens, primary, apiBase, std::move(launch), [sheet] {
    if (auto* modal = dynamic_cast<brisel::ModalSheet*>(sheet->data())) modal->close();
    else if (auto* snap = dynamic_cast<brisel::SnapSheetRoute*>(sheet->data())) snap->dismiss();
  });
  *sheet = brisel::showSheet(from, content, std::move(onClosed), {.backgroundColor = tokens.surface});
  return *sheet;
}

}  // namespace korvel::xboard
