#include "korvel_app/xboard/pages/invite_commission_cards.h"

#include <QFontMetricsF>
#include <QGridLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "brisel_ui/overlays/anchored_popup.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_glyphs.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "korvel_app/xboard/xb_format.h"

namespace korvel::xboard::detail {

namespace {

using brisel::Color;

struct StatTileStyle {
  QMarginsF inset{14, 14, 14, 14};
  double iconBox = 28;
  double iconBoxRadius = 8;
  double iconSize = 18;
  double iconTintAlpha = 0.12;
  double iconGap = 8;
  double labelSize = 12.5;
  double rowGap = 10;
  double valueSize = 22;
  int valueWeight = 700;
  double unitSize = 12;
  double unitGap = 3;
};
constexpr StatTileStyle kStatTile;

struct PendingTipStyle {
  double iconSize = 16;
  double iconGap = 6;
  double fontSize = 12;
  double lineHeight = 1.6;
  QMarginsF padding{6, 2, 6, 2};
};
constexpr PendingTipStyle kPendingTip;

struct FlowStyle {
  double circle = 40;
  double iconSize = 22;
  // Room above the circles for the highlighted step's shadow.
  double top = 4;
  double labelGap = 8;
  double labelSize = 12.5;
  int labelWeight = 500;
  double connectorWidth = 2;
  double connectorInset = 6;
  double connectorAlpha = 0.25;
  double dividerGap = 14;
  double sentenceSize = 13;
  double sentenceLineHeight = 1.6;
  int emphasizedWeight = 600;
  int rateWeight = 700;
  double tintAlpha = 0.08;
  double tintBorderAlpha = 0.3;
  double shadowAlpha = 0.35;
  QPointF shadowOffset{0, 4};
  double shadowBlur = 10;
};
constexpr FlowStyle kFlow;

struct BoxStyle {
  double minHeight = 48;
  double radius = 12;
  double borderWidth = 1;
  QMarginsF padding{14, 8, 14, 8};
};
constexpr BoxStyle kBox;

struct TransferStyle {
  QMarginsF padding{14, 14, 14, 14};
  double radius = 14;
  double arrowSize = 18;
  double arrowGap = 12;
  double labelSize = 12;
  double labelGap = 4;
  double amountSize = 18;
  int amountWeight = 700;
};
constexpr TransferStyle kTransfer;

struct RecordStyle {
  QMarginsF padding{2, 10, 2, 10};
  double square = 36;
  double squareRadius = 10;
  double tintAlpha = 0.12;
  double iconSize = 18;
  double gap = 12;
  double titleSize = 14;
  int titleWeight = 500;
  double lineGap = 2;
  double timeSize = 12;
  double amountSize = 15;
  int amountWeight = 700;
};
constexpr RecordStyle kRecord;

const QString kFlowLabel = QStringLiteral("返佣流程");

double lineOf(const brisel::TextStyle& style) { return style.lineHeight().value_or(style.fontSize * 1.35); }

QColor colorOf(const brisel::TextStyle& style) { return style.color.value_or(Color(0xFF000000)).toQColor(); }

// Lays `text` out in lines no wider than `width`, each `lineHeight` tall; answers the height.
double wrapLines(QTextLayout& layout, double width, double lineHeight) {
  layout.beginLayout();
  double y = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(std::max(1.0, width));
    line.setPosition(QPointF(0, y + (lineHeight - line.height()) / 2));
    y += lineHeight;
  }
  layout.endLayout();
  return y;
}

void paintElided(QPainter& painter, const brisel::TextStyle& style, const QRectF& area, const QString& text,
                 Qt::Alignment alignment) {
  const QFont font = style.toFont();
  painter.setFont(font);
  painter.setPen(colorOf(style));
  painter.drawText(area, alignment, QFontMetricsF(font).elidedText(text, Qt::ElideRight, area.width()));
}


struct FlowStep {
  const brisel::GlyphPtr& (*glyph)();
  const char* label;
};
const std::array<FlowStep, FlowBody::kStepCount> kFlowSteps{{{glyphs::share, "分享"},
                                                              {glyphs::download, "下载"},
                                                              {glyphs::personAdd, "注册"},
                                                              {glyphs::cart, "购买"},
                                                              {glyphs::redeem, "返佣"}}};

}  // namespace

