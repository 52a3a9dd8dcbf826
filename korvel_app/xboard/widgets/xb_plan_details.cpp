#include "korvel_app/xboard/widgets/xb_plan_details.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

#include "brisel_ui/core/scope.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/xboard/html/panel_text.h"
#include "korvel_app/xboard/html/readable_color.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_html_view.h"
#include "korvel_app/xboard/widgets/xb_kit.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "platform/async/detach.h"

namespace korvel::xboard {

using brisel::Color;

namespace {


enum class RuleIcon { devices, wifi, block };

struct DeviceRule {
  RuleIcon icon;
  const char* title;
  const char* text;
  bool forbidden;
};

constexpr DeviceRule kDeviceRules[] = {
    {RuleIcon::devices, "个人多设备连接", "支持个人名下手机、电脑、平板等终端合理使用。", false},
    {RuleIcon::wifi, "家庭及局域网共享", "支持同住家庭成员或小范围同一 Wi-Fi 环境下日常使用。", false},
    {RuleIcon::block, "公开传播与倒卖", "严禁在社交网络、论坛公开订阅链接或节点，严禁分享给他人使用或转租给他人。", true},
};

void paintRuleIcon(QPainter& p, const QRectF& box, RuleIcon icon, const QColor& colour) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const double s = box.width() / 24;
  p.translate(box.topLeft());
  p.scale(s, s);
  p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  switch (icon) {
    case RuleIcon::devices:
      p.drawRoundedRect(QRectF(2, 5, 14, 10), 1.5, 1.5);
      p.drawLine(QPointF(5, 18.5), QPointF(13, 18.5));
      p.drawRoundedRect(QRectF(17, 8, 5, 11), 1.2, 1.2);
      break;
    case RuleIcon::wifi:
      for (const double r : {9.5, 6.0, 2.8}) {
        p.drawArc(QRectF(12 - r, 18 - r, 2 * r, 2 * r), 45 * 16, 90 * 16);
      }
      p.setBrush(colour);
      p.drawEllipse(QPointF(12, 18.5), 1.3, 1.3);
      break;
    case RuleIcon::block:
      p.drawEllipse(QPointF(12, 12), 9, 9);
      p.drawLine(QPointF(5.8, 18.2), QPointF(18.2, 5.8));
      break;
  }
  p.restore();
}

// A question mark in a ring.
void paintHelpOutline(QPainter& p, const QRectF& box, const QColor& colour) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const double side = std::min(box.width(), box.height());
  const QRectF ring(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
  p.setPen(QPen(colour, side / 12));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(ring.adjusted(side / 12, side / 12, -side / 12, -side / 12));
  QFont font = xbPixelFont(side * 0.68, 700);
  p.setFont(font);
  p.drawText(ring, Qt::AlignCenter, QStringLiteral("?"));
  p.restore();
}

// The rules on the muted box: icon, bold title, tag on the right, text below; dividers between.
class DeviceRuleList : public QWidget {
 public:
  DeviceRuleList() {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    _watcher = new brisel::ScopeWatcher(this, [this] {
      _tokens = &XbTokens::of(*_watcher);
      update();
    });
    _watcher->refreshNow();
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    double y = 0;
    for (const DeviceRule& rule : kDeviceRules) y += rowHeight(rule, width);
    return int(std::ceil(y));
  }
  QSize sizeHint() const override { return {320, heightForWidth(320)}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), 16, 16);
    p.fillPath(box, _tokens->muted.toQColor());
    double y = 0;
    bool first = true;
    for (const DeviceRule& rule : kDeviceRules) {
      const double h = rowHeight(rule, width());
      if (!first) p.fillRect(QRectF(14, y, width() - 28, 1), _tokens->border.toQColor());
      first = false;
      const Color tone = rule.forbidden ? kXbRed : _tokens->success;
      paintRuleIcon(p, QRectF(14, y + 14, 20, 20), rule.icon, tone.toQColor());
      const QString tag = rule.forbidden ? QStringLiteral("严禁") : QStringLiteral("支持");
      const QFont tagFont = xbPixelFont(11, 600);
      const double tagWidth = QFontMetricsF(tagFont).horizontalAdvance(tag) + 14;
      const QRectF tagBox(width() - 14 - tagWidth, y + 14, tagWidth, 20);
      const Color fill = rule.forbidden ? Color::alphaBlend(kXbRed.withOpacity(0.09), _tokens->surface)
                                        : Color::alphaBlend(kXbGreen.withOpacity(0.11), _tokens->surface);
      p.setPen(Qt::NoPen);
      p.setBrush(fill.toQColor());
      p.drawRoundedRect(tagBox, 8, 8);
      p.setFont(tagFont);
      p.setPen(xbReadableWithMargin((rule.forbidden ? kXbRed : _tokens->success).toQColor(), fill.toQColor()));
      p.drawText(tagBox, Qt::AlignCenter, tag);
      p.setFont(xbPixelFont(14, 700));
      p.setPen(_tokens->textPrimary.toQColor());
      const double textLeft = 44;
      p.drawText(QRectF(textLeft, y + 14, tagBox.left() - textLeft - 6, 20), Qt::AlignLeft | Qt::AlignVCenter,
                 QString::fromUtf8(rule.title));
      p.setFont(xbPixelFont(12.5, 400));
      p.setPen(_tokens->textSecondary.toQColor());
      p.drawText(QRectF(textLeft, y + 38, width() - textLeft - 14, h - 38 - 12), Qt::TextWordWrap,
                 QString::fromUtf8(rule.text));
      y += h;
    }
  }

 private:
  static double rowHeight(const DeviceRule& rule, int width) {
    const QFontMetricsF metrics(xbPixelFont(12.5, 400));
    const double text =
        metrics.boundingRect(QRectF(0, 0, std::max(1, width - 58), 1e6), Qt::TextWordWrap, QString::fromUtf8(rule.text))
            .height();
    return 14 + 20 + 4 + text + 12;
  }
  brisel::ScopeWatcher* _watcher;
  const XbTokens* _tokens = nullptr;
};

