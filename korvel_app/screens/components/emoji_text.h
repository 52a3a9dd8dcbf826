#pragma once

// Text that draws emoji in the emoji family of the nearest EmojiFont, and the rest in its
// style: the labels of the application's views. Wraps to at most `maxLines` lines; what does
// not fit is clipped, or ends with "…". The pointer passes through.

#include <QString>
#include <QTextLayout>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "brisel_ui/theme/text_style.h"

#include "brisel_ui/text/emoji_font.h"

class QPainter;

namespace brisel {
class ScopeWatcher;
class ThemeData;
}  // namespace brisel

namespace korvel::screens {

enum class TextOverflow { clip, ellipsis };

// Text laid out as EmojiText lays it out, for views that paint it themselves and keep it
// between paints: at most `maxLines` lines at `width`, the last one cut when the text does
// not fit. Each line has its own layout, so that an elided last line is laid out apart.
struct EmojiTextLines {
  struct Line {
    QString text;
    std::unique_ptr<QTextLayout> layout;
    double width = 0;
  };
  double width = -1;
  std::vector<Line> lines;
  bool cut = false;
};
std::unique_ptr<EmojiTextLines> layOutEmojiText(const QString& text, const brisel::TextStyle& style,
                                                const brisel::EmojiFontData* emoji, int maxLines, TextOverflow overflow,
                                                double width);
// The height of one line of `style`.
double emojiLineHeightOf(const brisel::TextStyle& style);
// Paints the lines in the style's colour inside `box`, clipped to it, each line one line
// height of the style, the block placed by `alignment`.
void paintEmojiText(QPainter& painter, const EmojiTextLines& lines, const brisel::TextStyle& style, const QRectF& box,
                    Qt::Alignment alignment);

class EmojiText : public QWidget {
 public:
  // Without a style: the ambient style of the surface it lies on (DefaultTextStyle), else the
  // body style in the scheme's on-surface colour. A style's size is scaled by the text scale in
  // force; a style without a colour takes the ambient colour, else on-surface.
  explicit EmojiText(QString text = {}, std::optional<brisel::TextStyle> style = std::nullopt, int maxLines = 1,
                     std::optional<TextOverflow> overflow = std::nullopt, QWidget* parent = nullptr);
  ~EmojiText() override;

  void setText(const QString& text);
  const QString& text() const { return _text; }
  void setStyle(std::optional<brisel::TextStyle> style);
  void setMaxLines(int maxLines);
  void setAlignment(Qt::Alignment alignment);
  // Whether the style's size follows the text scale in force (it does by default); a size
  // already derived from scaled lengths opts out.
  void setTextScaled(bool scaled);
  // The style drawn with: the given one scaled, or the default.
  brisel::TextStyle effectiveStyle() const;
  // The text as drawn at the current width, one entry per line (the last one elided when it
  // ends with "…"); for tests and for callers that need to know whether the text was cut.
  QStringList shownLines() const;
  bool isCut() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return _maxLines != 1; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  const EmojiTextLines& layoutFor(double width) const;
  void invalidate();

  QString _text;
  std::optional<brisel::TextStyle> _style;
  int _maxLines;
  TextOverflow _overflow;
  Qt::Alignment _alignment = Qt::AlignLeft | Qt::AlignVCenter;
  brisel::ScopeWatcher* _watcher;
  std::shared_ptr<const brisel::ThemeData> _theme;
  double _textScale = 1;
  bool _textScaled = true;
  std::optional<brisel::EmojiFontData> _emoji;
  std::optional<brisel::TextStyle> _ambient;
  mutable std::unique_ptr<EmojiTextLines> _layout;
  mutable std::optional<double> _naturalWidth;
};

// An error message: the subheadline style in the scheme's error colour, following the theme;
// at most `maxLines` lines, ending with "…".
class ErrorText final : public EmojiText {
 public:
  explicit ErrorText(const QString& text, int maxLines, QWidget* parent = nullptr);

 private:
  brisel::ScopeWatcher* _themeWatcher;
};

}  // namespace korvel::screens
