#pragma once

// The small views of record rows: tinted labels by tone, texts of differently coloured runs,
// and the text styles the rows share.

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "brisel_ui/controls/card.h"
#include "brisel_ui/colour/color_scheme.h"
#include "brisel_ui/theme/text_style.h"
#include "korvel_app/models/enums.h"
#include "platform/records/datetime.h"

namespace brisel {
class ListRow;
class PressSurface;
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

// A widget around one child that it fills: it takes the child's size, and the child all of its
// own. A new child replaces (and deletes) the one before.
class ChildHost : public QWidget {
 public:
  explicit ChildHost(QWidget* parent = nullptr) : QWidget(parent) {}
  void setChild(QWidget* child);
  QWidget* child() const { return _child; }
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* _child = nullptr;
};

// The text colour of a record's tone: the error and warning colours, none (the inherited
// colour) for neutral records.
std::optional<brisel::Color> recordToneColor(models::RecordTone tone, const brisel::ColorScheme& scheme);

// Fills `surface` with the tone of the surface level one step inside the one around `owner`,
// and hands the surface's content that level; both follow the theme and the level. While
// `nested` answers false the surface is clear and its content stays on the level around;
// refresh the watcher when its answer changes.
brisel::ScopeWatcher* fillWithNestedLevel(QWidget* owner, brisel::PressSurface* surface,
                                          std::function<bool()> nested = {});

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

// A record card of a list: a rounded surface one level in, with the header line over the body.
class RecordListItem : public QWidget {
 public:
  // Takes ownership of `header` and `body`.
  RecordListItem(QWidget* header, QWidget* body, std::function<void()> onTap = {}, QWidget* parent = nullptr);
  brisel::PressSurface& surface() const { return *_surface; }
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  brisel::PressSurface* _surface;
  brisel::ListRow* _row;
  brisel::ScopeWatcher* _watcher;
};

// The header line of a record card: its chips wrap; a trailing text goes to the end of the
// last line, or to a line of its own when it does not fit. Caption text in the muted colour.
class RecordHeader : public QWidget {
 public:
  // Takes ownership of the chips.
  explicit RecordHeader(std::vector<QWidget*> chips, std::optional<QString> trailing = std::nullopt,
                        QWidget* parent = nullptr);
  QWidget* trailing() const { return _trailing; }
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Places (or only measures) the chips and the trailing text at `width`; the height used.
  int arrange(int width, bool place) const;

  std::vector<QWidget*> _chips;
  QWidget* _trailing = nullptr;
};

namespace detail {

// One line of text in a style the scopes give, cut with an ellipsis.
class RecordStyledText : public QWidget {
 public:
  using StyleOf = std::function<brisel::TextStyle(brisel::ScopeWatcher&)>;
  RecordStyledText(QString text, StyleOf styleOf, Qt::Alignment alignment = Qt::AlignLeading);
  const QString& text() const { return _text; }
  // The widest it asks to be; the text is cut with an ellipsis beyond it.
  void setMaxWidth(int width);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _text;
  std::optional<int> _maxWidth;
  StyleOf _styleOf;
  Qt::Alignment _alignment;
  brisel::TextStyle _style;
  brisel::ScopeWatcher* _watcher;
};

}  // namespace detail

// A record's time as local date and time to the second: "2026-12-20 01:02:03".
QString recordTimeText(DateTime time);
// The record a scrub at `fraction` (0 to 1) of a list of `count` points at, none when empty.
std::optional<std::size_t> scrubIndexOf(std::size_t count, double fraction);

// A record's time, already formatted, on one line in the header's caption style.
class RecordTimestamp : public detail::RecordStyledText {
 public:
  explicit RecordTimestamp(const QString& text, QWidget* parent = nullptr);
};

// "→" in the footnote style, set in the monospaced face.
class RecordArrow : public detail::RecordStyledText {
 public:
  explicit RecordArrow(QWidget* parent = nullptr);
};

// The style of a detail row's value: subheadline in the muted colour.
brisel::TextStyle detailValueStyleOf(brisel::ScopeWatcher& watcher);

// A label and value line of a detail sheet; a tap copies `copyText` and says so in a banner.
class DetailRow : public QWidget {
 public:
  DetailRow(const QString& label, std::optional<QString> value, std::optional<QString> copyText = std::nullopt,
            QWidget* parent = nullptr);
  // A value view of its own, told through `fit` the widest it may be.
  DetailRow(const QString& label, QWidget* value, std::function<void(int maxWidth)> fit,
            std::optional<QString> copyText = std::nullopt, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The value gives way to the label: it takes what the label leaves.
  void fitValue(int width) const;
  QString _label;
  std::function<void(int)> _fit;
  brisel::ScopeWatcher* _watcher;
  QWidget* _item;
};

// One row per (label, value) pair whose value is not empty, the value also its copy text.
std::vector<DetailRow*> detailRowsOf(const std::vector<std::pair<QString, QString>>& pairs);

}  // namespace korvel::screens
