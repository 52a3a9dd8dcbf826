#pragma once

// Cards, chips and rows: content grouped on tinted surfaces.

#include <QFontMetricsF>
#include <QMarginsF>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "brisel_ui/icons/glyph.h"
#include "brisel_ui/colour/color.h"
#include "brisel_ui/theme/text_style.h"
#include "brisel_ui/theme/theme_data.h"
#include "brisel_ui/lists/list_row.h"
#include "brisel_ui/controls/press_surface.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/text/selection_area.h"

class QKeyEvent;

namespace brisel {
class ButtonTheme;
class IconTheme;
class SurfaceScope;
}  // namespace brisel

namespace brisel {

// The text style (with its colour) that text below uses unless it says otherwise; icons take
// theirs from the icon theme. Readers refresh when it changes.
class DefaultTextStyle final : public InheritedValue<DefaultTextStyle, TextStyle> {
 public:
  using InheritedValue::InheritedValue;
};

// A line or a few lines of text in the content style above it, or in a kit text style and
// colour of its own; cut with an ellipsis after `maxLines`. The pointer passes through.
class StyledText : public QWidget, public Selectable {
 public:
  explicit StyledText(const QString& text = {}, QWidget* parent = nullptr);

  void setText(const QString& text);
  const QString& text() const { return _text; }
  void setAppStyle(std::optional<AppTextStyle> style, bool emphasized = false);
  void setColor(std::optional<Color> color);
  // A family of its own over that of the style (code and rule lines in a monospace face).
  void setFontFamily(std::optional<QString> family);
  void setMaxLines(int lines);
  void setAlignment(Qt::Alignment alignment);
  // The style the text is drawn in now.
  TextStyle shownStyle() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

  // Inside a selection area.
  QString selectableText() const override { return _text; }
  std::vector<SelectableLine> selectableLines() const override;
  QFont selectableFont() const override;
  void setSelectedRange(int start, int end) override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QStringList lines(double width) const;
  std::vector<QRectF> lineBoxes(const QStringList& shown, const QFontMetricsF& metrics) const;

  QString _text;
  int _selectionStart = 0;
  int _selectionEnd = 0;
  std::optional<AppTextStyle> _style;
  bool _emphasized = false;
  std::optional<Color> _color;
  std::optional<QString> _fontFamily;
  int _maxLines = 2;
  Qt::Alignment _alignment = Qt::AlignLeft | Qt::AlignVCenter;
  std::optional<TextStyle> _ambient;
  ThemeDataPtr _theme;
  ScopeWatcher* _watcher;
};

// The colours a card takes from its flags; the first matching case wins, and the fill is
// decided on its own (destructive, then selected and highlighted, then the level colour).
struct CardColors {
  Color fill;
  Color text;
  Color icon;
  // The ink colour; none falls back to the press surface's.
  std::optional<Color> overlay;
  std::optional<Color> focusRing;
  friend bool operator==(const CardColors&, const CardColors&) = default;
};
struct CardFlags {
  bool hasTap = false;
  bool inert = false;
  bool selected = false;
  bool highlightSelected = false;
  bool destructive = false;
};
CardColors cardColors(const ColorScheme& scheme, Color levelColor, const CardFlags& flags);

// The pressable surface of rows and tiles. It fills with the colour of the level one step in
// from the surface it lies on and hands its content that level, the subheadline style and
// 20 px icons in its content colours. `inert` shows it in normal colours but never pressable.
// With `arrowRightEnters`, the right arrow steps into a control at its right that Tab skips.
class Card : public PressSurface {
 public:
  explicit Card(QWidget* parent = nullptr);

  void setOnTap(std::function<void()> onTap);
  void setInert(bool inert);
  void setSelected(bool selected);
  void setHighlightSelected(bool highlight);
  void setDestructive(bool destructive);
  void setArrowRightEnters(bool enters);
  void setCardPadding(std::optional<QMarginsF> padding);
  // Corner radius, 16 when absent; a shape given wins over it.
  void setRadius(std::optional<double> radius);
  void setCardShape(std::optional<CornerRadii> shape);

  const CardColors& colors() const { return _colors; }
  // The level the content is handed.
  SurfaceLevel childLevel() const { return _childLevel; }

 protected:
  void refreshFromScopes() override;

 private:
  void apply();
  bool enterActionOnRight(QKeyEvent* event);

  std::function<void()> _onTap;
  CardFlags _flags;
  bool _arrowRightEnters = false;
  std::optional<QMarginsF> _padding;
  std::optional<double> _radius;
  std::optional<CornerRadii> _shape;
  SurfaceLevel _level = SurfaceLevel::card;
  SurfaceLevel _childLevel = SurfaceLevel::block;
  CardColors _colors;
  SurfaceScope* _surfaceScope = nullptr;
  DefaultTextStyle* _textScope = nullptr;
  IconTheme* _iconScope = nullptr;
};

// A small selectable or deletable pill. With `onDeleted` it shows a cross and a tap deletes
// (it is then never highlighted); otherwise a selected chip is filled in `primary`.
class Chip : public Card {
 public:
  explicit Chip(const QString& label = {}, QWidget* parent = nullptr);

  void setLabel(const QString& label);
  void setOnPressed(std::function<void()> onPressed);
  void setOnDeleted(std::function<void()> onDeleted);
  void setChipSelected(bool selected);
  bool isDeletable() const { return bool(_onDeleted); }

