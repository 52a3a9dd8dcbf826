#include "korvel_app/screens/mitm/hex_view.h"

#include <QByteArray>
#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "brisel_ui/core/scope.h"
#include "brisel_ui/lists/floating_scrollbar.h"
#include "brisel_ui/overlays/banner.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/page_layout.h"
#include "platform/async/background.h"
#include "platform/async/detach.h"

namespace korvel::screens::mitm {

namespace {

struct HexViewStyle {
  QString fontFamily = QStringLiteral("JetBrainsMono");
  // The rows' horizontal padding on each side; the row must fit in the rest.
  double sidePadding = 16;
  double topPadding = 8;
  double bottomPadding = 20;
  // Added to the measured line height of a row.
  double rowGap = 4;
  // Below the truncated note.
  double noteGap = 8;
  // One wheel notch moves three of these, as in the kit's lists.
  int wheelStep = 20;
};
const HexViewStyle kHexView;

constexpr char kHexDigits[] = "0123456789abcdef";

QString encodeBase64(List<std::uint8_t> bytes) {
  const auto& items = bytes.items();
  return QString::fromLatin1(
      QByteArray::fromRawData(reinterpret_cast<const char*>(items.data()), qsizetype(items.size())).toBase64());
}

QCoro::Task<> copyBase64(QPointer<QWidget> page, List<std::uint8_t> bytes) {
  const QString text = co_await async::runInBackground(&encodeBase64, std::move(bytes));
  QGuiApplication::clipboard()->setText(text);
  if (page) brisel::showBanner(l10n::currentAppLocalizations().copySuccess());
}

}  // namespace

int mitmHexOffsetDigits(std::size_t length) {
  int digits = 1;
  for (std::size_t rest = length >> 4; rest != 0; rest >>= 4) ++digits;
  return std::max(6, digits);
}

int mitmHexBytesPerRow(int offsetDigits, double zeroWidth, double availableWidth) {
  for (const int b : {16, 12, 8})
    if ((offsetDigits + 4 * b + 3) * zeroWidth <= availableWidth) return b;
  return 4;
}

QString mitmHexRowText(std::span<const std::uint8_t> bytes, std::size_t row, int bytesPerRow, int offsetDigits) {
  const std::size_t b = std::size_t(std::max(1, bytesPerRow));
  const std::size_t first = row * b;
  QString text(offsetDigits + 2 + 4 * int(b) + 1, QLatin1Char(' '));
  QChar* out = text.data();
  for (int i = offsetDigits - 1, shift = 0; i >= 0; --i, shift += 4)
    out[i] = QLatin1Char(shift < 64 ? kHexDigits[(first >> shift) & 0xf] : '0');
  QChar* hex = out + offsetDigits + 2;
  QChar* chars = hex + 3 * b + 1;
  for (std::size_t k = 0; k < b; ++k) {
    if (first + k >= bytes.size()) {
      // Past the end: the hex column keeps its blanks, the character column ends here.
      text.truncate(int(chars - out + k));
      break;
    }
    const std::uint8_t byte = bytes[first + k];
    hex[3 * k] = QLatin1Char(kHexDigits[byte >> 4]);
    hex[3 * k + 1] = QLatin1Char(kHexDigits[byte & 0xf]);
    chars[k] = QLatin1Char(byte >= 32 && byte <= 126 ? char(byte) : '.');
  }
  return text;
}

namespace detail {

HexRows::HexRows(List<std::uint8_t> bytes, bool truncated, QWidget* parent)
    : QAbstractScrollArea(parent),
      _bytes(std::move(bytes)),
      _truncated(truncated),
      _offsetDigits(mitmHexOffsetDigits(_bytes.size())),
      _watcher(new brisel::ScopeWatcher(this, [this] { _readScopes(); })) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setAutoFillBackground(false);
  verticalScrollBar()->setSingleStep(kHexView.wheelStep);
  _watcher->refreshNow();
}

std::size_t HexRows::rowCount() const {
  const std::size_t b = std::size_t(_bytesPerRow);
  return (_bytes.size() + b - 1) / b;
}

double HexRows::_noteHeight() const { return _truncated ? QFontMetricsF(_noteFont).height() + kHexView.noteGap : 0; }

double HexRows::rowsTop() const { return _top + _noteHeight(); }

std::pair<std::size_t, std::size_t> HexRows::visibleRows() const {
  if (_lineHeight <= 0) return {0, 0};
  const double top = verticalScrollBar()->value() - rowsTop();
  const double bottom = top + viewport()->height();
  const std::size_t count = rowCount();
  const auto rowAt = [&](double y) { return std::size_t(std::clamp(std::floor(y / _lineHeight), 0.0, double(count))); };
  return {rowAt(top), std::min(count, rowAt(bottom) + 1)};
}

QString HexRows::rowText(std::size_t row) const {
  return mitmHexRowText(_bytes.items(), row, _bytesPerRow, _offsetDigits);
}

void HexRows::_readScopes() {
  const brisel::ThemeData& theme = brisel::Theme::of(*_watcher);
  brisel::TextStyle style = brisel::resolveAppTextStyle(brisel::AppTextStyle::footnote, theme);
  style.fontFamily = kHexView.fontFamily;
  _font = style.toFont();
  // Bytes print as themselves: no ligatures may merge "!=" or "->" into one glyph.
  _font.setStyleStrategy(QFont::PreferNoShaping);
  _top = topInsetOf(*_watcher) + kHexView.topPadding;
  _bottom = bottomInsetOf(*_watcher) + kHexView.bottomPadding;
  _color = theme.colorScheme().onSurface.toQColor();
  const brisel::TextStyle note = mutedFootnoteStyleOf(theme);
  _noteFont = note.toFont();
  _noteColor = note.color ? note.color->toQColor() : _color;
  const QFontMetricsF metrics(_font);
  _zeroWidth = metrics.horizontalAdvance(QLatin1Char('0'));
  _lineHeight = metrics.height() + kHexView.rowGap;
  _relayout();
}

void HexRows::_relayout() {
  _bytesPerRow = mitmHexBytesPerRow(_offsetDigits, _zeroWidth, width() - 2 * kHexView.sidePadding);
  const double content = rowsTop() + double(rowCount()) * _lineHeight + _bottom;
  QScrollBar* bar = verticalScrollBar();
  bar->setPageStep(viewport()->height());
  bar->setRange(0, std::max(0, int(std::ceil(content)) - viewport()->height()));
  viewport()->update();
}

void HexRows::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  _relayout();
}

