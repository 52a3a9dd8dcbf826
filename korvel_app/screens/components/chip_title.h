#pragma once

// A one-line title followed by an optional tag chip and an optional expiry chip. The expiry
// chip is dropped when it would crowd the title: it shows only while the title keeps its full
// width or at least half of the row. Resting on the expiry chip shows "Expiration time";
// presses pass on to what lies under the title.

#include <QDateTime>
#include <QString>
#include <QWidget>
#include <optional>

#include "brisel_ui/theme/text_style.h"

namespace brisel {
class ScopeWatcher;
}

namespace korvel::screens {

class EmojiText;

class ChipTitle : public QWidget {
 public:
  struct Options {
    QString title;
    std::optional<QString> tag;
    std::optional<QDateTime> expireTime;
    // The title's style; the body style when none.
    std::optional<brisel::AppTextStyle> style;
  };

  explicit ChipTitle(Options options, QWidget* parent = nullptr);
  ~ChipTitle() override;

  void setOptions(Options options);
  const Options& options() const { return _options; }
  EmojiText* titleText() const { return _title; }
  bool showsExpire() const { return _showExpire; }
  // The area of the expiry chip that carries its tooltip; hidden while the chip is not shown.
  QWidget* expireTarget() const { return _expireTarget; }
  // The expiry chip's text: the local date as year-month-day.
  static QString expireText(const QDateTime& time);
  // Whether an expiry chip fits a row `available` wide: W − (G + E + 8) ≥ min(T, W / 2), with
  // T the title's natural width, G the tag chip's width and gap (0 without a tag) and E the
  // expiry chip's width.
  static bool expireChipFits(double available, double titleWidth, double tagWidth, double expireWidth);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();
  void relayout();

  Options _options;
  EmojiText* _title;
  brisel::ScopeWatcher* _watcher;
  QRectF _tagRect;
  QRectF _expireRect;
  QWidget* _expireTarget;
  bool _showExpire = false;
};

}  // namespace korvel::screens
