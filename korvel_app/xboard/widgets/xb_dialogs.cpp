#include "korvel_app/xboard/widgets/xb_dialogs.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>
#include <cmath>

#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_glyphs.h"
#include "korvel_app/xboard/widgets/xb_kit.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "korvel_app/xboard/widgets/xb_theme.h"

namespace korvel::xboard {

namespace {

using brisel::Color;

// A flat filled button: a fill and a label colour taken from the tokens and the scheme.
class FilledButton : public XbPainted {
 public:
  using Pick = std::function<Color(const XbTokens&, const brisel::ColorScheme&)>;
  FilledButton(QString label, Pick fill, Pick ink, std::function<void()> onClick, double height, double fontSize,
               double radius)
      : _label(std::move(label)), _fill(std::move(fill)), _ink(std::move(ink)), _onClick(std::move(onClick)),
        _height(height), _fontSize(fontSize), _radius(radius) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(int(height));
  }
  QSize sizeHint() const override { return {120, int(_height)}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const XbTokens& t = tokens();
    const brisel::ColorScheme& s = scheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(_fill(t, s).toQColor());
    painter.drawRoundedRect(rect(), _radius, _radius);
    if (_pressed) {
      painter.setBrush(QColor(0, 0, 0, 20));
      painter.drawRoundedRect(rect(), _radius, _radius);
    }
    painter.setFont(xbTextStyle(brisel::Theme::of(watcher()), screens::measureIn(watcher()), _fontSize, 600,
                                _ink(t, s))
                        .toFont());
    painter.setPen(_ink(t, s).toQColor());
    painter.drawText(rect().adjusted(8, 0, -8, 0), Qt::AlignCenter | Qt::TextWordWrap, _label);
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    _pressed = true;
    update();
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (!_pressed) return;
    _pressed = false;
    update();
    if (rect().contains(event->position().toPoint()) && _onClick) _onClick();
  }

 private:
  QString _label;
  Pick _fill;
  Pick _ink;
  std::function<void()> _onClick;
  double _height;
  double _fontSize;
  double _radius;
  bool _pressed = false;
};

// A circle of the accent at 14 % holding the icon in the accent.
class IconCircle : public QWidget {
 public:
  IconCircle(brisel::GlyphPtr icon, Color accent) : _icon(std::move(icon)), _accent(accent) {
    setFixedSize(48, 48);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(_accent.withOpacity(0.14).toQColor());
    painter.drawEllipse(rect());
    brisel::paintGlyphIcon(painter, rect(), *_icon, 26, 0, _accent, layoutDirection());
  }

 private:
  brisel::GlyphPtr _icon;
  Color _accent;
};

Color neutralFill(const XbTokens& t) { return Color::lerp(t.surface, t.muted, 0.64); }

}  // namespace

XbConfirmContent::XbConfirmContent(const QString& title, const QString& message, const QString& confirmLabel,
                                   XbConfirmOptions options, QWidget* parent)
    : QWidget(parent), _centred(options.icon || options.centered) {
  const Color accent = options.destructive ? kXbRed : kXbAmber;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 0);
  column->setSpacing(0);
  const Qt::Alignment titleAlign = options.icon || options.centered ? Qt::AlignHCenter : Qt::AlignLeft;
  if (options.icon) {
    column->addWidget(new IconCircle(options.icon, accent), 0, Qt::AlignHCenter);
    column->addSpacing(14);
  }
  _title = new XbLabel(title, {.size = 18, .weight = 700, .alignment = titleAlign});
  column->addWidget(_title);
  column->addSpacing(12);
  _message = new XbLabel(message, {.size = 14, .ink = XbInk::textSecondary, .lineHeight = 1.5,
                                   .alignment = _centred ? Qt::AlignHCenter : Qt::AlignLeft});
  column->addWidget(_message);
  column->addSpacing(22);
  auto* actions = new QHBoxLayout;
  actions->setContentsMargins(-4, 0, -4, 16);
  actions->setSpacing(11);
  _cancel = new FilledButton(
      options.cancelLabel, [](const XbTokens& t, const auto&) { return t.muted; },
      [](const XbTokens& t, const auto&) { return t.textPrimary; }, [this] { closeXbSheet(this, false); }, 46, 15, 16);
  if (options.destructive) {
    _confirm = new FilledButton(
        confirmLabel, [](const auto&, const auto&) { return kXbRed; },
        [](const auto&, const auto&) { return Color(0xFFFFFFFF); }, [this] { closeXbSheet(this, true); }, 46, 15, 16);
  } else {
    _confirm = new XbGradientAction(
        {.onPressed = [this] { closeXbSheet(this, true); }, .label = confirmLabel, .height = 46, .radius = 16});
  }
  actions->addWidget(_cancel, 1);
  actions->addWidget(_confirm, 1);
  column->addLayout(actions);
  setMinimumWidth(280);
}

