#pragma once

// The rest of the panel's kit: its page frame, section and list cards, rows, the choice tile,
// tags and icon badges, the sheet bodies, the shrink-to-fit text and the screen title.

#include <QMarginsF>
#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "brisel_ui/colour/color.h"
#include "brisel_ui/icons/glyph.h"
#include "brisel_ui/text/text_runs.h"
#include "brisel_ui/theme/text_style.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "platform/base/subscription.h"

class QLinearGradient;
class QTextLayout;

namespace brisel {
class AnimationController;
class FrameClock;
class InputDecorationTheme;
class ScopeWatcher;
class WidgetTickerProvider;
}

namespace korvel::xboard {

struct XbTokens;
class XbBrandTheme;
class XbCard;
class XbGradientAction;
class XbKeyboardWatch;

// Where a panel label takes its colour.
enum class XbInk { textPrimary, textSecondary, primary, error, onErrorContainer, white };

// A panel label: `size` and `weight` (scaled by the text scale in force), in its ink, wrapped
// to at most `maxLines` lines (0: no limit). The pointer passes through.
class XbLabel : public QWidget {
 public:
  struct Style {
    double size = 14;
    int weight = 400;
    XbInk ink = XbInk::textPrimary;
    double lineHeight = 1.35;
    double letterSpacing = 0;
    Qt::Alignment alignment = Qt::AlignLeft;
    int maxLines = 0;
    // Words within the text drawn at weight 600, as (start, length) in the text.
    std::vector<std::pair<int, int>> bold;
  };
  XbLabel(QString text, Style style, QWidget* parent = nullptr);

  const QString& text() const { return _text; }
  const Style& style() const { return _style; }
  void setText(const QString& text);
  brisel::TextStyle textStyle() const { return _textStyle; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _text;
  Style _style;
  brisel::TextStyle _textStyle;
  brisel::ScopeWatcher* _watcher;
};

// The frame of every panel page: the panel theme, an app bar with the title and actions, and the
// body, centred and limited to `maxWidth` (else to 760 from 600 wide, else unlimited).
class XbBrandScaffold : public QWidget {
 public:
  static constexpr double kUnlimited = std::numeric_limits<double>::infinity();
  struct Props {
    QString title;
    QWidget* body = nullptr;
    std::vector<QWidget*> actions;
    std::optional<double> maxWidth;
  };
  explicit XbBrandScaffold(Props props, QWidget* parent = nullptr);

