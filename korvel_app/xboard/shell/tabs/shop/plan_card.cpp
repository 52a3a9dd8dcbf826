#include "korvel_app/xboard/shell/tabs/shop/plan_card.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QWheelEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "korvel_app/shell/emoji_pattern.h"
#include "korvel_app/xboard/shell/tabs/home/home_style.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_plan_details.h"
#include "korvel_app/xboard/widgets/xb_states.h"
#include "korvel_app/xboard/html/readable_color.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "korvel_app/xboard/xb_format.h"

namespace korvel::xboard::detail {

using models::XbPlanPeriod;

namespace {

const QMarginsF kCardInset{14, 9, 14, 9};
constexpr double kCardRadius = 22;
constexpr double kChipBand = 46;
constexpr double kButtonHeight = 44;

}  // namespace

brisel::Color planPeriodTone(XbPlanPeriod period, bool dark) {
  switch (period) {
    case XbPlanPeriod::monthly: return brisel::Color(dark ? 0xFFF4A49A : 0xFFA82F24);
    case XbPlanPeriod::quarterly: return brisel::Color(dark ? 0xFFE9BC7A : 0xFF805318);
    case XbPlanPeriod::halfYearly: return brisel::Color(dark ? 0xFF88CFA3 : 0xFF24683F);
    case XbPlanPeriod::yearly: return brisel::Color(dark ? 0xFF9BBDED : 0xFF255B9B);
    case XbPlanPeriod::twoYearly: return brisel::Color(dark ? 0xFFCEADEA : 0xFF714694);
    case XbPlanPeriod::threeYearly: return brisel::Color(dark ? 0xFF85D1D6 : 0xFF11676E);
    default: return brisel::Color(dark ? 0xFFA8C1B7 : 0xFF4C665E);
  }
}

QString planPriceText(std::int64_t cents) {
  return QStringLiteral("¥") + QString::number(cents / 100) + QLatin1Char('.') +
         QString::number(cents % 100).rightJustified(2, QLatin1Char('0'));
}

QString planPeriodSuffix(XbPlanPeriod period) {
  switch (period) {
    case XbPlanPeriod::monthly: return QStringLiteral("/ 月");
    case XbPlanPeriod::quarterly: return QStringLiteral("/ 季");
    case XbPlanPeriod::halfYearly: return QStringLiteral("/ 半年");
    case XbPlanPeriod::yearly: return QStringLiteral("/ 年");
    case XbPlanPeriod::twoYearly: return QStringLiteral("/ 两年");
    case XbPlanPeriod::threeYearly: return QStringLiteral("/ 三年");
    default: return xbPlanPeriodLabel(period);
  }
}

QString planPurchaseLabel(const QString& planName, bool current, bool renewalBlocked) {
  if (renewalBlocked) return QStringLiteral("当前套餐不可续费");
  return (current ? QStringLiteral("续费") : QStringLiteral("购买")) + QLatin1Char(' ') + planName;
}

// The plan's name, at most two lines, with emoji in the emoji face; tinted while it holds the
// focus a shop intent gives it.
class PlanTitle : public XbPainted {
 public:
  explicit PlanTitle(const PlanItem& plan, QWidget* parent = nullptr)
      : XbPainted(parent), _text(QString::fromStdString(plan.name)) {
    setObjectName(QStringLiteral("shop-plan-title-%1").arg(plan.id));
    // Only the shop moves the focus here; keyboard traversal passes it by.
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(_text);
    setAccessibleDescription(QStringLiteral("heading"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  bool highlighted() const { return hasFocus() || (window() && window()->focusWidget() == this); }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    const QFontMetricsF m(font19());
    const double textWidth = std::max(1.0, width - 2 * kPadX);
    const bool twoLines = m.horizontalAdvance(_text) > textWidth;
    return int(std::ceil(m.height() * (twoLines ? 2 : 1) + 2 * kPadY));
  }
  QSize sizeHint() const override {
    const QFontMetricsF m(font19());
    return QSize(int(std::ceil(m.horizontalAdvance(_text) + 2 * kPadX)), int(std::ceil(m.height() + 2 * kPadY)));
  }
  QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (highlighted()) {
      p.setPen(Qt::NoPen);
      p.setBrush(scheme().primary.withOpacity(0.10).toQColor());
      p.drawRoundedRect(QRectF(rect()), 10, 10);
    }
    const QFont font = font19();
    const QFontMetricsF m(font);
    p.setFont(font);
    p.setPen(tokens().textPrimary.toQColor());
    const QRectF area = QRectF(rect()).adjusted(kPadX, kPadY, -kPadX, -kPadY);
    // The first line as much as fits at a break, the rest on a second line, elided.
    QTextLayout layout(_text, font);
    layout.beginLayout();
    double y = area.top();
    for (int line = 0; line < 2; ++line) {
      QTextLine text = layout.createLine();
      if (!text.isValid()) break;
      text.setLineWidth(area.width());
      if (line == 1 && text.textStart() + text.textLength() < _text.size()) {
        layout.endLayout();
        p.drawText(QPointF(area.left(), y + m.ascent()),
                   m.elidedText(_text.mid(text.textStart()), Qt::ElideRight, area.width()));
        return;
      }
      text.setPosition(QPointF(0, y - area.top()));
      y += m.height();
    }
    layout.endLayout();
    layout.draw(&p, area.topLeft());
  }
  void focusInEvent(QFocusEvent* event) override {
    QWidget::focusInEvent(event);
    update();
  }
  void focusOutEvent(QFocusEvent* event) override {
    QWidget::focusOutEvent(event);
    update();
  }

 private:
  static constexpr double kPadX = 6;
  static constexpr double kPadY = 3;
  QFont font19() const {
    QFont font = homeFont(watcher(), 19, 700);
    // The emoji face right behind the first, the fallback faces for Han text still after it.
    QStringList families = font.families();
    families.insert(std::min<qsizetype>(1, families.size()), shell::emojiFontFamily());
    font.setFamilies(families);
    return font;
  }
  QString _text;
};

class PeriodChip : public XbPainted {
 public:
  PeriodChip(std::int64_t planId, XbPlanPeriod period, bool selected, std::function<void()> onTap,
             QWidget* parent = nullptr)
      : XbPainted(parent), _period(period), _selected(selected), _onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("shop-period/%1/%2").arg(planId).arg(static_cast<int>(period)));
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(xbPlanPeriodLabel(period));
    setAccessibleDescription(selected ? QStringLiteral("已选中") : QStringLiteral("未选中"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  XbPlanPeriod period() const { return _period; }
  bool selected() const { return _selected; }
  QSize sizeHint() const override {
    const QFontMetricsF m(homeFont(watcher(), 11, 600));
    return QSize(int(std::ceil(m.horizontalAdvance(xbPlanPeriodLabel(_period)) + 24)),
                 int(std::max(22.0, std::ceil(m.height() + 8))));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const brisel::Color tone = planPeriodTone(_period, scheme().brightness == brisel::Brightness::dark);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(tone.withOpacity(_selected ? 0.64 : 0.22).toQColor(), 1));
    p.setBrush(tone.withOpacity(_selected ? 0.14 : 0.08).toQColor());
    const double radius = std::min(22.0, box.height() / 2);
    p.drawRoundedRect(box, radius, radius);
    p.setFont(homeFont(watcher(), 11, 600));
    p.setPen(tone.toQColor());
    p.drawText(box, Qt::AlignCenter, xbPlanPeriodLabel(_period));
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
  }

 private:
  XbPlanPeriod _period;
  bool _selected;
  std::function<void()> _onTap;
};

// The large price with its period after it; announced again when the period changes.
class PriceLine : public XbPainted {
 public:
  explicit PriceLine(const PlanOption& option, QWidget* parent = nullptr)
      : XbPainted(parent), _price(planPriceText(option.first)), _suffix(planPeriodSuffix(option.second)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(text());
    setAccessibleDescription(QStringLiteral("live"));
  }
  QString text() const { return _price + QStringLiteral("  ") + _suffix; }
  QSize sizeHint() const override {
    const QFontMetricsF big(priceFont());
    return QSize(int(std::ceil(big.horizontalAdvance(_price) + 80)), int(std::ceil(big.height() * 1.12)));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QFont big = priceFont(), small = homeFont(watcher(), 13, 500);
    const QFontMetricsF bm(big), sm(small);
    const double baseline = (height() - bm.height()) / 2 + bm.ascent();
    p.setFont(big);
    p.setPen(tokens().textPrimary.toQColor());
    p.drawText(QPointF(0, baseline), _price);
    p.setFont(small);
    p.setPen(tokens().textSecondary.toQColor());
    const double x = bm.horizontalAdvance(_price) + sm.horizontalAdvance(QStringLiteral("  "));
    p.drawText(QPointF(x, baseline), sm.elidedText(_suffix, Qt::ElideRight, std::max(0.0, width() - x)));
  }