QCoro::Task<bool> showXbConfirmDialog(QWidget* context, const QString& title, const QString& message,
                                      const QString& confirmLabel, XbConfirmOptions options) {
  XbDialogFrame frame;
  // Centred on a narrow screen: close to the edges.
  if (options.centered && context->window()->width() < 600) frame.insets = QMargins(32, 24, 32, 24);
  QCoro::Task<QVariant> shown = showXbDialog(
      context, [=] { return new XbConfirmContent(title, message, confirmLabel, options); }, xbBrandColor(), true, frame);
  const QVariant answer = co_await std::move(shown);
  co_return answer.isValid() && answer.toBool();
}

XbPurchaseActions::XbPurchaseActions(Props props, QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  _cancel = new FilledButton(
      props.cancelLabel, [](const XbTokens& t, const auto&) { return neutralFill(t); },
      [](const XbTokens& t, const auto&) { return t.textPrimary; }, props.onCancel, 46, props.fontSize, 16);
  _confirm = new XbGradientAction({.onPressed = props.onConfirm,
                                   .label = props.confirmLabel,
                                   .busyLabel = props.busyLabel,
                                   .height = 46,
                                   .inset = {8, 0, 8, 0},
                                   .radius = 16,
                                   .fontSize = props.fontSize});
  row->addWidget(_cancel, 1);
  row->addWidget(_confirm, 1);
}

namespace {

// One card of the comparison: the small label over the name.
class PlanCard : public QWidget {
 public:
  PlanCard(const QString& label, const QString& name, bool tinted) : _tinted(tinted) {
    setMinimumHeight(51);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(2);
    column->addWidget(new XbLabel(label, {.size = 11, .ink = XbInk::textSecondary, .alignment = Qt::AlignHCenter}));
    _name = new XbEmojiText(name, std::nullopt, 2, Qt::AlignHCenter);
    column->addWidget(_name);
    _watcher = new brisel::ScopeWatcher(this, [this] { refresh(); });
    _watcher->refreshNow();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const XbTokens& t = XbTokens::of(*_watcher);
    Color fill = neutralFill(t);
    if (_tinted) fill = Color::lerp(fill, brisel::Theme::colorSchemeOf(*_watcher).primary, 0.08);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill.toQColor());
    painter.drawRoundedRect(rect(), 10, 10);
  }

 private:
  void refresh() {
    const XbTokens& t = XbTokens::of(*_watcher);
    const brisel::ColorScheme& s = brisel::Theme::colorSchemeOf(*_watcher);
    brisel::TextStyle style = xbTextStyle(brisel::Theme::of(*_watcher), nullptr, 13, 700, t.textPrimary);
    if (_tinted) style.color = s.isDark() ? Color::lerp(s.primary, t.textPrimary, 0.4) : s.primary;
    _name->setStyle(style);
    update();
  }

  bool _tinted;
  XbEmojiText* _name;
  brisel::ScopeWatcher* _watcher;
};

// An arrow to the right between the two cards.
class Arrow : public XbPainted {
 public:
  Arrow() {
    setFixedSize(20, 20);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(tokens().textSecondary.toQColor(), 1.8, Qt::SolidLine, Qt::RoundCap,
                        Qt::RoundJoin));
    painter.drawLine(QPointF(4, 10), QPointF(16, 10));
    painter.drawLine(QPointF(11, 5), QPointF(16, 10));
    painter.drawLine(QPointF(11, 15), QPointF(16, 10));
  }

 private:
};