  // The width limit at a page `width` wide (infinity: none).
  static double widthLimit(std::optional<double> maxWidth, double width);
  QWidget* body() const { return _body; }
  QRect bodyRect() const;
  // Shown while the page sits above another in its navigator: a click goes back.
  QWidget* backButton() const;
  // A page whose title or width limit follows its width changes them in place.
  void setTitle(const QString& title);
  const QString& title() const;
  void setMaxWidth(std::optional<double> maxWidth);
  std::optional<double> maxWidth() const { return _maxWidth; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  class Frame;
  std::optional<double> _maxWidth;
  XbBrandTheme* _theme;
  Frame* _frame;
  QWidget* _body;
};

// A card with inset and radius 16 holding its title (15, weight 600) over the child.
XbCard* makeXbSectionCard(const QString& title, QWidget* child);

// A card of rows parted by dividers: none before the first or after the last.
class XbListCard : public QWidget {
 public:
  explicit XbListCard(std::vector<QWidget*> children, QWidget* parent = nullptr);
  int dividerCount() const { return _dividers; }
  XbCard* card() const { return _card; }
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  XbCard* _card;
  int _dividers = 0;
};

// Where a panel label takes its colour, under the theme around `watcher`'s widget.
brisel::Color xbInkColor(XbInk ink, brisel::ScopeWatcher& watcher);

// A square with an icon centred in it, filled with the gradient when given, else the background.
class XbIconBadge : public QWidget {
 public:
  struct Props {
    brisel::GlyphPtr icon;
    double size = 32;
    double radius = 8;
    std::optional<brisel::Color> background;
    std::optional<std::pair<brisel::Color, brisel::Color>> gradient;
    std::optional<brisel::Color> foreground;
    double iconSize = 17;
    // Without a foreground, the icon's ink; with `tinted` and no background, the fill is that
    // ink at 12 %. Resolved at each paint, so that they follow the theme.
    XbInk ink = XbInk::textPrimary;
    bool tinted = false;
  };
  explicit XbIconBadge(Props props, QWidget* parent = nullptr);
  const Props& props() const { return _props; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Props _props;
  brisel::ScopeWatcher* _watcher;
  const XbTokens* _tokens = nullptr;
};

// The list rows' chevron: 20, in the secondary text colour; the pointer passes through.
class XbChevron : public XbPainted {
 public:
  explicit XbChevron(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A row of a list card: an icon badge, the title and subtitle, and one trailing part (the
// component, else the text, else a chevron). A click calls `onTap`; without it the row is inert.
class XbListRow : public QWidget {
 public:
  enum class Trailing { none, component, text, chevron };
  struct Props {
    brisel::GlyphPtr icon;
    QString title;
    std::optional<QString> subtitle;
    QWidget* trailing = nullptr;
    std::optional<QString> trailingText;
    std::function<void()> onTap;
    bool destructive = false;
    bool showChevron = false;
    bool spacious = false;
  };
  explicit XbListRow(Props props, QWidget* parent = nullptr);
  ~XbListRow() override;

  Trailing trailingKind() const { return _trailingKind; }
  QWidget* trailingPart() const { return _trailingPart; }
  // The title's ink colour: the error colour for a destructive row.
  brisel::Color inkColor() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  Props _props;
  Trailing _trailingKind = Trailing::none;
  QWidget* _trailingPart = nullptr;
  bool _pressed = false;
  brisel::ScopeWatcher* _watcher;
};

// A tile to choose: outlined, filled with a tint of the primary while selected, with an optional
// badge pill, inline above the child at the right (its row kept without a badge) or floating over
// the top edge.
class XbSelectableOption : public QWidget {
 public:
  struct Props {
    bool selected = false;
    std::function<void()> onTap;
    QWidget* child = nullptr;
    std::optional<QString> badge;
    brisel::Color badgeColor{0xFFE08A1E};
    bool inlineBadge = false;
  };
  static constexpr std::chrono::milliseconds kChange{150};

  explicit XbSelectableOption(Props props, QWidget* parent = nullptr, brisel::FrameClock* clock = nullptr);
  ~XbSelectableOption() override;

  // Fill and border move to the new state over 150 ms.
  void setSelected(bool selected);
  bool isSelected() const { return _props.selected; }
  // The option's box and its badge's pill, in the widget.
  QRectF boxRect() const;
  std::optional<QRectF> badgeRect() const;
  brisel::Color fillColor() const;
  brisel::Color borderColor() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  double textScale() const;
  double floatingRoom() const;
  QFont badgeFont() const;
  QMarginsF childMargins() const;

  Props _props;
  brisel::ScopeWatcher* _watcher;
  const XbTokens* _tokens = nullptr;
  brisel::Color _primary;
  brisel::FrameClock* _clock;
  brisel::WidgetTickerProvider* _tickers;
  // How selected the box looks: 0 unselected, 1 selected.
  std::unique_ptr<brisel::AnimationController> _selection;
  korvel::Subscription _selectionTicks;
};

// A small pill: the label in `color` on `color` at 12 % (the primary without a colour).
class XbTag : public QWidget {
 public:
  XbTag(QString label, std::optional<brisel::Color> color = std::nullopt, QWidget* parent = nullptr);
  brisel::Color color() const { return _color; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _label;
  std::optional<brisel::Color> _given;
  brisel::Color _color;
  brisel::ScopeWatcher* _watcher;
};

// One point of an explanation sheet.
struct XbInfoItem {
  brisel::GlyphPtr icon;
  QString title;
  QString body;
};

// An explanation sheet: the title, the subtitle, a card per item and a button that closes it.
class XbInfoSheet : public QWidget {
 public:
  XbInfoSheet(QString title, QString subtitle, std::vector<XbInfoItem> items,
              QString dismissLabel = QStringLiteral("知道了"), QWidget* parent = nullptr);
  XbGradientAction* dismissButton() const { return _dismiss; }

 private:
  XbGradientAction* _dismiss;
};

// The body of the panel's sign-in and account sheets: title, subtitle, an error box when there
// is an error, the form's rows and the footer.
class XbSheetScaffold : public QWidget {
 public:
  struct Props {
    QString title;
    QString subtitle;
    std::vector<QWidget*> children;
    std::optional<QString> error;
    QWidget* footer = nullptr;
  };
  explicit XbSheetScaffold(Props props, QWidget* parent = nullptr);
  // The error box, hidden while there is no error.
  QWidget* errorBox() const { return _errorBox; }
  const std::optional<QString>& error() const { return _error; }
  void setError(const std::optional<QString>& error);

  // As tall as the whole form at a width, so that a sheet's frame can fit it before it scrolls.
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  XbKeyboardWatch* keyboard() const { return _keyboard; }

 private:
  static constexpr int kBottom = 24;
  std::optional<QString> _error;
  QWidget* _body = nullptr;
  QWidget* _errorGap = nullptr;
  QWidget* _errorBox = nullptr;
  brisel::InputDecorationTheme* _inputs;
  brisel::ScopeWatcher* _watcher;
  XbKeyboardWatch* _keyboard;
};

// Text scaled down, never up, to fit the space it is given: `text` with its emoji in the emoji
// family, or the rich `span`, each on at most two lines (only its own line breaks, no soft
// wrapping), the lines aligned by `textAlign` and the whole by `alignment`.
class XbFitText : public QWidget {
 public:
  struct Props {
    QString text;
    std::optional<brisel::TextSpan> span;
    brisel::TextStyle style;
    Qt::Alignment textAlign = Qt::AlignLeft;
    Qt::Alignment alignment = Qt::AlignCenter;
  };
  explicit XbFitText(Props props, QWidget* parent = nullptr);
  XbFitText(QString text, brisel::TextStyle style, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter,
            QWidget* parent = nullptr);
  ~XbFitText() override;

  // The scale it draws at in its current size, at most 1.
  double fitScale() const;
  // The lines it shows, at most two, and the pieces of text it draws in their styles.
  QStringList lines() const;
  const std::vector<brisel::TextRun>& runs() const { return _runs; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QSizeF naturalSize() const;
  Props _props;
  std::vector<brisel::TextRun> _runs;
  std::unique_ptr<QTextLayout> _layout;
};

// The panel's screen-title row: the title at 20, weight 700, spacing −0.4, 4 beside, 8 above,
// 12 below.
class XbScreenTitle : public XbLabel {
 public:
  explicit XbScreenTitle(QString title, QWidget* parent = nullptr);
};

}  // namespace korvel::xboard