// The dialog's body: the title, the rules, the footnote and the one brand button closing it. It
// reads its colours from the panel theme the dialog puts around it.
class DeviceHelpContent : public QWidget {
 public:
  explicit DeviceHelpContent(int width) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 22, 20, 20);
    column->setSpacing(0);
    column->addWidget(new XbLabel(QStringLiteral("设备使用与共享说明"), {.size = 17, .weight = 700, .alignment = Qt::AlignHCenter}));
    column->addSpacing(14);
    column->addWidget(new DeviceRuleList);
    column->addSpacing(12);
    column->addWidget(new XbLabel(QStringLiteral("请保护好订阅链接，个人及家庭日常共享请勿公开传播。"),
                                  {.size = 12, .ink = XbInk::textSecondary, .alignment = Qt::AlignHCenter}));
    column->addSpacing(18);
    column->addWidget(new XbGradientAction(
        {.onPressed = [this] { closeXbSheet(this); }, .label = QStringLiteral("我知道了"), .height = 46, .radius = 16}));
    setObjectName(QStringLiteral("设备使用与共享说明"));
    setFixedWidth(width);
  }
};

}  // namespace

void showDeviceHelpDialog(QWidget* context) {
  // At most 360 wide, and inside a narrow window with the dialog's room beside it.
  const int width = std::max(200, std::min(360, context->window()->width() - 80));
  async::detach(showXbDialog(context, [width] { return new DeviceHelpContent(width); }, xbBrandColor()));
}