// The framed table of what the purchase changes.
class EffectTable : public XbPainted {
 public:
  EffectTable(const QString& traffic, const QString& duration) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 4, 14, 4);
    column->setSpacing(0);
    auto addRow = [&](const QString& label, const QString& value) {
      auto* row = new QHBoxLayout;
      row->setContentsMargins(0, 10, 0, 10);
      row->addWidget(new XbLabel(label, {.size = 13, .ink = XbInk::textSecondary}));
      row->addStretch(1);
      row->addWidget(new XbLabel(value, {.size = 13, .weight = 700}));
      column->addLayout(row);
    };
    addRow(QStringLiteral("已用流量"), traffic);
    _line = new QWidget;
    _line->setFixedHeight(1);
    column->addWidget(_line);
    addRow(QStringLiteral("套餐时长"), duration);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const XbTokens& t = tokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(t.border.toQColor(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter.fillRect(_line->geometry(), t.divider.toQColor());
  }

 private:
  QWidget* _line;
};

// The note of the plan confirmation: a small icon and one paragraph with bold parts.
class PlanNote : public QWidget {
 public:
  struct Span {
    QString text;
    bool bold = false;
  };
  PlanNote(brisel::GlyphPtr icon, std::vector<Span> spans) : _icon(std::move(icon)), _spans(std::move(spans)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    _watcher = new brisel::ScopeWatcher(this, [this] {
      _tokens = &XbTokens::of(*_watcher);
      _style = xbTextStyle(brisel::Theme::of(*_watcher), screens::measureIn(*_watcher), 12.5, 400, _tokens->textSecondary,
                           1.5);
      updateGeometry();
      update();
    });
    _watcher->refreshNow();
  }
  QString text() const {
    QString all;
    for (const Span& span : _spans) all += span.text;
    return all;
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return int(std::ceil(std::max(kIcon, layOut(width - kTextLeft)))); }
  QSize sizeHint() const override { return {300, heightForWidth(300)}; }
  QSize minimumSizeHint() const override { return {0, heightForWidth(200)}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double line = _style.lineHeight().value_or(QFontMetricsF(_style.toFont()).height());
    brisel::paintGlyphIcon(painter, QRectF(0, (line - kIcon) / 2, kIcon, kIcon), *_icon, kIcon, 0, _tokens->textSecondary,
                           layoutDirection());
    layOut(width() - kTextLeft);
    _layout->draw(&painter, {kTextLeft, 0});
  }

 private:
  static constexpr double kIcon = 16;
  static constexpr double kTextLeft = 22;

  // Lays the paragraph out `width` wide; its height.
  double layOut(double width) const {
    QString whole;
    QList<QTextLayout::FormatRange> formats;
    for (const Span& span : _spans) {
      brisel::TextStyle style = _style;
      if (span.bold) {
        style.fontWeight = 700;
        style.color = _tokens->textPrimary;
      }
      QTextCharFormat format;
      format.setFont(style.toFont());
      format.setForeground(style.color.value_or(_tokens->textSecondary).toQColor());
      formats.push_back({int(whole.size()), int(span.text.size()), format});
      whole += span.text;
    }
    _layout = std::make_unique<QTextLayout>(whole, _style.toFont());
    _layout->setFormats(formats);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    _layout->setTextOption(option);
    const double line = _style.lineHeight().value_or(QFontMetricsF(_style.toFont()).height());
    double y = 0;
    _layout->beginLayout();
    for (QTextLine l = _layout->createLine(); l.isValid(); l = _layout->createLine()) {
      l.setLineWidth(std::max(1.0, width));
      l.setPosition({0, y + (line - l.height()) / 2});
      y += line;
    }
    _layout->endLayout();
    return y;
  }

  brisel::GlyphPtr _icon;
  std::vector<Span> _spans;
  const XbTokens* _tokens = nullptr;
  brisel::TextStyle _style;
  mutable std::unique_ptr<QTextLayout> _layout;
  brisel::ScopeWatcher* _watcher;
};