void HexRows::scrollContentsBy(int, int) { viewport()->update(); }

void HexRows::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  painter.setRenderHint(QPainter::TextAntialiasing);
  const double scroll = verticalScrollBar()->value();
  const double left = kHexView.sidePadding;
  const double right = viewport()->width() - kHexView.sidePadding;
  if (_truncated) {
    painter.setFont(_noteFont);
    painter.setPen(_noteColor);
    const QFontMetricsF metrics(_noteFont);
    const QString note = l10n::currentAppLocalizations().httpBodyTruncated();
    painter.drawText(QPointF(left, _top - scroll + metrics.ascent()),
                     metrics.elidedText(note, Qt::ElideRight, right - left));
  }
  painter.setFont(_font);
  painter.setPen(_color);
  const double ascent = QFontMetricsF(_font).ascent() + kHexView.rowGap / 2;
  const auto [first, last] = visibleRows();
  const double top = rowsTop() - scroll;
  for (std::size_t row = first; row < last; ++row)
    painter.drawText(QPointF(left, top + double(row) * _lineHeight + ascent), rowText(row));
}

}  // namespace detail

namespace {

brisel::FloatingScrollbar* hexBodyOf(List<std::uint8_t> bytes, bool truncated) {
  auto* rows = new detail::HexRows(std::move(bytes), truncated);
  return new brisel::FloatingScrollbar(rows, rows->verticalScrollBar(), {});
}

}  // namespace

MitmHexView::MitmHexView(const QString& title, List<std::uint8_t> bytes, bool truncated, QWidget* parent)
    : Scaffold(hexBodyOf(bytes, truncated),
               ScaffoldOptions{.title = title,
                               .menuItems = {{.label = l10n::currentAppLocalizations().copyAsBase64(),
                                              .icon = glyphs::copy().get(),
                                              .onTap = [this] { copyAsBase64(); }}}},
               parent),
      _rows(static_cast<detail::HexRows*>(static_cast<brisel::FloatingScrollbar*>(body())->child())),
      _bytes(std::move(bytes)) {}

void MitmHexView::copyAsBase64() { async::detach(copyBase64(QPointer<QWidget>(this), _bytes)); }

}  // namespace korvel::screens::mitm