namespace {

html::HtmlStyleSheet planStyleSheet(const XbTokens& tokens, bool compact) {
  html::HtmlStyle body;
  body.color = tokens.textPrimary.toQColor();
  body.fontSize = compact ? 13 : 13.5;
  if (compact) body.lineHeight = 1.35;
  html::HtmlStyle p;
  p.marginBottom = compact ? 2 : 4;
  html::HtmlStyle emoji;
  emoji.fontFamily = QStringLiteral("Twemoji");
  html::HtmlStyleSheet sheet{{"body", body}, {"p", p}, {".xbemoji", emoji}};
  if (compact) {
    html::HtmlStyle list;
    list.marginTop = 0;
    list.marginBottom = 0;
    html::HtmlStyle li;
    li.marginBottom = 2;
    sheet.push_back({"ul", list});
    sheet.push_back({"ol", list});
    sheet.push_back({"li", li});
  }
  return sheet;
}

constexpr double kDividerBlock = 4 + 1 + 4;

}  // namespace

XbPlanDetails::XbPlanDetails(std::optional<std::string> description, bool compact, std::optional<QString> apiBase,
                             UrlLauncher launch, QWidget* parent)
    : QWidget(parent),
      _description(QString::fromStdString(description.value_or("")).trimmed()),
      _compact(compact),
      _apiBase(std::move(apiBase)),
      _launch(std::move(launch)) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  if (!_description.isEmpty()) {
    _view = new XbHtmlView(this);
    _view->setOnLink([this](const QString& href) { openNoticeLink(href, _apiBase, _launch); });
  }
  _watcher = new brisel::ScopeWatcher(this, [this] {
    _tokens = &XbTokens::of(*_watcher);
    _build();
  });
  _watcher->refreshNow();
}

void XbPlanDetails::_build() {
  if (!_view) return;
  const XbTokens& tokens = *_tokens;
  const QColor card = tokens.card.toQColor();
  const QColor helpColour =
      html::ensureReadableColor(brisel::Theme::colorSchemeOf(*_watcher).primary.toQColor(), card);
  html::HtmlRenderOptions options;
  options.styleSheet = planStyleSheet(tokens, _compact);
  QPointer<XbPlanDetails> self(this);
  options.replacements["xb-device-help"] = [self, helpColour](const html::HtmlNode&) -> std::optional<html::HtmlInlineObject> {
    html::HtmlInlineObject help;
    help.size = QSizeF(26, 16);
    help.centred = true;
    help.tooltip = QStringLiteral("查看设备使用与共享说明");
    help.paint = [helpColour](QPainter& p, const QRectF& r) { paintHelpOutline(p, r, helpColour); };
    help.activate = [self] {
      if (self) showDeviceHelpDialog(self);
    };
    return help;
  };
  options.afterStyling.push_back([card, text = tokens.textPrimary.toQColor()](html::StyledNode& root) {
    html::XbHtmlContrastExtension(card, text).apply(root);
  });
  _view->setHtml(html::markEmoji(html::insertDeviceHelpMarker(_description), html::xbEmojiPattern()), options);
  updateGeometry();
  update();
}

int XbPlanDetails::heightForWidth(int width) const {
  if (!_view) return 0;
  return int(std::ceil(kDividerBlock + _view->heightForWidth(width)));
}

QSize XbPlanDetails::sizeHint() const { return {320, heightForWidth(320)}; }

void XbPlanDetails::resizeEvent(QResizeEvent*) {
  if (_view) _view->setGeometry(0, int(kDividerBlock), width(), _view->heightForWidth(width()));
}

void XbPlanDetails::paintEvent(QPaintEvent*) {
  if (!_view) return;
  QPainter(this).fillRect(QRectF(0, 4, width(), 1), _tokens->divider.toQColor());
}

namespace {

constexpr double kCardBelow = 13;
constexpr double kPadX = 13;
constexpr double kPadY = 10;
constexpr double kIconBox = 34;

double chipWidth(const QString& label) { return QFontMetricsF(xbPixelFont(12.5, 600)).horizontalAdvance(label) + 20; }

}  // namespace