// The plan confirmation's corners.
constexpr double kPlanConfirmationRadius = 28;

}  // namespace

XbPlanComparison::XbPlanComparison(const QString& currentPlanName, const QString& newPlanName, QWidget* parent)
    : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  row->addWidget(new PlanCard(QStringLiteral("当前"), currentPlanName, false), 1);
  row->addWidget(new Arrow, 0, Qt::AlignVCenter);
  row->addWidget(new PlanCard(QStringLiteral("更换为"), newPlanName, true), 1);
}

XbPlanConfirmation::XbPlanConfirmation(QString currentPlanName, std::optional<QString> newPlanName,
                                       QString confirmLabel, QWidget* parent)
    : QWidget(parent), _change(newPlanName.has_value()) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(22, 24, 22, 18);
  column->setSpacing(0);
  const QString title = _change ? QStringLiteral("确认更换套餐") : QStringLiteral("确认续费相同套餐");
  const QString subtitle = _change ? QStringLiteral("当前套餐「") + currentPlanName + QStringLiteral("」尚未到期。")
                                   : QStringLiteral("当前的") + currentPlanName + QStringLiteral("仍在有效期内。");
  column->addWidget(new XbLabel(title, {.size = 18, .weight = 700, .alignment = Qt::AlignHCenter}));
  column->addSpacing(8);
  column->addWidget(new XbLabel(subtitle, {.size = 13.5, .ink = XbInk::textSecondary, .alignment = Qt::AlignHCenter}));
  column->addSpacing(16);
  if (_change) {
    column->addWidget(new XbPlanComparison(currentPlanName, *newPlanName));
    column->addSpacing(12);
  }
  column->addWidget(new EffectTable(_change ? QStringLiteral("清零") : QStringLiteral("不会改变"),
                                    _change ? QStringLiteral("按购买周期重新计算") : QStringLiteral("按购买周期增加")));
  column->addSpacing(12);
  using Span = PlanNote::Span;
  _note = _change ? new PlanNote(glyphs::warning(), {Span{QStringLiteral("更换会")}, Span{QStringLiteral("覆盖现有套餐"), true},
                                                     Span{QStringLiteral("，剩余流量和有效期不会保留。")}})
                  : new PlanNote(glyphs::repeatEvent(), {Span{QStringLiteral("流量重置日不变。"), true},
                                                         Span{QStringLiteral("到了重置日会自动重置流量。")}});
  column->addWidget(_note);
  column->addSpacing(18);
  _actions = new XbPurchaseActions({.confirmLabel = confirmLabel,
                                    .onConfirm = [this] { closeXbSheet(this, true); },
                                    .onCancel = [this] { closeXbSheet(this, false); },
                                    .cancelLabel = QStringLiteral("再想想"),
                                    .fontSize = 13});
  column->addWidget(_actions);
  setObjectName(title);
}

std::optional<int> XbPlanConfirmation::dialogWidth(double screenWidth) const {
  if (_change && screenWidth >= 600) return kChangeWidth;
  return std::nullopt;
}

QStringList XbPlanConfirmation::texts() const {
  QStringList out;
  for (QWidget* child : findChildren<QWidget*>())
    if (auto* label = dynamic_cast<XbLabel*>(child)) out << label->text();
  out << static_cast<PlanNote*>(_note)->text();
  return out;
}

QCoro::Task<bool> showXbPlanConfirmation(QWidget* context, const QString& currentPlanName,
                                         std::optional<QString> newPlanName, const QString& confirmLabel,
                                         QPointer<QWidget>* shown) {
  const double screenWidth = context->window()->width();
  QCoro::Task<QVariant> showing = showXbDialog(
      context,
      [=] {
        auto* content = new XbPlanConfirmation(currentPlanName, newPlanName, confirmLabel);
        if (const std::optional<int> width = content->dialogWidth(screenWidth)) content->setFixedWidth(*width);
        if (shown) *shown = content;
        return content;
      },
      xbBrandColor(), true, {.radius = kPlanConfirmationRadius});
  const QVariant answer = co_await std::move(showing);
  co_return answer.isValid() && answer.toBool();
}

}  // namespace korvel::xboard
