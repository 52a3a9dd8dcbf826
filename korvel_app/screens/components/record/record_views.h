#pragma once

// The small views of record rows: tinted labels by tone, texts of differently coloured runs,
// and the text styles the rows share.

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

#include "brisel_ui/controls/card.h"
#include "brisel_ui/theme/text_style.h"
#include "korvel_app/models/enums.h"

namespace brisel {
class ScopeWatcher;
class ThemeData;
}

namespace korvel::screens {

// The text styles of record rows, for where the watcher's widget sits: the title
// (subheadline emphasized, on-surface), the body (subheadline, on-surface) and the footnote
// (footnote, on-surface-variant).
struct RecordTextStyles {
  brisel::TextStyle title;
  brisel::TextStyle body;
  brisel::TextStyle footnote;
  static RecordTextStyles of(brisel::ScopeWatcher& watcher);
};

// A tinted chip whose colours follow its tone: errors on the error container, warnings on the
// warning palette, the rest on the next surface level in the muted text colour.
class RecordLabel : public brisel::TonalChip {
 public:
  RecordLabel(const QString& text, models::RecordTone tone, std::function<void()> onTap = {},
              QWidget* parent = nullptr);
  models::RecordTone tone() const { return _tone; }

 protected:
  void refreshFromScopes() override;

 private:
  models::RecordTone _tone;
};

// One line of text made of runs, each in the row's colour or the muted one, cut with an
// ellipsis at the end when it does not fit.
class RecordSpansText : public QWidget {
 public:
  struct Span {
    QString text;
    bool muted = false;
  };
  explicit RecordSpansText(std::vector<Span> spans, QWidget* parent = nullptr);
  QString text() const;
  const std::vector<Span>& spans() const { return _spans; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<Span> _spans;
  brisel::ScopeWatcher* _watcher;
};

}  // namespace korvel::screens