XbPlanNoticeCard::XbPlanNoticeCard(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {
  setSizePolicy(_props.compact ? QSizePolicy::Preferred : QSizePolicy::Expanding, QSizePolicy::Fixed);
  if (_props.onAction) setCursor(Qt::PointingHandCursor);
  setAccessibleName(_props.title);
  _watcher = new brisel::ScopeWatcher(this, [this] {
    _tokens = &XbTokens::of(*_watcher);
    _surface = brisel::Theme::colorSchemeOf(*_watcher).surface;
    update();
  });
  _watcher->refreshNow();
}

QSize XbPlanNoticeCard::sizeHint() const {
  const double title = QFontMetricsF(xbPixelFont(13, 600)).horizontalAdvance(_props.title);
  const double message = QFontMetricsF(xbPixelFont(11, 400)).horizontalAdvance(_props.message);
  const double width = kPadX * 2 + kIconBox + 10 + std::max(title, message) + 10 + chipWidth(_props.actionLabel);
  const double height = kPadY * 2 + kIconBox + kCardBelow;
  return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

QSize XbPlanNoticeCard::minimumSizeHint() const { return {int(kPadX * 2 + kIconBox + 80), sizeHint().height()}; }

QRectF XbPlanNoticeCard::box() const {
  const QSize natural = sizeHint();
  const double h = natural.height() - kCardBelow;
  if (!_props.compact) return QRectF(0, 0, width(), h);
  const double w = std::min<double>(natural.width(), width());
  return QRectF((width() - w) / 2, 0, w, h);
}

QRectF XbPlanNoticeCard::chipRect() const {
  const QRectF card = box();
  const double w = chipWidth(_props.actionLabel);
  return QRectF(card.right() - kPadX - w, card.center().y() - 13, w, 26);
}

void XbPlanNoticeCard::paintEvent(QPaintEvent*) {
  const Color tone = _props.critical ? kXbRed : kXbAmber;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF card = box();
  p.setPen(QPen(tone.withOpacity(0.32).toQColor(), 1));
  p.setBrush(Color::alphaBlend(tone.withOpacity(0.10), _surface).toQColor());
  p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);

  const QRectF iconBox(card.left() + kPadX, card.top() + kPadY, kIconBox, kIconBox);
  p.setPen(Qt::NoPen);
  p.setBrush(Color::alphaBlend(tone.withOpacity(0.16), Color::alphaBlend(tone.withOpacity(0.10), _surface)).toQColor());
  p.drawRoundedRect(iconBox, 10, 10);
  if (_props.icon) brisel::paintGlyphIcon(p, iconBox, *_props.icon, 19, 0, tone, layoutDirection());

  const QRectF chip = chipRect();
  const bool active = bool(_props.onAction);
  // The tone darkened where white text would not read on it.
  const QColor chipFill = active ? xbReadableWithMargin(tone.toQColor(), Qt::white) : _tokens->muted.toQColor();
  p.setBrush(chipFill);
  p.drawRoundedRect(chip, 13, 13);
  p.setFont(xbPixelFont(12.5, 600));
  p.setPen(active ? QColor(Qt::white) : _tokens->textSecondary.toQColor());
  p.drawText(chip, Qt::AlignCenter, _props.actionLabel);

  const double textLeft = iconBox.right() + 10;
  const double textWidth = chip.left() - 10 - textLeft;
  const QFont titleFont = xbPixelFont(13, 600);
  const QFont messageFont = xbPixelFont(11, 400);
  const double titleH = QFontMetricsF(titleFont).height();
  const double messageH = QFontMetricsF(messageFont).height();
  const double top = card.center().y() - (titleH + messageH + 2) / 2;
  p.setFont(titleFont);
  p.setPen(_tokens->textPrimary.toQColor());
  p.drawText(QRectF(textLeft, top, textWidth, titleH), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(titleFont).elidedText(_props.title, Qt::ElideRight, textWidth));
  p.setFont(messageFont);
  p.setPen(_tokens->textSecondary.toQColor());
  p.drawText(QRectF(textLeft, top + titleH + 2, textWidth, messageH), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(messageFont).elidedText(_props.message, Qt::ElideRight, textWidth));
}

void XbPlanNoticeCard::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && _props.onAction && box().contains(event->position())) _props.onAction();
}

}  // namespace korvel::xboard
