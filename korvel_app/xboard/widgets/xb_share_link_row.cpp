#include "korvel_app/xboard/widgets/xb_share_link_row.h"

#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyle>
#include <cmath>

#include "brisel_ui/core/scope.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/xboard/widgets/xb_html_view.h"
#include "korvel_app/xboard/widgets/xb_kit.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "korvel_app/xboard/widgets/xb_toast.h"
#include "platform/async/detach.h"

namespace korvel::xboard {

namespace {

constexpr double kLinkIconBox = 36;
constexpr double kCopyButtonBox = 38;
constexpr double kRowGap = 12;
constexpr double kLinkRowHeight = 56;
constexpr double kLinkLabelSize = 14;
constexpr double kCopyBusySize = 12;
constexpr int kLinksCardMaxWidth = 440;

const QString& copyBusyText() {
  static const QString text = QStringLiteral("正在复制…");
  return text;
}

// Two chain links across the diagonal.
void paintLinkIcon(QPainter& p, const QRectF& box, const QColor& colour) {
  p.save();
  p.translate(box.center());
  p.rotate(-45);
  const double s = box.width() / 24;
  p.scale(s, s);
  p.setPen(QPen(colour, 2.2, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(-10, -3.5, 10, 7), 3.5, 3.5);
  p.drawRoundedRect(QRectF(0, -3.5, 10, 7), 3.5, 3.5);
  p.drawLine(QPointF(-3.5, 0), QPointF(3.5, 0));
  p.restore();
}

// Two sheets, the front one over the back one's corner.
void paintCopyIcon(QPainter& p, const QRectF& box, const QColor& colour) {
  p.save();
  p.translate(box.topLeft());
  const double s = box.width() / 24;
  p.scale(s, s);
  p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  QPainterPath back;
  back.moveTo(15, 5);
  back.lineTo(15, 4.5);
  back.arcTo(QRectF(11, 2.5, 4, 4), 0, 90);
  back.lineTo(5.5, 2.5);
  back.arcTo(QRectF(3.5, 2.5, 4, 4), 90, 90);
  back.lineTo(3.5, 15);
  back.arcTo(QRectF(3.5, 13, 4, 4), 180, 90);
  back.lineTo(6, 17);
  p.drawPath(back);
  p.drawRoundedRect(QRectF(8.5, 7.5, 12, 14), 2, 2);
  p.restore();
}

}  // namespace

QString shareLinkCopyText(const QString& address, const std::optional<QString>& inviteCode) {
  QString text = QStringLiteral("下载地址：") + address +
                 QStringLiteral("\n温馨提示：请勿在微信 / QQ 等 App 内直接打开，请复制链接到浏览器中打开下载。");
  if (inviteCode && !inviteCode->trimmed().isEmpty())
    text += QStringLiteral("\n注册时填写我的邀请码：") + inviteCode->trimmed();
  return text;
}

const QString& XbShareLinkRow::primaryLabel() {
  static const QString label = QStringLiteral("主要地址");
  return label;
}

const QString& XbShareLinkRow::backupLabel() {
  static const QString label = QStringLiteral("备用地址");
  return label;
}

XbShareLinkRow::XbShareLinkRow(QString label, QString address, std::optional<QString> inviteCode, CopyText copy,
                               Confirm confirm, QWidget* parent)
    : QWidget(parent),
      _label(std::move(label)),
      _address(std::move(address)),
      _inviteCode(std::move(inviteCode)),
      _copyText(std::move(copy)),
      _confirm(std::move(confirm)) {
  if (!_copyText) {
    _copyText = [](QString text) -> QCoro::Task<bool> {
      QClipboard* clipboard = QGuiApplication::clipboard();
      if (!clipboard) co_return false;
      clipboard->setText(text);
      co_return true;
    };
  }
  if (!_confirm) _confirm = [this](const QString& message, bool) { XbCenterToast::showShort(this, message); };
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAccessibleName(_label);
  _watcher = new brisel::ScopeWatcher(this, [this] {
    _tokens = &XbTokens::of(*_watcher);
    _brand = brisel::Theme::colorSchemeOf(*_watcher).primary;
    update();
  });
  _watcher->refreshNow();
}

QRectF XbShareLinkRow::copyArea() const {
  const double top = (height() - kCopyButtonBox) / 2;
  if (!_copying) return QRectF(width() - kCopyButtonBox, top, kCopyButtonBox, kCopyButtonBox);
  const double text = QFontMetricsF(xbPixelFont(kCopyBusySize, 500)).horizontalAdvance(copyBusyText());
  return QRectF(width() - text - 8, top, text + 8, kCopyButtonBox);
}

QSize XbShareLinkRow::sizeHint() const { return QSize(320, int(kLinkRowHeight)); }

QSize XbShareLinkRow::minimumSizeHint() const {
  const double busy = QFontMetricsF(xbPixelFont(kCopyBusySize, 500)).horizontalAdvance(copyBusyText()) + 8;
  const double label = QFontMetricsF(xbPixelFont(kLinkLabelSize, 600)).horizontalAdvance(_label);
  return QSize(int(std::ceil(kLinkIconBox + kRowGap + label + kRowGap + std::max(kCopyButtonBox, busy))),
               int(kLinkRowHeight));
}

void XbShareLinkRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF icon(0, (height() - kLinkIconBox) / 2, kLinkIconBox, kLinkIconBox);
  p.setPen(Qt::NoPen);
  p.setBrush(_tokens->muted.toQColor());
  p.drawRoundedRect(icon, 10, 10);
  paintLinkIcon(p, icon.adjusted(8, 8, -8, -8), _tokens->textSecondary.toQColor());

