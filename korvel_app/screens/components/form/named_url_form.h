#pragma once

// The form that asks for something fetched from a URL: the URL, an optional name and, for
// subscriptions, an optional decryption key. When the caller allows it, a batch mode takes
// many URLs at once in a text box, with a live preview of how many will be added and how many
// are skipped as existing. BatchInput holds the batch parsing and its messages, so that other
// forms can reuse them; BatchSection shows them.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "korvel_app/common/input_entries.h"

namespace brisel {
class TextButton;
class TextField;
}  // namespace brisel

namespace korvel::screens::form {

class FormPage;
class FormRow;
class FormRowTextField;
class FormRowSecretTextField;

// The form's longest URL.
inline constexpr int kMaxUrlLength = 2048;
// The form's longest name.
inline constexpr int kMaxNameLength = 64;

// One entry the form gives back.
struct NamedUrl {
  std::string ageSecretKey;
  std::string label;
  std::string url;
  friend bool operator==(const NamedUrl&, const NamedUrl&) = default;
};

// A message for a text, or none when it is valid.
using TextValidator = std::function<std::optional<QString>(const QString& text)>;

struct NamedUrlFormOptions {
  // The title in single mode.
  QString title;
  // The initial name and URL.
  QString label;
  QString url;
  // The URL field's label and the noun of its messages; "URL" when none.
  std::optional<QString> urlLabel;
  // The batch box's hint; "One URL per line" when none.
  std::optional<QString> batchTip;
  TextValidator labelValidator;
  // Replaces the built-in URL check when given.
  TextValidator urlValidator;
  bool allowBatch = false;
  // URLs present already: batch mode counts them as skipped.
  common::TextSet existing;
  // Single mode refuses a URL in `existing` ("<label> already exists"), as batch mode skips it.
  bool refuseExisting = false;
  // The refusal of a URL in `existing` where it can say more, as which entry has it.
  TextValidator existingTip;
  bool withAgeSecretKey = false;
  // Runs on a valid submit before the form closes, the form busy meanwhile: a message keeps
  // the form open showing it until the entries are edited; none closes it with the entries.
  std::function<QCoro::Task<std::optional<QString>>(std::vector<NamedUrl>)> accept;
};

// Batch input of URLs: the field's label and hint, the parse of a text and the message of one
// issue.
class BatchInput {
 public:
  BatchInput(QString fieldLabel, QString hint, common::TextSet existing, TextValidator validateUrl);

  const QString& fieldLabel() const { return _label; }
  const QString& hint() const { return _hint; }
  common::ParsedInput<std::string> parse(const QString& text) const;
  QString describe(const common::InputIssue& issue) const;
  // At most three "Line n: message" lines; none without a parse or without issues.
  std::optional<QString> issuesText(const common::ParsedInput<std::string>* parsed) const;
  // The issues; else, after a submit that parsed nothing, "<label> cannot be empty".
  std::optional<QString> errorText(const common::ParsedInput<std::string>* parsed, bool submitted) const;

 private:
  QString _label;
  QString _hint;
  common::TextSet _existing;
  TextValidator _validateUrl;
};

// The batch box (at least 8 lines, growing with its text) and, under it, the preview.
class BatchSection : public QWidget {
 public:
  BatchSection(const BatchInput& input, std::function<void(const QString&)> onChanged, QWidget* parent = nullptr);

  brisel::TextField* field() const { return _field; }
  QString text() const;
  void setText(const QString& text);
  // The parse the preview shows; none hides it.
  void setParsed(const common::ParsedInput<std::string>* parsed);
  // "N to add, M skipped as existing", or none while hidden.
  std::optional<QString> previewText() const;

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  class Footer;
  QWidget* _row;
  brisel::TextField* _field;
  Footer* _footer;
};

class NamedUrlForm : public QWidget {
 public:
  // `done` is told once: the entries on a valid submit; it is not told of a dismissal, which
  // the opener sees.
  NamedUrlForm(NamedUrlFormOptions options, std::function<void(std::vector<NamedUrl>)> done, QWidget* parent = nullptr);
  ~NamedUrlForm() override;

  bool isBatch() const { return _batch; }
  // While `accept` runs.
  bool isAccepting() const { return _accepting; }
  void toggleBatch();
  void submit();

  // The URL check of one text: the caller's validator, else empty and URL tests.
  std::optional<QString> validateUrl(const QString& text) const;
  // The message the page shows now.
  std::optional<QString> errorText() const;

  FormPage* page() const { return _page; }
  FormRowTextField* nameField() const { return _nameField; }
  FormRowTextField* urlField() const { return _urlField; }
  FormRowSecretTextField* keyField() const { return _keyField; }
  FormRow* nameRow() const { return _nameRow; }
  FormRow* urlRow() const { return _urlRow; }
  BatchSection* batchSection() const { return _batchSection; }
  brisel::TextButton* toggleButton() const { return _toggle; }

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  enum class Failing { none, label, url };
  struct SingleCheck {
    Failing field = Failing::none;
    std::optional<QString> message;
  };
  SingleCheck checkSingle() const;
  QString urlLabel() const;
  BatchInput batchInput() const;
  void refresh();
  void handleChanged();
  void handleBatchChanged(const QString& text);
  void finish(std::vector<NamedUrl> entries);
  static QCoro::Task<> runAccept(QPointer<NamedUrlForm> self, std::vector<NamedUrl> entries);

  NamedUrlFormOptions _options;
  std::function<void(std::vector<NamedUrl>)> _done;
  bool _batch = false;
  bool _submitted = false;
  bool _accepting = false;
  // What `accept` said of the last entries; cleared by an edit.
  std::optional<QString> _refusal;
  std::optional<common::ParsedInput<std::string>> _parsed;
  FormPage* _page;
  FormRow* _nameRow;
  FormRow* _urlRow;
  FormRow* _keyRow = nullptr;
  FormRowTextField* _nameField;
  FormRowTextField* _urlField;
  FormRowSecretTextField* _keyField = nullptr;
  BatchSection* _batchSection = nullptr;
  brisel::TextButton* _toggle = nullptr;
};

// Opens the form in a sheet over the window of `from` and calls `closed` once: with the
// entries, or none when the sheet was dismissed. Answers the form shown.
NamedUrlForm* openNamedUrlForm(QWidget* from, NamedUrlFormOptions options,
                               std::function<void(std::optional<std::vector<NamedUrl>>)> closed);

// The opener that adds: empty name and URL; the entries, or none when dismissed.
QCoro::Task<std::optional<std::vector<NamedUrl>>> showNamedUrlForm(QWidget* from, NamedUrlFormOptions options);
// The opener that edits one named URL: no batch, no key row; the entry, or none.
QCoro::Task<std::optional<NamedUrl>> showNamedUrlEditForm(QWidget* from, NamedUrlFormOptions options);

}  // namespace korvel::screens::form
