#pragma once

// Text inputs in forms: a field that validates, a secret field with a show/hide toggle, and the
// kit's one-question dialog.

#include <functional>
#include <optional>

#include "brisel_ui/overlays/alert_dialog.h"
#include "brisel_ui/text/text_field.h"

namespace brisel {

class AlertRoute;
class FrameClock;
class StyledButton;

// A text field that checks its value and shows the check's message as its error.
class TextFormField : public TextField {
 public:
  // The error text for a value, or nothing when it is valid.
  using Validator = std::function<std::optional<QString>(const QString&)>;

  explicit TextFormField(QWidget* parent = nullptr);

  // The decoration before any error of the form's own.
  void setFormDecoration(InputDecoration decoration);
  void setValidator(Validator validator) { _validator = std::move(validator); }
  // Checks after each edit by the user, not before.
  void setValidateOnInteraction(bool on) { _validateOnInteraction = on; }
  // The text now, and the one `reset` returns to.
  void setInitialValue(const QString& value);
  const QString& initialValue() const { return _initialValue; }

  // Runs the validator and shows or clears its message; true when valid.
  bool validate();
  void reset();
  const std::optional<QString>& errorText() const { return _error; }

 protected:
  void userEdited(const QString& text) override;

 private:
  void applyDecoration();

  InputDecoration _base;
  Validator _validator;
  std::optional<QString> _error;
  QString _initialValue;
  bool _validateOnInteraction = false;
};

// A field for passwords and keys: hidden until the user presses the eye at its end. Its text
// never becomes an accessible name or tooltip, and reaches the clipboard only when copied.
class SecretTextFormField : public TextFormField {
 public:
  explicit SecretTextFormField(QWidget* parent = nullptr);
  bool isObscured() const { return _obscured; }
  void toggleObscured();
  // The formatters' limit: typing stops at `maxLength` characters; no counter.
  void setSecretMaxLength(std::optional<int> maxLength) { setInputLimit(maxLength); }

 private:
  void updateToggle();
  bool _obscured = true;
};

// The form around a dialog's field: as tall as the field, and it tells the dialog (`grew`)
// when that changes (an error line came or went, the text took more lines).
class FormFieldHolder final : public QWidget {
 public:
  FormFieldHolder(TextFormField* field, std::function<void()> grew);
  TextFormField* field() const { return _field; }
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  TextFormField* _field;
  std::function<void()> _grew;
};

// The kit's dialog that asks for one text value: a form alert holding the field, with Cancel
// (or Reset, once the text differs from the reset value) and Submit. It ends once, with the
// text, the reset value or nothing (cancelled, or dismissed by Escape or the veil).
class InputDialog : public AlertDialog {
 public:
  struct Options {
    QString title;
    QString value;
    std::optional<QString> suffixText;
    std::optional<QString> labelText;
    std::optional<QString> resetValue;
    std::optional<QString> hintText;
    TextFormField::Validator validator;
    bool obscure = false;
    std::optional<int> maxLength;
    // The whole initial text is selected and the field takes focus.
    bool autofocus = false;
  };

  explicit InputDialog(Options options, QWidget* parent = nullptr);
  ~InputDialog() override;

  // Told once, with the result, after the dialog has closed.
  void setOnClosed(std::function<void(std::optional<QString>)> callback);
  TextFormField* field() const { return _field; }
  bool isClosed() const { return _closed; }
  // The route that shows the dialog, when shown by showInputDialog.
  AlertRoute* route() const;

  // What the actions do: Submit (also the field's input action), Reset and Cancel.
  void confirm();
  void resetToDefault();
  void cancel();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  friend InputDialog* showInputDialog(QWidget*, Options, std::function<void(std::optional<QString>)>, FrameClock*);
  struct Outcome;
  void updateActions();
  void close(std::optional<QString> result);

  Options _options;
  TextFormField* _field;
  StyledButton* _cancel;
  StyledButton* _reset;
  QWidget* _dismissSlot;
  std::shared_ptr<Outcome> _outcome;
  bool _closed = false;
  bool _focused = false;
  bool _inRoute = false;
};

// Shows the input dialog as an alert above the navigator nearest to `context`. `onClosed` is
// told once with the entered text, the reset value, or nothing when the user cancelled.
InputDialog* showInputDialog(QWidget* context, InputDialog::Options options,
                             std::function<void(std::optional<QString>)> onClosed, FrameClock* clock = nullptr);

}  // namespace brisel
