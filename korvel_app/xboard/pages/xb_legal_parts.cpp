#include "korvel_app/xboard/pages/xb_legal_parts.h"

#include "brisel_ui/colour/color_scheme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include "brisel_ui/icons/glyph_icon.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_kit.h"
#include "korvel_app/xboard/widgets/xb_theme.h"

namespace korvel::xboard::legal {

using brisel::Color;

namespace {

// A small filled circle in the secondary colour, on the first line of its text.
class BulletDot final : public XbPainted {
 public:
  BulletDot() { setFixedSize(14, 20); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tokens().textSecondary.toQColor());
    painter.drawEllipse(QPointF(4, 10), 2.5, 2.5);
  }
};

class Divider final : public XbPainted {
 public:
  Divider() { setFixedHeight(1); }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), tokens().divider.toQColor()); }
};

// The tinted box that closes a page.
class Callout final : public XbPainted {
 public:
  Callout(const brisel::GlyphPtr& icon, const QString& text) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(10);
    auto* badge = new XbIconBadge({.icon = icon, .size = 20, .radius = 0, .background = Color(0x00000000),
                                   .iconSize = 18, .ink = XbInk::primary});
    row->addWidget(badge, 0, Qt::AlignTop);
    row->addWidget(new XbLabel(text, {.size = 12.5, .ink = XbInk::textSecondary, .lineHeight = 1.5}), 1);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Color primary = scheme().primary;
    const Color fill = Color::alphaBlend(primary.withOpacity(0.07), tokens().card);
    const Color border = Color::alphaBlend(primary.withOpacity(0.2), tokens().border);
    painter.setPen(QPen(border.toQColor(), 1));
    painter.setBrush(fill.toQColor());
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  }
};

}  // namespace

Blocks::Blocks() : _column(new QWidget), _layout(new QVBoxLayout(_column)) {
  _layout->setContentsMargins(0, 0, 0, 0);
  _layout->setSpacing(8);
}

void Blocks::section(const QString& title) {
  _layout->addSpacing(10);
  _layout->addWidget(new XbLabel(title, {.size = 15, .weight = 600}));
}

void Blocks::subheading(const QString& title) { _layout->addWidget(new XbLabel(title, {.size = 14, .weight = 600})); }

namespace {

std::vector<std::pair<int, int>> placesOf(const QString& text, const std::vector<QString>& words) {
  std::vector<std::pair<int, int>> places;
  for (const QString& word : words)
    for (qsizetype at = text.indexOf(word); !word.isEmpty() && at >= 0; at = text.indexOf(word, at + word.size()))
      places.emplace_back(int(at), int(word.size()));
  return places;
}

}  // namespace

void Blocks::paragraph(const QString& text, const std::vector<QString>& bold) {
  _layout->addWidget(new XbLabel(text, {.size = 14, .lineHeight = 1.6, .bold = placesOf(text, bold)}));
}

void Blocks::bullets(const std::vector<Bullet>& items) {
  for (const Bullet& item : items) {
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    row->addWidget(new BulletDot, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    if (!item.lead.isEmpty()) texts->addWidget(new XbLabel(item.lead, {.size = 14, .weight = 600, .lineHeight = 1.6}));
    texts->addWidget(new XbLabel(item.text, {.size = 14, .lineHeight = 1.6, .bold = placesOf(item.text, item.bold)}));
    row->addLayout(texts, 1);
    _layout->addLayout(row);
  }
}

void Blocks::callout(const brisel::GlyphPtr& icon, const QString& text) {
  _layout->addSpacing(12);
  _layout->addWidget(new Callout(icon, text));
}

QWidget* Blocks::take() { return _column; }

QWidget* legalScaffold(const QString& title, const QString& heading, const QString& updatedOn, QWidget* blocks) {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(20, 16, 20, 32);
  column->setSpacing(0);
  column->addWidget(new XbLabel(heading, {.size = 19, .weight = 700}));
  column->addSpacing(8);
  auto* updated = new QHBoxLayout;
  updated->setSpacing(6);
  updated->addWidget(new XbIconBadge({.icon = clockGlyph(), .size = 16, .radius = 0, .background = Color(0x00000000),
                                      .iconSize = 14, .ink = XbInk::textSecondary}));
  updated->addWidget(new XbLabel(QStringLiteral("最近更新 ") + updatedOn, {.size = 12.5, .ink = XbInk::textSecondary}), 1);
  column->addLayout(updated);
  column->addSpacing(14);
  column->addWidget(new Divider);
  column->addSpacing(8);
  column->addWidget(blocks);
  column->addStretch(1);
  return new XbBrandScaffold({.title = title, .body = makeXbScrollArea(content), .maxWidth = 680});
}

const brisel::GlyphPtr& clockGlyph() {
  static const brisel::GlyphPtr glyph =
      brisel::makeGlyph({brisel::GlyphShape(brisel::GlyphRole::body, false, brisel::GlyphCircle{12, 12, 8.5}),
                         brisel::GlyphShape(brisel::GlyphRole::line, false, brisel::GlyphPath{"M12 7.5v5l3.2 2"})});
  return glyph;
}

const brisel::GlyphPtr& shieldGlyph() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(
      {brisel::GlyphShape(brisel::GlyphRole::body, false, brisel::GlyphPath{"M12 3l7.5 3v5.5c0 4.6-3.2 8.3-7.5 9.5-4.3-1.2-7.5-4.9-7.5-9.5V6z"}),
       brisel::GlyphShape(brisel::GlyphRole::line, false, brisel::GlyphPath{"M8.8 12.2l2.2 2.2 4.2-4.4"})});
  return glyph;
}

const brisel::GlyphPtr& documentGlyph() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(
      {brisel::GlyphShape(brisel::GlyphRole::body, false, brisel::GlyphPath{"M6.5 3h7.5l4.5 4.5V21h-12z"}),
       brisel::GlyphShape(brisel::GlyphRole::line, false, brisel::GlyphPath{"M9 12h6M9 15.5h6M9 8.5h3"})});
  return glyph;
}

}  // namespace korvel::xboard::legal
