#pragma once

// Small pieces the gallery pages share.

#include <QString>
#include <QWidget>

#include "brisel_ui/motion/change_notifier.h"
#include "brisel_ui/colour/color_scheme.h"
#include "brisel_ui/theme/text_style.h"
#include "brisel_ui/theme/theme_data.h"
#include "brisel_ui/controls/press_region.h"

class QPainter;

namespace brisel {
class ScopeWatcher;
}

namespace brisel::gallery {

// A colour role picked from a scheme.
using ColorRole = Color (*)(const ColorScheme&);

// The text roles the pages label with.
// Runs events and frames, under the reduced motion that the caller holds, until no frame is
// asked for, or for `limitMs` at most. A repeating indicator asks for frames forever, so it
// stops after a few: reduced motion ends every kit animation on its next frame, and the few
// cover one that starts another as it ends.
void settleFrames(int limitMs);

Color onSurface(const ColorScheme& scheme);
Color onSurfaceVariant(const ColorScheme& scheme);

// Fills a rounded rectangle with no outline.
void fillRounded(QPainter& painter, const QRectF& rect, double radius, Color color);

void drawText(QPainter& painter, const QRectF& rect, const QString& text, const TextStyle& style, Color color,
              Qt::Alignment alignment = Qt::AlignCenter);

// Text in one of the kit's styles and a colour role of the theme. The pointer passes through.
class Label : public QWidget {
 public:
  Label(QString text, AppTextStyle style, ColorRole role, QWidget* parent = nullptr,
        Qt::Alignment alignment = Qt::AlignCenter);
  void setText(const QString& text);
  void setRole(ColorRole role);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _text;
  AppTextStyle _style;
  ColorRole _role;
  Qt::Alignment _alignment;
  ThemeDataPtr _theme;
  ScopeWatcher* _watcher;
};

// A pill with a label; tonal while selected.
class Chip : public PressRegion {
 public:
  Chip(const QString& text, QWidget* parent = nullptr);
  void setSelected(bool selected);
  bool isSelected() const { return _selected; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refreshColors();

  bool _selected = false;
  Color _ring;
  Label* _label;
  ScopeWatcher* _watcher;
  korvel::Subscription _keyboard;
};

// A widget that paints with the theme above it, kept current: subclasses draw in paint().
class ThemedCanvas : public QWidget {
 public:
  explicit ThemedCanvas(QWidget* parent = nullptr);

 protected:
  const ThemeData& theme() const { return *_theme; }
  // Called with an antialiased painter.
  virtual void paint(QPainter& painter) = 0;
  void paintEvent(QPaintEvent* event) final;

 private:
  ThemeDataPtr _theme;
  ScopeWatcher* _watcher;
};

// A focusable tile that shows a focus ring while it has focus and focus moves by keyboard.
class FocusCell : public PressRegion {
 public:
  FocusCell(const QString& text, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refreshColors();

  Color _ring;
  ScopeWatcher* _watcher;
  korvel::Subscription _keyboard;
};

}  // namespace brisel::gallery