  // Only the label: the address itself stays off the screen.
  const QRectF action = copyArea();
  const double textLeft = icon.right() + kRowGap;
  const double textWidth = std::max(0.0, action.left() - kRowGap - textLeft);
  const QFont labelFont = xbPixelFont(kLinkLabelSize, 600);
  const QFontMetricsF labelMetrics(labelFont);
  p.setFont(labelFont);
  p.setPen(_tokens->textPrimary.toQColor());
  p.drawText(QRectF(textLeft, 0, textWidth, height()), Qt::AlignLeft | Qt::AlignVCenter,
             labelMetrics.elidedText(_label, Qt::ElideRight, textWidth));

  if (_copying) {
    p.setFont(xbPixelFont(kCopyBusySize, 500));
    p.setPen(_tokens->textSecondary.toQColor());
    p.drawText(action, Qt::AlignRight | Qt::AlignVCenter, copyBusyText());
  } else {
    paintCopyIcon(p, QRectF(action.center().x() - 10, action.center().y() - 10, 20, 20), _brand.toQColor());
  }
}

void XbShareLinkRow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || _copying) return;
  if (copyArea().contains(event->position())) copy();
}

void XbShareLinkRow::copy() {
  if (!_copying) async::detach(_copy());
}

QCoro::Task<> XbShareLinkRow::_copy() {
  if (_copying) co_return;
  _copying = true;
  update();
  QPointer<XbShareLinkRow> self(this);
  const bool withCode = _inviteCode && !_inviteCode->trimmed().isEmpty();
  const QString label = _label;
  const Confirm confirm = _confirm;
  bool copied = false;
  try {
    auto copying = _copyText(shareLinkCopyText(_address, _inviteCode));
    copied = co_await std::move(copying);
  } catch (...) {
    copied = false;
  }
  if (!self) co_return;
  if (!copied) confirm(QStringLiteral("复制失败，请重试"), false);
  else confirm(withCode ? QStringLiteral("已复制下载链接与邀请码") : QStringLiteral("已复制") + label, true);
  if (!self) co_return;
  self->_copying = false;
  self->update();
}

XbShareLinksCard::XbShareLinksCard(QString url, QString backupUrl, std::optional<QString> inviteCode,
                                   XbShareLinkRow::CopyText copy, XbShareLinkRow::Confirm confirm, QWidget* parent)
    : QWidget(parent), _maxWidth(kLinksCardMaxWidth) {
  std::vector<QWidget*> rows;
  rows.push_back(new XbShareLinkRow(XbShareLinkRow::primaryLabel(), std::move(url), inviteCode, copy, confirm));
  if (!backupUrl.isEmpty())
    rows.push_back(new XbShareLinkRow(XbShareLinkRow::backupLabel(), std::move(backupUrl), inviteCode, copy, confirm));
  for (QWidget* row : rows) _rows.push_back(static_cast<XbShareLinkRow*>(row));
  _card = new XbListCard(std::move(rows), this);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void XbShareLinksCard::fillWidth() {
  _maxWidth = QWIDGETSIZE_MAX;
  updateGeometry();
  resizeEvent(nullptr);
}

QSize XbShareLinksCard::sizeHint() const {
  return QSize(kLinksCardMaxWidth, _card->heightForWidth(kLinksCardMaxWidth));
}

QSize XbShareLinksCard::minimumSizeHint() const {
  const int w = _card->card()->minimumSizeHint().width();
  return QSize(w, heightForWidth(w));
}

int XbShareLinksCard::heightForWidth(int width) const {
  return _card->heightForWidth(std::min(width, _maxWidth));
}

void XbShareLinksCard::resizeEvent(QResizeEvent*) {
  // At most 440 wide (unless it fills the width), at the start of the line.
  const int w = std::min(width(), _maxWidth);
  _card->setGeometry(QStyle::visualRect(layoutDirection(), rect(), QRect(0, 0, w, height())));
}

}  // namespace korvel::xboard
