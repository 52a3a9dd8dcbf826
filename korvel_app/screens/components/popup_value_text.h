#pragma once

// The text of a chosen value, on one line in its box and cut with "…" when it does not fit.
// When the value changes the old text slides up and fades out while the new one rises into
// its place.

#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

#include "brisel_ui/theme/text_style.h"
#include "platform/base/subscription.h"

namespace brisel {
class AnimationController;
class ScopeWatcher;
class WidgetTickerProvider;
}  // namespace brisel

namespace korvel::screens {

class PopupValueText : public QWidget {
 public:
  explicit PopupValueText(QString text = {}, QWidget* parent = nullptr);
  ~PopupValueText() override;

  // Another text starts the change; the same text again does nothing.
  void setText(const QString& text);
  const QString& text() const { return _text; }
  // The text leaving, while a change runs.
  const std::optional<QString>& leavingText() const { return _leaving; }
  void setAlignment(Qt::Alignment alignment);
  // The style drawn with (its size scaled by the text scale in force); the body style in the
  // scheme's on-surface colour when none.
  void setStyle(std::optional<brisel::TextStyle> style);
  // How far the change has come, 0 … 1; 1 at rest.
  double changeProgress() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  brisel::TextStyle shownStyle() const;
  void refresh();

  QString _text;
  std::optional<QString> _leaving;
  std::optional<brisel::TextStyle> _style;
  brisel::TextStyle _fallback;
  double _textScale = 1;
  Qt::Alignment _alignment = Qt::AlignRight | Qt::AlignVCenter;
  brisel::ScopeWatcher* _watcher;
  brisel::WidgetTickerProvider* _tickers;
  std::unique_ptr<brisel::AnimationController> _change;
  korvel::Subscription _changeListener;
};

}  // namespace korvel::screens