// ---- statistics

StatTileBody::StatTileBody(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  _watcher = new brisel::ScopeWatcher(this, [this] { refresh(); });
  _watcher->refreshNow();
}

void StatTileBody::refresh() {
  const brisel::ThemeData& theme = brisel::Theme::of(*_watcher);
  const brisel::Measure* measure = screens::measureIn(*_watcher);
  const XbTokens& tokens = XbTokens::of(*_watcher);
  _brand = theme.colorScheme().primary;
  _labelStyle = xbTextStyle(theme, measure, kStatTile.labelSize, 400, tokens.textSecondary);
  _valueStyle = xbTextStyle(theme, measure, kStatTile.valueSize, kStatTile.valueWeight, tokens.textPrimary, 1.25);
  _unitStyle = xbTextStyle(theme, measure, kStatTile.unitSize, 400, tokens.textSecondary);
  updateGeometry();
  update();
}

QSize StatTileBody::sizeHint() const {
  const double first = std::max(kStatTile.iconBox, lineOf(_labelStyle));
  const double value = QFontMetricsF(_valueStyle.toFont()).horizontalAdvance(_props.value);
  const double unit = _props.unit ? kStatTile.unitGap + QFontMetricsF(_unitStyle.toFont()).horizontalAdvance(*_props.unit) : 0;
  const double label = kStatTile.iconBox + kStatTile.iconGap + QFontMetricsF(_labelStyle.toFont()).horizontalAdvance(_props.label);
  return QSize(std::ceil(std::max(label, value + unit)), std::ceil(first + kStatTile.rowGap + lineOf(_valueStyle)));
}

QSize StatTileBody::minimumSizeHint() const { return {int(kStatTile.iconBox), sizeHint().height()}; }

void StatTileBody::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double first = std::max(kStatTile.iconBox, lineOf(_labelStyle));
  const QRectF box(0, (first - kStatTile.iconBox) / 2, kStatTile.iconBox, kStatTile.iconBox);
  painter.setPen(Qt::NoPen);
  painter.setBrush(_brand.withOpacity(kStatTile.iconTintAlpha).toQColor());
  painter.drawRoundedRect(box, kStatTile.iconBoxRadius, kStatTile.iconBoxRadius);
  if (_props.glyph) brisel::paintGlyphAt(painter, *_props.glyph, box.center(), _brand, kStatTile.iconSize, 0);
  const double labelX = kStatTile.iconBox + kStatTile.iconGap;
  paintElided(painter, _labelStyle, QRectF(labelX, 0, std::max(0.0, width() - labelX), first),
              _props.label, Qt::AlignLeft | Qt::AlignVCenter);

  // The unit shares the value's baseline.
  const QFont valueFont = _valueStyle.toFont();
  const QFontMetricsF valueMetrics(valueFont);
  const double valueTop = first + kStatTile.rowGap;
  const double baseline = valueTop + (lineOf(_valueStyle) - valueMetrics.height()) / 2 + valueMetrics.ascent();
  const double unitWidth =
      _props.unit ? kStatTile.unitGap + QFontMetricsF(_unitStyle.toFont()).horizontalAdvance(*_props.unit) : 0;
  const QString value = valueMetrics.elidedText(_props.value, Qt::ElideRight, std::max(0.0, width() - unitWidth));
  painter.setFont(valueFont);
  painter.setPen(colorOf(_valueStyle));
  painter.drawText(QPointF(0, baseline), value);
  if (_props.unit) {
    painter.setFont(_unitStyle.toFont());
    painter.setPen(colorOf(_unitStyle));
    painter.drawText(QPointF(valueMetrics.horizontalAdvance(value) + kStatTile.unitGap, baseline), *_props.unit);
  }
}