 private:
  QFont priceFont() const {
    return homeFont(watcher(), 26, 700);
  }
  QString _price;
  QString _suffix;
};

// An outlined button at least 44 high; inert without an action.
class PurchaseButton : public XbPainted {
 public:
  PurchaseButton(QString label, std::function<void()> onPress, QWidget* parent = nullptr)
      : XbPainted(parent), _label(std::move(label)), _onPress(std::move(onPress)) {
    setObjectName(QStringLiteral("shop-purchase"));
    setAccessibleName(_label);
    setEnabled(static_cast<bool>(_onPress));
    if (_onPress) setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(int(kButtonHeight));
  }
  const QString& label() const { return _label; }
  QSize sizeHint() const override {
    const QFontMetricsF m(homeFont(watcher(), 14, 600));
    return QSize(int(std::ceil(m.horizontalAdvance(_label) + 32)), int(kButtonHeight));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The primary hue made readable on the card where the dark card would swallow it.
    const brisel::Color ink =
        isEnabled() ? brisel::Color(html::ensureReadableColor(scheme().primary.toQColor(), tokens().card.toQColor()).rgba())
                    : tokens().textSecondary.withOpacity(0.7);
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    p.setPen(QPen((isEnabled() ? ink : tokens().border).toQColor(), 1.5));
    p.setBrush(_down ? scheme().primary.withOpacity(0.10).toQColor() : Qt::transparent);
    p.drawRoundedRect(box, 12, 12);
    const QFont font = homeFont(watcher(), 14, 600);
    p.setFont(font);
    p.setPen(ink.toQColor());
    p.drawText(box.adjusted(12, 0, -12, 0), Qt::AlignCenter,
               QFontMetricsF(font).elidedText(_label, Qt::ElideRight, std::max(0.0, box.width() - 24)));
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    _down = true;
    update();
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    const bool was = _down;
    _down = false;
    update();
    if (was && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onPress) _onPress();
  }

