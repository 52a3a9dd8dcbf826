#pragma once

// The one shape of the application's forms: a page (usually in a sheet) with a title, a
// check-mark submit button in its bar, an error banner at the top and grouped rows. A row has
// its label at the start and its editor at the end: a borderless, end-aligned text field, a
// secret field with a show/hide button, or any other control.

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "brisel_ui/lists/list_row_separator.h"
#include "brisel_ui/text/form_fields.h"
#include "brisel_ui/theme/text_style.h"
#include "platform/base/subscription.h"

namespace brisel {
class AnimationController;
class AppBar;
class AppBarActionButton;
class BriselScaffold;
class ScopeWatcher;
}  // namespace brisel

namespace korvel::screens::form {

// What limits a field's text as the user types it.
struct InputFormatter {
  int maxLength = 0;
};
// One formatter that stops the text at `maxLength` characters.
std::vector<InputFormatter> maxLengthFormatters(int maxLength);

// The form's message: a rounded banner in the error container colour with an info glyph,
// sliding open from its top edge and closed again over 300 ms; takes no space without a message.
class ErrorBanner : public QWidget {
 public:
  explicit ErrorBanner(std::optional<QString> message = std::nullopt, QWidget* parent = nullptr);
  ~ErrorBanner() override;
  void setMessage(std::optional<QString> message);
  // The message it shows, or is opening to; none while it closes.
  const std::optional<QString>& message() const { return _message; }
  // How far it is open, 0 … 1.
  double openFraction() const;

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int fullHeightForWidth(int width) const;

  std::optional<QString> _message;
  // What is drawn: the message, kept while the banner closes.
  QString _drawn;
  brisel::ScopeWatcher* _watcher;
  std::unique_ptr<brisel::AnimationController> _open;
  korvel::Subscription _tick;
};

struct FormRowTextFieldOptions {
  QString initialValue;
  QString hintText;
  std::vector<InputFormatter> inputFormatters;
  bool obscureText = false;
  bool autofocus = false;
  std::function<void(const QString&)> onChanged;
  std::function<void(const QString&)> onSubmitted;
};

// A single-line, borderless field aligned to the end, its hint in the muted body style.
class FormRowTextField : public brisel::TextFormField {
 public:
  explicit FormRowTextField(FormRowTextFieldOptions options, QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  bool _autofocus;
};

// The same for secrets: hidden until its eye button is pressed ("Show password", then "Hide
// password"); no suggestions, no autocorrection.
class FormRowSecretTextField : public brisel::SecretTextFormField {
 public:
  explicit FormRowSecretTextField(FormRowTextFieldOptions options, QWidget* parent = nullptr);
};

struct FormRowOptions {
  QString label;
  std::optional<brisel::AppTextStyle> labelStyle;
  QWidget* trailing = nullptr;  // taken over
  bool hasError = false;
  std::function<void()> onTap;
};

// The label takes the whole width without a trailing editor (two lines at most), at most half
// of it with one; the editor takes the rest, aligned to the end.
class FormRow : public brisel::DecorationListItem {
 public:
  explicit FormRow(FormRowOptions options, QWidget* parent = nullptr);
  void setHasError(bool hasError);
  bool hasError() const { return _hasError; }
  QWidget* trailingEditor() const { return _trailing; }
  QWidget* labelView() const { return _label; }

 private:
  class Content;
  QWidget* _label;
  QWidget* _trailing;
  bool _hasError = false;
};

struct FormPageOptions {
  QString title;
  std::function<void()> onSubmit;
  // The submit button's tooltip; "Save" when none.
  std::optional<QString> submitLabel;
  std::vector<QWidget*> actions;  // taken over
  std::optional<QString> error;
  bool busy = false;
  std::vector<QWidget*> children;  // taken over
};

class FormPage : public QWidget {
 public:
  explicit FormPage(FormPageOptions options, QWidget* parent = nullptr);
  ~FormPage() override;

  void setTitle(const QString& title);
  void setError(std::optional<QString> error);
  void setBusy(bool busy);
  // Replaces the rows: those no longer listed are hidden and kept, not deleted (a form can
  // show them again).
  void setChildren(std::vector<QWidget*> children);

  ErrorBanner* errorBanner() const;
  brisel::AppBar* appBar() const { return _appBar; }
  brisel::AppBarActionButton* submitButton() const { return _submit; }
  // What the submit button does now (nothing while busy).
  void submit();

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  class Body;
  void refreshBar();

  FormPageOptions _options;
  brisel::BriselScaffold* _scaffold;
  brisel::AppBar* _appBar;
  brisel::AppBarActionButton* _submit = nullptr;
  Body* _body;
};

// Closes the sheet that shows `widget` (a side, form or snap sheet), if any, without a result.
void closeSheetAround(QWidget* widget);

}  // namespace korvel::screens::form