std::array<StatTileBody::Props, 4> StatsGrid::tilesOf(const XbInviteInfo& info) {
  return {{{glyphs::group(), QStringLiteral("已注册用户"), QString::number(info.registeredCount), QStringLiteral("人")},
           {glyphs::hourglass(), QStringLiteral("确认中佣金"), formatYuan(info.pendingCommissionYuan), std::nullopt},
           {glyphs::savings(), QStringLiteral("累计获得佣金"), formatYuan(info.totalCommissionYuan), std::nullopt},
           {glyphs::percent(), QStringLiteral("返佣比例"), QString::number(info.commissionRate), QStringLiteral("%")}}};
}

StatsGrid::StatsGrid(const XbInviteInfo& info, QWidget* parent) : QWidget(parent) {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  // The cards' shadow room already parts them.
  grid->setHorizontalSpacing(0);
  grid->setVerticalSpacing(2);
  const auto props = tilesOf(info);
  for (int i = 0; i < int(props.size()); ++i) {
    auto* body = new StatTileBody(props[i]);
    _tiles.push_back(body);
    grid->addWidget(new XbCard(body, {.inset = kStatTile.inset, .radius = 16}), i / 2, i % 2);
  }
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);
}

// ---- pending tip

PendingTip::PendingTip(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  _watcher = new brisel::ScopeWatcher(this, [this] { refresh(); });
  _watcher->refreshNow();
}

const QString& PendingTip::text() {
  static const QString text =
      QStringLiteral("「确认中佣金」为好友新订单产生的待确认返佣，将在 3 天后自动确认到账并计入佣金余额。");
  return text;
}

void PendingTip::refresh() {
  const brisel::ThemeData& theme = brisel::Theme::of(*_watcher);
  _brand = theme.colorScheme().primary;
  _style = xbTextStyle(theme, screens::measureIn(*_watcher), kPendingTip.fontSize, 400,
                       XbTokens::of(*_watcher).textSecondary, kPendingTip.lineHeight);
  updateGeometry();
  update();
}

QSize PendingTip::sizeHint() const { return {320, heightForWidth(320)}; }

int PendingTip::heightForWidth(int width) const {
  const QMarginsF& p = kPendingTip.padding;
  QTextLayout layout(text(), _style.toFont());
  const double textWidth = width - p.left() - p.right() - kPendingTip.iconSize - kPendingTip.iconGap;
  return int(std::ceil(wrapLines(layout, textWidth, lineOf(_style)) + p.top() + p.bottom()));
}

void PendingTip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QMarginsF& p = kPendingTip.padding;
  const double line = lineOf(_style);
  brisel::paintGlyphAt(painter, *screens::glyphs::info(), QPointF(p.left() + kPendingTip.iconSize / 2, p.top() + line / 2),
                       _brand, kPendingTip.iconSize, 0);
  const double x = p.left() + kPendingTip.iconSize + kPendingTip.iconGap;
  QTextLayout layout(text(), _style.toFont());
  wrapLines(layout, width() - x - p.right(), line);
  painter.setPen(colorOf(_style));
  layout.draw(&painter, QPointF(x, p.top()));
}

// ---- commission flow

FlowBody::FlowBody(std::int64_t commissionRate, QWidget* parent) : QWidget(parent), _rate(commissionRate) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  _watcher = new brisel::ScopeWatcher(this, [this] { refresh(); });
  _watcher->refreshNow();
}