 private:
  QString _label;
  std::function<void()> _onPress;
  bool _down = false;
};

namespace {

// A row of chips, 8 apart in a band 46 high, that a wheel turn moves sideways when it is wider
// than the card.
class ChipStrip : public QWidget {
 public:
  explicit ChipStrip(QWidget* parent) : QWidget(parent) {
    setFixedHeight(int(kChipBand));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  // Chips made with this as their parent.
  void setChips(std::vector<PeriodChip*> chips) {
    _chips = std::move(chips);
    place();
  }
  QSize sizeHint() const override { return QSize(std::min(contentWidth(), 320), int(kChipBand)); }
  QSize minimumSizeHint() const override { return QSize(0, int(kChipBand)); }
  int offset() const { return _offset; }

 protected:
  void resizeEvent(QResizeEvent*) override { place(); }
  void wheelEvent(QWheelEvent* event) override {
    const QPoint delta = event->angleDelta();
    const int step = delta.x() != 0 ? delta.x() : delta.y();
    const int room = std::max(0, contentWidth() - width());
    if (room == 0) return event->ignore();
    _offset = std::clamp(_offset - step / 2, 0, room);
    place();
  }

 private:
  int contentWidth() const {
    int width = 0;
    for (PeriodChip* chip : _chips) width += chip->sizeHint().width() + 8;
    return std::max(0, width - 8);
  }
  void place() {
    std::vector<QSize> sizes;
    sizes.reserve(_chips.size());
    int total = 0;
    for (PeriodChip* chip : _chips) {
      sizes.push_back(chip->sizeHint());
      total += sizes.back().width() + 8;
    }
    _offset = std::clamp(_offset, 0, std::max(0, total - 8 - width()));
    int x = -_offset;
    for (std::size_t i = 0; i < _chips.size(); ++i) {
      _chips[i]->setGeometry(x, (height() - sizes[i].height()) / 2, sizes[i].width(), sizes[i].height());
      x += sizes[i].width() + 8;
    }
  }

  std::vector<PeriodChip*> _chips;
  int _offset = 0;
};

// A full-width rule between the button and the details.
class Divider : public XbPainted {
 public:
  Divider() {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), tokens().divider.toQColor());
  }
};

}  // namespace

int FramedCard::heightForWidth(int width) const { return _frame->heightForWidth(width); }
QSize FramedCard::sizeHint() const { return _frame->sizeHint(); }
void FramedCard::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _frame->setGeometry(rect());
}
void FramedCard::frameContent(QWidget* content) {
  _frame = new XbCard(content, {.inset = kCardInset, .radius = kCardRadius}, this);
}

