#pragma once

// The frame every dashboard card is drawn in, and the pieces its content is made of: the
// header line, the chip and text that shrinks before it is cut. Each reads the density and
// scale of the nearest DashboardDensityScope.

#include <QFont>
#include <QImage>
#include <QMarginsF>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "brisel_ui/icons/glyph.h"
#include "brisel_ui/text/input_decoration_theme.h"
#include "brisel_ui/theme/box_shadow.h"
#include "brisel_ui/theme/text_style.h"
#include "korvel_app/screens/dashboard/dashboard_layout.h"

class QPainter;

namespace brisel {
class GlyphIcon;
class PressSurface;
class ScopeWatcher;
class StyledText;
}  // namespace brisel

namespace korvel::screens {

struct DashboardCardStyle {
  double mobileRadius = 34;
  double radius = 32;
  QMarginsF mobilePadding{22, 20, 22, 20};
  QMarginsF compactPadding{20, 16, 20, 16};
  QMarginsF standardPadding{20, 18, 20, 18};
  double mobileHeaderHeight = 26;
  double headerHeight = 24;
  double headerSpacing = 8;
  double glyphSize = 18;
  double headerTrailingFraction = 0.5;
};
inline constexpr DashboardCardStyle kDashboardCardStyle{};

double dashboardCardRadius(DashboardDensity density);
QMarginsF dashboardCardPadding(DashboardDensity density);
double dashboardHeaderHeight(DashboardDensity density, double scale);

namespace detail {
// The shadows of a card of `size` at the origin, whole, in premultiplied colour; `origin` is
// where the picture's top left falls. The kept pictures draw the same.
QImage wholeShadowPicture(const QSizeF& size, double radius, const brisel::BoxShadows& shadows, double dpr,
                          QPointF* origin);
}  // namespace detail

// The resting (level 1) and lifted (level 2) shadows of a card. Their pictures are blurred once
// per size, shape and list and kept, since the cards repaint every second.
class DashboardShadows {
 public:
  // A design blur as the toolkit's blur radius.
  static double blurRadiusOf(double designBlur);
  static const brisel::BoxShadows& level1(bool dark);
  static const brisel::BoxShadows& level2(bool dark);
  // Paints `shadows` around a rounded superellipse at `rect` of `radius`.
  static void paint(QPainter& painter, const QRectF& rect, double radius, const brisel::BoxShadows& shadows);
  static std::size_t cachedPictureCount();
  static std::size_t cachedPictureBytes();
  static void clearPictures();
  // Ends one pass over the cards of a holder. A picture that no pass used for the last
  // kKeptPasses is let go: a card grid that moved or resized leaves pictures of sizes that no
  // card has any more. Once no pass ended for kStillAfter, those the last pass did not use go
  // too: a grid that settles stops painting, and what its start left would stay for good.
  static constexpr int kKeptPasses = 4;
  static constexpr std::chrono::milliseconds kStillAfter{1000};
  static void endPass();

 private:
  static const brisel::BoxShadows& _e1Light();
  static const brisel::BoxShadows& _e1Dark();
  static const brisel::BoxShadows& _e2Light();
  static const brisel::BoxShadows& _e2Dark();
};

// A card: its child inside the padding (the density's when none is given) on the card surface.
// The card's shadows reach past its box, so the widget that holds the cards paints them
// (`paintDashboardCardShadows`) under all of them.
class DashboardCard : public QWidget {
 public:
  struct Props {
    std::optional<QMarginsF> padding;
    // The top and bottom padding in place of the density's, where `padding` is not given.
    std::optional<double> verticalPadding;
    std::function<void()> onTap;
    QString semanticLabel;
    std::optional<brisel::BorderSide> side;
    bool clips = true;
  };

  explicit DashboardCard(QWidget* child, Props props, QWidget* parent = nullptr);
  explicit DashboardCard(QWidget* child) : DashboardCard(child, Props{}) {}