std::vector<TextSpan> FlowBody::sentenceOf(std::int64_t commissionRate) {
  return {{QStringLiteral("好友通过你的链接")},
          {QStringLiteral("下载"), true},
          {QStringLiteral("客户端、")},
          {QStringLiteral("注册"), true},
          {QStringLiteral("时填写你的邀请码并成功")},
          {QStringLiteral("购买"), true},
          {QStringLiteral("套餐后，你将获得订单金额 ")},
          {QString::number(commissionRate) + QLatin1Char('%'), false, true},
          {QStringLiteral(" 的返佣。")}};
}

void FlowBody::refresh() {
  const brisel::ThemeData& theme = brisel::Theme::of(*_watcher);
  const brisel::Measure* measure = screens::measureIn(*_watcher);
  const XbTokens& tokens = XbTokens::of(*_watcher);
  _tokens = &tokens;
  _brand = theme.colorScheme().primary;
  _labelStyle = xbTextStyle(theme, measure, kFlow.labelSize, kFlow.labelWeight, tokens.textPrimary);
  _sentenceStyle = xbTextStyle(theme, measure, kFlow.sentenceSize, 400, tokens.textSecondary, kFlow.sentenceLineHeight);
  updateGeometry();
  update();
}

double FlowBody::stepsHeight() const { return kFlow.top + kFlow.circle + kFlow.labelGap + lineOf(_labelStyle); }

std::vector<double> FlowBody::stepCentres(double width) const {
  // Each step is as wide as its circle or label; the connectors share what is left.
  const QFontMetricsF metrics(_labelStyle.toFont());
  std::vector<double> widths;
  double used = 0;
  for (const FlowStep& step : kFlowSteps) {
    widths.push_back(std::max(kFlow.circle, metrics.horizontalAdvance(QString::fromUtf8(step.label))));
    used += widths.back();
  }
  const double gap = std::max(0.0, (width - used) / (kStepCount - 1));
  std::vector<double> centres;
  double x = 0;
  for (double w : widths) {
    centres.push_back(x + w / 2);
    x += w + gap;
  }
  return centres;
}

QRectF FlowBody::stepCircle(int index) const {
  const std::vector<double> centres = stepCentres(width());
  const int i = std::clamp(index, 0, kStepCount - 1);
  return {centres[i] - kFlow.circle / 2, kFlow.top, kFlow.circle, kFlow.circle};
}

QSize FlowBody::sizeHint() const { return {420, heightForWidth(420)}; }

QSize FlowBody::minimumSizeHint() const { return {int(kStepCount * kFlow.circle), heightForWidth(int(kStepCount * kFlow.circle))}; }

int FlowBody::heightForWidth(int width) const {
  QString sentence;
  for (const TextSpan& span : sentenceOf(_rate)) sentence += span.text;
  QTextLayout layout(sentence, _sentenceStyle.toFont());
  const double text = wrapLines(layout, width, lineOf(_sentenceStyle));
  return int(std::ceil(stepsHeight() + 2 * kFlow.dividerGap + 1 + text));
}