PlanCard::PlanCard(Props props, QWidget* parent) : FramedCard(parent), _props(std::move(props)) {
  setObjectName(QStringLiteral("shop-plan-%1").arg(_props.offer.plan.id));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Made inside the card from the start: the details read their theme once instead of again
  // after every move to a new parent.
  auto* content = new QWidget(this);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  _title = new PlanTitle(_props.offer.plan, content);
  column->addWidget(_title);
  auto* strip = new ChipStrip(content);
  for (const PlanOption& option : _props.offer.offers) {
    const XbPlanPeriod period = option.second;
    _chips.push_back(new PeriodChip(_props.offer.plan.id, period, period == _props.selected.second,
                                    [select = _props.onPeriodSelected, period] {
                                      if (select) select(period);
                                    },
                                    strip));
  }
  strip->setChips(_chips);
  column->addWidget(strip);
  _price = new PriceLine(_props.selected, content);
  column->addWidget(_price);
  _button = new PurchaseButton(
      planPurchaseLabel(QString::fromStdString(_props.offer.plan.name), _props.current, _props.renewalBlocked),
      _props.onPurchase, content);
  column->addWidget(_button);
  // The details draw their own rule above them.
  column->addWidget(new XbPlanDetails(_props.offer.plan.description, true, _props.apiBase, _props.launch, content));
  // A card beside a taller one keeps its content at the top.
  column->addStretch(1);
  frameContent(content);
}

QWidget* PlanCard::title() const { return _title; }
QWidget* PlanCard::chip(XbPlanPeriod period) const {
  for (PeriodChip* chip : _chips)
    if (chip->period() == period) return chip;
  return nullptr;
}
QWidget* PlanCard::purchaseButton() const { return _button; }
QString PlanCard::priceText() const { return _price->text(); }
QString PlanCard::purchaseLabel() const { return _button->label(); }
bool PlanCard::purchaseEnabled() const { return _button->isEnabled(); }
bool PlanCard::titleHighlighted() const { return _title->highlighted(); }


CatalogSkeleton::CatalogSkeleton(QWidget* parent) : FramedCard(parent) {
  setAccessibleName(QString());
  auto* content = new QWidget(this);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 4, 0, 4);
  column->setSpacing(8);
  column->addWidget(new XbSkeletonBar(0.36, 22));
  auto* band = new QWidget;
  band->setFixedHeight(int(kChipBand));
  auto* chips = new QHBoxLayout(band);
  chips->setContentsMargins(0, 0, 0, 0);
  chips->setSpacing(6);
  auto* strip = new QWidget;
  auto* inner = new QHBoxLayout(strip);
  inner->setContentsMargins(0, 0, 0, 0);
  inner->setSpacing(6);
  for (int i = 0; i < 6; ++i) inner->addWidget(new XbSkeletonBar(1, 21, 10.5), 1);
  chips->addWidget(strip, 84);
  chips->addStretch(16);
  column->addWidget(band);
  column->addWidget(new XbSkeletonBar(0.40, 30));
  auto* buttonBand = new QWidget;
  buttonBand->setFixedHeight(48);
  auto* buttonRow = new QVBoxLayout(buttonBand);
  buttonRow->setContentsMargins(0, 2, 0, 2);
  buttonRow->addWidget(new XbSkeletonBar(1, kButtonHeight, 12));
  column->addWidget(buttonBand);
  column->addWidget(new Divider);
  for (double fraction : {0.43, 0.67, 0.61, 0.75, 0.88, 0.76}) column->addWidget(new XbSkeletonBar(fraction, 13));
  column->addStretch(1);
  frameContent(content);
}

}  // namespace korvel::xboard::detail
