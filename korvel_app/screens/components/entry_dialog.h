#pragma once

// The small dialog that asks for one value: a title, one single-line field and "Confirm". The
// text is checked as the user types and on confirmation; an accepted text is turned into the
// value the dialog closes with. The list editors use it to add or edit one entry.

#include <QString>
#include <functional>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

#include "brisel_ui/overlays/alert_dialog.h"

class QWidget;

namespace brisel {
class TextFormField;
}

namespace korvel::screens {

class EntryDialog : public brisel::AlertDialog {
 public:
  struct Field {
    // The field's hint ("Value").
    QString label;
    // The initial text; empty when adding.
    QString value;
    // The message that refuses a text, or none.
    std::function<std::optional<QString>(const QString&)> validator;
  };
  struct Options {
    QString title;
    Field field;
    // No more characters than this can be typed.
    std::optional<int> maxLength;
  };

  explicit EntryDialog(Options options, QWidget* parent = nullptr);

  // Told with the text when the user confirms a valid one.
  void setOnConfirmed(std::function<void(const QString&)> confirmed) { _confirmed = std::move(confirmed); }
  brisel::TextFormField* field() const { return _field; }
  // The error for `text`: the field's own, else "Value cannot be empty" for an empty text.
  std::optional<QString> errorFor(const QString& text) const;
  // Validates (showing the error); a valid text is confirmed.
  void submit();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  Options _options;
  brisel::TextFormField* _field;
  std::function<void(const QString&)> _confirmed;
  bool _focused = false;
};

namespace detail {
// Shows the dialog over `context` (the default context when null); the confirmed text, or none
// when dismissed.
QCoro::Task<std::optional<QString>> showEntryDialogText(EntryDialog::Options options, QWidget* context = nullptr);
}  // namespace detail

// The parsed value of the confirmed text, or none when the dialog was dismissed.
template <class T>
QCoro::Task<std::optional<T>> showEntryDialog(EntryDialog::Options options, std::function<T(const QString&)> parse,
                                              QWidget* context = nullptr) {
  const std::optional<QString> text = co_await detail::showEntryDialogText(std::move(options), context);
  if (!text) co_return std::nullopt;
  co_return parse(*text);
}

}  // namespace korvel::screens