void FlowBody::paintEvent(QPaintEvent*) {
  const XbTokens& tokens = *_tokens;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const std::vector<double> centres = stepCentres(width());
  const double cy = kFlow.top + kFlow.circle / 2;
  const double r = kFlow.circle / 2;

  painter.setPen(QPen(_brand.withOpacity(kFlow.connectorAlpha).toQColor(), kFlow.connectorWidth, Qt::SolidLine, Qt::RoundCap));
  for (int i = 0; i + 1 < kStepCount; ++i) {
    const double from = centres[i] + r + kFlow.connectorInset;
    const double to = centres[i + 1] - r - kFlow.connectorInset;
    if (to > from) painter.drawLine(QPointF(from, cy), QPointF(to, cy));
  }

  const QFont labelFont = _labelStyle.toFont();
  const QFontMetricsF labelMetrics(labelFont);
  for (int i = 0; i < kStepCount; ++i) {
    const QRectF circle(centres[i] - r, kFlow.top, kFlow.circle, kFlow.circle);
    const bool highlighted = i == kStepCount - 1;
    Color iconColor = _brand;
    if (highlighted) {
      QPainterPath round;
      round.addEllipse(circle);
      brisel::paintPopupShadows(painter, circle, r,
                                {{.color = _brand.withOpacity(kFlow.shadowAlpha), .offset = kFlow.shadowOffset,
                                  .blurRadius = kFlow.shadowBlur}},
                                &round);
      QLinearGradient gradient(circle.topLeft(), circle.bottomRight());
      gradient.setColorAt(0, xbLightBrand(_brand).toQColor());
      gradient.setColorAt(1, _brand.toQColor());
      painter.setPen(Qt::NoPen);
      painter.setBrush(gradient);
      painter.drawEllipse(circle);
      iconColor = Color(0xFFFFFFFF);
    } else {
      painter.setPen(QPen(_brand.withOpacity(kFlow.tintBorderAlpha).toQColor(), 1));
      painter.setBrush(Color::alphaBlend(_brand.withOpacity(kFlow.tintAlpha), tokens.card).toQColor());
      painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    brisel::paintGlyphAt(painter, *kFlowSteps[i].glyph(), circle.center(), iconColor, kFlow.iconSize, 0);
    const QString label = QString::fromUtf8(kFlowSteps[i].label);
    painter.setFont(labelFont);
    painter.setPen(colorOf(_labelStyle));
    const double labelWidth = labelMetrics.horizontalAdvance(label);
    painter.drawText(QRectF(centres[i] - labelWidth / 2 - 1, circle.bottom() + kFlow.labelGap, labelWidth + 2,
                            lineOf(_labelStyle)),
                     Qt::AlignCenter, label);
  }

  const double dividerY = stepsHeight() + kFlow.dividerGap;
  painter.fillRect(QRectF(0, dividerY, width(), 1), tokens.divider.toQColor());

  QString sentence;
  QList<QTextLayout::FormatRange> formats;
  for (const TextSpan& span : sentenceOf(_rate)) {
    if (span.emphasized || span.brand) {
      QTextCharFormat format;
      format.setFontWeight(span.brand ? kFlow.rateWeight : kFlow.emphasizedWeight);
      format.setForeground((span.brand ? _brand : tokens.textPrimary).toQColor());
      formats.append({int(sentence.size()), int(span.text.size()), format});
    }
    sentence += span.text;
  }
  QTextLayout layout(sentence, _sentenceStyle.toFont());
  layout.setFormats(formats);
  wrapLines(layout, width(), lineOf(_sentenceStyle));
  painter.setPen(colorOf(_sentenceStyle));
  layout.draw(&painter, QPointF(0, dividerY + 1 + kFlow.dividerGap));
}

FlowSection::FlowSection(std::int64_t commissionRate, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  _body = new FlowBody(commissionRate);
  column->addWidget(new XbGroupLabel(kFlowLabel));
  column->addWidget(new XbCard(_body, {}));
}

// ---- boxed row

BoxedRow::BoxedRow(QWidget* child, QWidget* parent) : QWidget(parent), _child(child) {
  if (_child) _child->setParent(this);
  _watcher = new brisel::ScopeWatcher(this, [this] {
    _tokens = &XbTokens::of(*_watcher);
    update();
  });
  _watcher->refreshNow();
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize BoxedRow::sizeHint() const {
  const QMarginsF& p = kBox.padding;
  const QSize inner = _child ? _child->sizeHint().expandedTo(_child->minimumSize()) : QSize(0, 0);
  return QSize(std::ceil(inner.width() + p.left() + p.right()),
               std::ceil(std::max(kBox.minHeight, inner.height() + p.top() + p.bottom())));
}

QSize BoxedRow::minimumSizeHint() const { return {int(kBox.padding.left() + kBox.padding.right()), sizeHint().height()}; }

void BoxedRow::resizeEvent(QResizeEvent*) {
  if (!_child) return;
  const QRectF area = QRectF(rect()).marginsRemoved(kBox.padding);
  const QSize hint = _child->sizeHint().expandedTo(_child->minimumSize());
  const QSizeF size(std::min<double>(hint.width(), area.width()), std::min<double>(hint.height(), area.height()));
  _child->setGeometry(QRectF(area.center() - QPointF(size.width() / 2, size.height() / 2), size).toAlignedRect());
}

void BoxedRow::paintEvent(QPaintEvent*) {
  const XbTokens& tokens = *_tokens;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double half = kBox.borderWidth / 2;
  painter.setPen(QPen(tokens.border.toQColor(), kBox.borderWidth));
  painter.setBrush(tokens.muted.toQColor());
  painter.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), kBox.radius, kBox.radius);
}

