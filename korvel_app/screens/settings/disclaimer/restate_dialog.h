#pragma once

// The dialog that asks the user to type the disclaimer's key sentence before agreeing.

#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

#include "brisel_ui/overlays/alert_dialog.h"
#include "platform/records/enums.h"

namespace brisel {
class StyledButton;
class TextField;
}

namespace korvel::screens::detail {

// How the typed text stands against the statement.
KORVEL_ENUM(Restatement, complete, partial, diverged)

// The part of a field's text an input method is still composing: [start, end).
struct ComposingRange {
  int start = 0;
  int end = 0;
};

// The text, trimmed, is the statement: complete. Otherwise the composing part (when the range
// is valid) is left out and leading white space dropped: a start of the statement (the empty
// text included) is partial, anything else diverged.
Restatement classifyRestatement(const QString& text, std::optional<ComposingRange> composing,
                                const QString& statement);

// "Restate the statement": the statement shown, a growing field to type it in, "Cancel" and
// "Confirm"; "Confirm" only while the typed text is the statement, and the mismatch error only
// while it has left the statement. The field is judged again on every edit, caret move and
// composition step.
class RestateDialog final : public brisel::AlertDialog {
 public:
  explicit RestateDialog(QString statement, QWidget* parent = nullptr);

  // Shows the dialog over `context`, not dismissed by a tap outside: true only for "Confirm".
  static QCoro::Task<bool> ask(QWidget* context);

  Restatement restatement() const { return _restatement; }
  brisel::TextField* field() const { return _field; }
  brisel::StyledButton* cancelButton() const { return _cancel; }
  brisel::StyledButton* confirmButton() const { return _confirm; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void evaluate();

  QString _statement;
  brisel::TextField* _field;
  brisel::StyledButton* _cancel;
  brisel::StyledButton* _confirm;
  Restatement _restatement = Restatement::partial;
};

}  // namespace korvel::screens::detail