  QWidget* child() const { return _child; }
  DashboardDensity density() const { return _density; }
  double radius() const { return dashboardCardRadius(_density); }
  bool isDark() const { return _dark; }
  QMarginsF padding() const;
  brisel::PressSurface* pressSurface() const { return _press; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  class Outline;
  void _refresh();
  void _place();

  QWidget* _child;
  Props _props;
  brisel::PressSurface* _press = nullptr;
  QWidget* _outline = nullptr;
  brisel::ScopeWatcher* _watcher;
  DashboardDensity _density = DashboardDensity::mobile;
  bool _dark = false;
  QColor _fill;
};

// The resting shadows of every visible DashboardCard below `holder`, painted by the holder.
void paintDashboardCardShadows(QPainter& painter, QWidget& holder);

// Text on one line that shrinks to 75 % of its size before it is cut with an ellipsis (and
// then shows itself whole as a tooltip).
class DashboardFitText : public QWidget {
 public:
  static constexpr double kLeastScale = 0.75;

  explicit DashboardFitText(const QString& text = {}, std::optional<brisel::TextStyle> style = std::nullopt,
                            QWidget* parent = nullptr);
  void setText(const QString& text);
  void setTextStyle(std::optional<brisel::TextStyle> style);
  const QString& text() const { return _text; }
  // The scale it draws at in its width (1 when it fits), and whether it is cut.
  double shownScale() const;
  bool isCut() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  brisel::TextStyle _style() const;
  double _naturalWidth() const;
  void _refresh();

  QString _text;
  std::optional<brisel::TextStyle> _ownStyle;
  brisel::ScopeWatcher* _watcher;
  brisel::TextStyle _ambient;
  double _measured = -1;
};

enum class DashboardChipTone { idle, ok, warn };

struct DashboardChipStyle {
  double height = 24;
  double padding = 10;
  double largeHeight = 28;
  double largePadding = 12;
  double dot = 6;
  double spacing = 6;
};
inline constexpr DashboardChipStyle kDashboardChipStyle{};

// A pill of a short text, coloured by its tone, with an optional dot before it.
class DashboardChip : public QWidget {
 public:
  struct Props {
    QString text;
    DashboardChipTone tone = DashboardChipTone::idle;
    bool dot = false;
    bool large = false;
  };

  explicit DashboardChip(Props props, QWidget* parent = nullptr);
  void setProps(Props props);
  const Props& props() const { return _props; }

  QSize sizeHint() const override;
  // A chip may be narrower than its text, which it then cuts.
  QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  brisel::TextStyle _textStyle() const;
  void _refresh();

  Props _props;
  brisel::ScopeWatcher* _watcher;
  QColor _background;
  QColor _foreground;
  brisel::TextStyle _style;
};

// Whether a kit text of one line is cut at its width.
bool isCutShort(const brisel::StyledText& text);
// Whether `text` shows whole on two lines of `width` in `font`, broken at a space or, in a script
// written without spaces, between two characters that allow it; never inside a word.
bool wrapsWholeOnTwoLines(const QString& text, const QFont& font, double width);

// The top line of a card: glyph, title (cut with an ellipsis, and then whole in the header's
// tooltip) and the extras after it, and the trailing components (with a chevron when asked)
// in a capped row, which gives them at most half.
class DashboardCardHeader : public QWidget {
 public:
  struct Props {
    brisel::GlyphPtr glyph;
    QString title;
    std::vector<QWidget*> extras;
    std::vector<QWidget*> trailing;
    bool chevron = false;
  };

  explicit DashboardCardHeader(Props props, QWidget* parent = nullptr);
  brisel::StyledText* title() const { return _title; }
  // The height at `width`: that of two title lines where the title is cut on one and shows
  // whole on two with no extra shown beside it, the natural one otherwise. A card with the room gives it, and the title then
  // takes its second line.
  int heightAt(int width) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _refresh();
  void _place();
  void _refreshTip();
  // The title's width in a header `width` wide, and whether it wraps whole there.
  double _titleWidthAt(int width) const;
  bool _wrapsAt(int width) const;
  int _twoLines() const;

  Props _props;
  brisel::GlyphIcon* _glyph;
  brisel::StyledText* _title;
  brisel::GlyphIcon* _chevron = nullptr;
  QWidget* _titlePart = nullptr;
  QWidget* _trailingRow = nullptr;
  bool _wrapped = false;
  brisel::ScopeWatcher* _watcher;
  DashboardDensity _density = DashboardDensity::mobile;
  double _scale = 1;
};

}  // namespace korvel::screens