// ---- balance transfer row

TransferRow::TransferRow(double commissionBalanceYuan, double balanceYuan, QWidget* parent)
    : QWidget(parent), _commissionBalance(commissionBalanceYuan), _balance(balanceYuan) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  _watcher = new brisel::ScopeWatcher(this, [this] { refresh(); });
  _watcher->refreshNow();
}

void TransferRow::refresh() {
  const brisel::ThemeData& theme = brisel::Theme::of(*_watcher);
  const brisel::Measure* measure = screens::measureIn(*_watcher);
  const XbTokens& tokens = XbTokens::of(*_watcher);
  _tokens = &tokens;
  _brand = theme.colorScheme().primary;
  _labelStyle = xbTextStyle(theme, measure, kTransfer.labelSize, 400, tokens.textSecondary);
  _amountStyle = xbTextStyle(theme, measure, kTransfer.amountSize, kTransfer.amountWeight, tokens.textPrimary, 1.3);
  updateGeometry();
  update();
}

std::array<QRectF, 2> TransferRow::sides() const {
  const QRectF area = QRectF(rect()).marginsRemoved(kTransfer.padding);
  const double middle = kTransfer.arrowSize + 2 * kTransfer.arrowGap;
  const double half = std::max(0.0, (area.width() - middle) / 2);
  return {QRectF(area.left(), area.top(), half, area.height()),
          QRectF(area.right() - half, area.top(), half, area.height())};
}

QSize TransferRow::sizeHint() const {
  const QMarginsF& p = kTransfer.padding;
  const QFontMetricsF amount(_amountStyle.toFont());
  const double side = std::max(amount.horizontalAdvance(formatYuan(_commissionBalance)),
                               amount.horizontalAdvance(formatYuan(_balance)));
  return QSize(std::ceil(2 * side + kTransfer.arrowSize + 2 * kTransfer.arrowGap + p.left() + p.right()),
               std::ceil(lineOf(_labelStyle) + kTransfer.labelGap + lineOf(_amountStyle) + p.top() + p.bottom()));
}

QSize TransferRow::minimumSizeHint() const { return {int(kTransfer.arrowSize * 3), sizeHint().height()}; }

void TransferRow::paintEvent(QPaintEvent*) {
  const XbTokens& tokens = *_tokens;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(tokens.border.toQColor(), 1));
  painter.setBrush(tokens.muted.toQColor());
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kTransfer.radius, kTransfer.radius);

  const auto [left, right] = sides();
  const double labelLine = lineOf(_labelStyle);
  const auto side = [&](const QRectF& area, const QString& label, double amount, Color color) {
    paintElided(painter, _labelStyle, QRectF(area.left(), area.top(), area.width(), labelLine), label, Qt::AlignCenter);
    brisel::TextStyle style = _amountStyle;
    style.color = color;
    paintElided(painter, style,
                QRectF(area.left(), area.top() + labelLine + kTransfer.labelGap, area.width(), lineOf(_amountStyle)),
                formatYuan(amount), Qt::AlignCenter);
  };
  side(left, QStringLiteral("佣金余额"), _commissionBalance, tokens.textPrimary);
  side(right, QStringLiteral("账户余额"), _balance, _brand);
  brisel::paintGlyphAt(painter, *glyphs::arrowForward(), QPointF((left.right() + right.left()) / 2, height() / 2.0),
                       tokens.textSecondary, kTransfer.arrowSize, 0);
}

