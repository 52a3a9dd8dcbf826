#pragma once

// The panel's small kit: its card and the label above a group of cards, and the text style
// its painted components share. Colours come from XbTokens.

#include <QMarginsF>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "brisel_ui/colour/color.h"
#include "brisel_ui/colour/color_scheme.h"
#include "brisel_ui/icons/glyph.h"
#include "brisel_ui/theme/text_style.h"

namespace brisel {
class Measure;
class ScopeWatcher;
class ThemeData;
}  // namespace brisel

class QScrollArea;

namespace korvel::screens {
class EmojiText;
}

namespace korvel::xboard {

struct XbTokens;

// A text style of `fontSize` (scaled by the text scale in force, when there is one) and
// `weight`, lines 1.35 times its size unless `lineHeight` gives another factor.
brisel::TextStyle xbTextStyle(const brisel::ThemeData& theme, const brisel::Measure* measure, double fontSize,
                              int weight, brisel::Color color, double lineHeight = 1.35);

// A borderless vertical scroll area over `body` that paints no background of its own.
QScrollArea* makeXbScrollArea(QWidget* body);

// A widget that paints itself in the panel's colours and repaints when the theme around it
// changes.
class XbPainted : public QWidget {
 public:
  explicit XbPainted(QWidget* parent = nullptr);

 protected:
  const XbTokens& tokens() const;
  const brisel::ColorScheme& scheme() const;
  brisel::ScopeWatcher& watcher() const { return *_paintWatcher; }

 private:
  brisel::ScopeWatcher* _paintWatcher;
};

// The panel's card: the child with `inset` around it on the card colour, outlined in the border
// colour, over the card shadow. The widget keeps a margin below and beside the box for the
// shadow to show in (`shadowRoom`). With `onTap`, a click anywhere on the box calls it, and the
// press shows an ink clipped to the card's corners.
class XbCard : public QWidget {
 public:
  struct Props {
    QMarginsF inset{16, 16, 16, 16};
    double radius = 16;
    std::function<void()> onTap;
  };

  XbCard(QWidget* child, Props props, QWidget* parent = nullptr);

  QWidget* child() const { return _child; }
  // The card's box within the widget.
  QRectF box() const;
  static QMarginsF shadowRoom();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  // A child whose size hint changed (a row shown or hidden) asks for a new height.
  bool event(QEvent* event) override;

 public:
  // Whether a press is held on the card now (its ink shows).
  bool isPressed() const { return _pressed; }

 private:
  QMarginsF outerMargins() const;

  QWidget* _child;
  Props _props;
  bool _pressed = false;
  QPointF _pressAt;
  const XbTokens* _tokens = nullptr;
  brisel::ScopeWatcher* _watcher;
};

// The small label that names the group of cards below it, on one line.
class XbGroupLabel : public QWidget {
 public:
  explicit XbGroupLabel(QString text, QWidget* parent = nullptr);

  const QString& text() const { return _text; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();

  QString _text;
  brisel::TextStyle _style;
  brisel::ScopeWatcher* _watcher;
};

// A text run of XbEmojiText: emoji sequences apart from the text around them.
struct XbEmojiSpan {
  QString text;
  bool emoji = false;
  friend bool operator==(const XbEmojiSpan&, const XbEmojiSpan&) = default;
};
// `text` split by the shell's emoji pattern: each match one emoji span, the text between
// them plain spans; a text without emoji is one plain span.
std::vector<XbEmojiSpan> xbEmojiSpans(const QString& text);

// Text that draws emoji in the application's emoji family and the rest in `style` (the
// ambient style when none), wrapped to at most `maxLines` lines (0: no limit), clipped.
class XbEmojiText : public QWidget {
 public:
  XbEmojiText(QString text, std::optional<brisel::TextStyle> style = std::nullopt, int maxLines = 0,
              Qt::Alignment alignment = Qt::AlignLeft, QWidget* parent = nullptr);

  void setText(const QString& text);
  const QString& text() const;
  void setStyle(std::optional<brisel::TextStyle> style);
  // The family emoji are drawn in.
  QString emojiFamily() const;
  screens::EmojiText* label() const { return _label; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  screens::EmojiText* _label;
};

// The brand button: a diagonal gradient from the light brand to the primary with a white
// label; plain muted when disabled (or the theme's disabled filled button with
// `plainWhenDisabled`); with `busyLabel`, a flat busy fill showing that label that ignores
// clicks.
class XbGradientAction : public QWidget {
 public:
  struct Props {
    std::function<void()> onPressed;
    QString label;
    std::optional<QString> busyLabel;
    double height = 52;
    QMarginsF inset{16, 0, 16, 0};
    double radius = 16;
    bool plainWhenDisabled = false;
    double fontSize = 15;
    // Drawn at 18 before the label, 8 apart, the pair centred; not while busy.
    brisel::GlyphPtr icon;
  };
  enum class Look { gradient, disabled, plainDisabled, busy };

  explicit XbGradientAction(Props props, QWidget* parent = nullptr);

  void setProps(Props props);
  const Props& props() const { return _props; }
  Look look() const;
  // The fill at the centre and the label colour of the current look.
  brisel::Color fillColor() const;
  brisel::Color labelColor() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  static constexpr double kIcon = 18;
  static constexpr double kIconGap = 8;
  QString shownLabel() const;
  bool shownIcon() const;

  Props _props;
  bool _pressed = false;
  brisel::Color _primary;
  brisel::ScopeWatcher* _watcher;
  const XbTokens* _tokens = nullptr;
  // Held, as a theme object replaced around the widget outlives the paints before its refresh.
  std::shared_ptr<const brisel::ThemeData> _theme;
};

// The busy fill of the brand button for primary `primary`, and the light end of its gradient.
brisel::Color xbBusyFill(brisel::Color primary);

}  // namespace korvel::xboard
