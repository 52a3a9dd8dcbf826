#pragma once

// The building blocks of the panel's legal texts and its welcome dialog: headings, paragraphs,
// bullet lists, the closing callout and the scrolling frame they share.

#include <QString>
#include <QWidget>
#include <vector>

#include "brisel_ui/icons/glyph.h"

class QVBoxLayout;

namespace korvel::xboard::legal {

// A bullet's text; `lead`, when given, is the bold name on the line above it; `bold` names the
// words of the text drawn bold (each of their places).
struct Bullet {
  QString text;
  QString lead;
  std::vector<QString> bold;
};

// Collects the blocks of one page in order.
class Blocks {
 public:
  Blocks();
  void section(const QString& title);
  void subheading(const QString& title);
  // `bold`: the words of the text drawn bold (each of their places).
  void paragraph(const QString& text, const std::vector<QString>& bold = {});
  void bullets(const std::vector<Bullet>& items);
  void callout(const brisel::GlyphPtr& icon, const QString& text);
  QWidget* take();

 private:
  QWidget* _column;
  QVBoxLayout* _layout;
};

// The shared page: a branded page titled `title` whose scrolling body, centred and at most 680
// wide, holds the heading, the clock line with the date, a divider and the blocks.
QWidget* legalScaffold(const QString& title, const QString& heading, const QString& updatedOn, QWidget* blocks);

// The glyphs of these pages that the kits lack.
const brisel::GlyphPtr& clockGlyph();
const brisel::GlyphPtr& shieldGlyph();
const brisel::GlyphPtr& documentGlyph();

}  // namespace korvel::xboard::legal