  QSize sizeHint() const override;

 protected:
  void paintContent(QPainter& painter, const QRectF& contentRect, const PressSurface::ContentStyle& style) override;
  QSizeF contentSize(const BoxConstraints& constraints) const override;

 private:
  void applyChip();
  TextStyle labelStyle() const;

  QString _label;
  std::function<void()> _onPressed;
  std::function<void()> _onDeleted;
  bool _selected = false;
};

// A coloured caption label, optionally pressable; its capitals are centred in the pill.
class TonalChip : public PressSurface {
 public:
  explicit TonalChip(const QString& label = {}, QWidget* parent = nullptr);

  void setLabel(const QString& label);
  void setColors(Color fill, Color foreground);
  Color fill() const { return _fill; }
  Color foreground() const { return _foreground; }
  void setOnTap(std::function<void()> onTap);
  // Where the label's top lies in a chip `height` tall.
  double labelTop(double height) const;

 protected:
  void paintContent(QPainter& painter, const QRectF& contentRect, const PressSurface::ContentStyle& style) override;
  QSizeF contentSize(const BoxConstraints& constraints) const override;
  void refreshFromScopes() override;

 private:
  TextStyle labelStyle() const;

  QString _label;
  Color _fill{0};
  Color _foreground{0xFF000000};
  double _textScale = 1;
};

// A plain caption pill in the level colour.
class MetaChip : public QWidget {
 public:
  explicit MetaChip(const QString& label = {}, QWidget* parent = nullptr);
  void setLabel(const QString& label);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TextStyle labelStyle() const;

  QString _label;
  ThemeDataPtr _theme;
  Color _fill;
  ScopeWatcher* _watcher;
};

// The kit's row: leading, title, subtitle and trailing, each slot in its own text style
// (title body in `onSurface`, subtitle subheadline, the sides caption2 emphasized, both in
// `onSurfaceVariant`). Icon buttons in the row take `onSurfaceVariant` unless the button
// theme above says otherwise. The row takes ownership of its slots.
class ListRow : public QWidget {
 public:
  explicit ListRow(QWidget* parent = nullptr);

  void setLeading(QWidget* leading);
  void setTitle(QWidget* title);
  // A text title; a text title made by an earlier call keeps its widget and takes the text.
  void setTitleText(const QString& title);
  void setSubtitle(QWidget* subtitle);
  void setTrailing(QWidget* trailing);
  void setPadding(const QMarginsF& padding);
  // 16 when absent.
  void setHorizontalGap(std::optional<double> gap);
  void setVerticalPadding(double padding);
  void setMinHeight(double height);
  void setAlignment(ListRowAlignment alignment);

  QWidget* leading() const;
  QWidget* trailing() const;
  // Gives the trailing widget up without deleting it.
  QWidget* takeTrailing();
  // Where the slots are, as last laid out.
  const ListRowGeometry& geometryNow() const { return _geometry; }
  // Inside the padded content: left and top edges in, right and bottom out.
  bool hitsRow(QPointF position) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  class Slot;
  void setSlot(Slot*& slot, QWidget* widget, int role);
  void refresh();
  void relayout();
  ListRowGeometry layoutAt(const BoxConstraints& constraints) const;

  Slot* _leading = nullptr;
  Slot* _title = nullptr;
  Slot* _subtitle = nullptr;
  Slot* _trailing = nullptr;
  // The title is the text widget that setTitleText made.
  bool _titleIsOwnText = false;
  QMarginsF _padding;
  std::optional<double> _gap;
  double _verticalPadding = 0;
  double _minHeight = 0;
  ListRowAlignment _alignment = ListRowAlignment::center;
  ListRowGeometry _geometry;
  ButtonTheme* _buttons;
  IconTheme* _icons;
  ScopeWatcher* _watcher;
};

// What a header shows: a title and an optional glyph before it.
struct Info {
  QString title;
  GlyphPtr glyph;
};

// Heads a sheet or a section: the glyph and title (a cut title shows in full as a tooltip) and
// the actions at the end. Margins of 32 shrink with smaller text; with actions the top and
// bottom margins are 16 less and the actions sit in a band 16 taller than the title line on
// each side.
class InfoHeader : public QWidget {
 public:
  explicit InfoHeader(Info info = {}, QWidget* parent = nullptr);
  void setInfo(Info info);
  const Info& info() const { return _info; }
  // Owned.
  void setActions(std::vector<QWidget*> actions);
  QMarginsF insets() const;
  // Whether the title is cut.
  bool titleCut() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  double scaledLength(double x) const;
  double lineHeight() const;
  QRectF titleRect() const;
  TextStyle titleStyle() const;
  void relayout();

  Info _info;
  std::vector<QWidget*> _actions;
  QWidget* _glyph = nullptr;
  ThemeDataPtr _theme;
  double _textScale = 1;
  ScopeWatcher* _watcher;
};

// A full-width card row that leads somewhere: its label and a chevron (or its own trailing).
class MoreActionButton : public QWidget {
 public:
  explicit MoreActionButton(const QString& label = {}, QWidget* parent = nullptr);
  void setLabel(const QString& label);
  void setOnTap(std::function<void()> onTap);
  void setTrailing(QWidget* trailing);
  Card* card() const { return _card; }
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  Card* _card;
  ListRow* _row;
  StyledText* _text;
};



}  // namespace brisel