// ---- commission record row

RecordRow::RecordRow(XbCommissionRecord record, QWidget* parent) : QWidget(parent), _record(record) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  _watcher = new brisel::ScopeWatcher(this, [this] { refresh(); });
  _watcher->refreshNow();
}

QString RecordRow::timeText() const { return formatXbDateTime(_record.createdAt); }

QString RecordRow::amountText() const { return QLatin1Char('+') + formatYuan(_record.amountYuan); }

void RecordRow::refresh() {
  const brisel::ThemeData& theme = brisel::Theme::of(*_watcher);
  const brisel::Measure* measure = screens::measureIn(*_watcher);
  const XbTokens& tokens = XbTokens::of(*_watcher);
  _titleStyle = xbTextStyle(theme, measure, kRecord.titleSize, kRecord.titleWeight, tokens.textPrimary);
  _timeStyle = xbTextStyle(theme, measure, kRecord.timeSize, 400, tokens.textSecondary);
  _amountStyle = xbTextStyle(theme, measure, kRecord.amountSize, kRecord.amountWeight, kXbGreen);
  updateGeometry();
  update();
}

QSize RecordRow::sizeHint() const {
  const QMarginsF& p = kRecord.padding;
  const double text = lineOf(_titleStyle) + kRecord.lineGap + lineOf(_timeStyle);
  const double amount = QFontMetricsF(_amountStyle.toFont()).horizontalAdvance(amountText());
  const double title = std::max(QFontMetricsF(_titleStyle.toFont()).horizontalAdvance(QStringLiteral("套餐订单返佣")),
                                QFontMetricsF(_timeStyle.toFont()).horizontalAdvance(timeText()));
  return QSize(std::ceil(p.left() + kRecord.square + kRecord.gap + title + kRecord.gap + amount + p.right()),
               std::ceil(std::max(kRecord.square, text) + p.top() + p.bottom()));
}

QSize RecordRow::minimumSizeHint() const { return {int(kRecord.square * 3), sizeHint().height()}; }

void RecordRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QMarginsF& p = kRecord.padding;
  const double mid = height() / 2.0;
  const QRectF square(p.left(), mid - kRecord.square / 2, kRecord.square, kRecord.square);
  painter.setPen(Qt::NoPen);
  painter.setBrush(kXbGreen.withOpacity(kRecord.tintAlpha).toQColor());
  painter.drawRoundedRect(square, kRecord.squareRadius, kRecord.squareRadius);
  brisel::paintGlyphAt(painter, *glyphs::redeem(), square.center(), kXbGreen, kRecord.iconSize, 0);

  const QString amount = amountText();
  const double amountWidth = QFontMetricsF(_amountStyle.toFont()).horizontalAdvance(amount);
  const double right = width() - p.right();
  paintElided(painter, _amountStyle, QRectF(right - amountWidth - 1, 0, amountWidth + 1, height()), amount,
              Qt::AlignRight | Qt::AlignVCenter);

  const double x = square.right() + kRecord.gap;
  const double textWidth = std::max(0.0, right - amountWidth - kRecord.gap - x);
  const double titleLine = lineOf(_titleStyle);
  const double top = mid - (titleLine + kRecord.lineGap + lineOf(_timeStyle)) / 2;
  paintElided(painter, _titleStyle, QRectF(x, top, textWidth, titleLine), QStringLiteral("套餐订单返佣"),
              Qt::AlignLeft | Qt::AlignVCenter);
  paintElided(painter, _timeStyle, QRectF(x, top + titleLine + kRecord.lineGap, textWidth, lineOf(_timeStyle)),
              timeText(), Qt::AlignLeft | Qt::AlignVCenter);
}

}  // namespace korvel::xboard::detail
