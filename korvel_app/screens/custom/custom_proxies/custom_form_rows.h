#pragma once

// The rows and sheets the custom proxy editor is made of: text, secret, switch and summary
// rows over the form kit's FormRow, the rows that open a list or map option's page, a section
// whose rows come and go with a short motion, the editor's bar actions, and the choice sheet
// pushed on the sheet's own navigator. Rows that write go through customProxyProvider of the
// editor's scope.

#include <QPointer>
#include <QRegularExpression>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "brisel_ui/colour/color.h"
#include "brisel_ui/controls/icon_button_data.h"
#include "brisel_ui/theme/text_style.h"
#include "korvel_app/models/profile.h"
#include "korvel_app/screens/components/form/form_page.h"
#include "korvel_app/screens/custom/custom_proxies/proxy_fields.h"
#include "platform/container/container.h"

namespace brisel {
class AnimatedEntries;
struct ColorScheme;
class ListHeader;
class ScopeWatcher;
class ThemeData;
}  // namespace brisel

namespace korvel::container {
class WidgetWatcher;
}

namespace korvel::screens {
class ListFooter;
class ListSectionGap;
}  // namespace korvel::screens

namespace korvel::screens::custom {

// What a row's field takes as the user types: the kit's length limit, and only text that
// `accepted` matches whole.
struct RowInputFormat {
  std::vector<form::InputFormatter> formatters;
  QRegularExpression accepted;
};
// Digits only, at most `maxLength` of them.
RowInputFormat digitInputFormatters(int maxLength);
// A policy name: no ",", at most `maxLength` characters.
RowInputFormat policyNameFormatters(int maxLength);
// Any text of at most `maxLength` characters.
RowInputFormat maxLengthFormatters(int maxLength);

// The value a text row hands on: the text, or with digits only the number it reads as (none
// for no number).
using RowValueHandler = std::function<void(std::optional<Json> value)>;

struct TextFieldRowOptions {
  QString key;
  int maxLength = 512;
  QString label;
  QString initialText;
  bool digitsOnly = false;
  // "Optional" when none.
  std::optional<QString> hint;
  bool invalid = false;
  QWidget* leading = nullptr;  // taken over
  bool obscure = false;
  // None: the value is written at the one-key path of `key`.
  RowValueHandler onChanged;
  bool policyName = false;
  QWidget* suffix = nullptr;  // taken over; beside the field
  // Enter in the field.
  std::function<void()> onSubmitted;
};

// The key that tells a text row apart across rebuilds: raising the generation makes new
// fields, filled from the definition as it is then.
QString textRowKey(const QString& key, int rowGeneration);

// A row with a text field (named `key`, its row `textRowKey`); an obscured one is the kit's
// secret field, revealed at once when `revealed`.
form::FormRow* textFieldRow(container::ProviderContainer& scope, int rowGeneration, TextFieldRowOptions options,
                            bool revealed = false);
// A secret row: limit 512, obscured until its eye shows it ("Show password", "Hide password").
form::FormRow* secretFieldRow(container::ProviderContainer& scope, int rowGeneration, TextFieldRowOptions options,
                              bool revealed);
// The secret field of such a row, or null.
form::FormRowSecretTextField* secretFieldOf(QWidget* row);
// The text field of a text or secret row, or null.
brisel::TextFormField* textFieldOf(QWidget* row);

// A row with a switch showing `value`; the switch and a tap on the row hand on the other value.
form::FormRow* switchRow(std::function<void(bool)> onChanged, const QString& label, bool value,
                         QWidget* leading = nullptr);

// The body style in the scheme's muted text colour.
brisel::TextStyle mutedBodyStyleOf(const brisel::ThemeData& theme);

// A row showing a value in the muted body style and a chevron; a tap runs `action`.
form::FormRow* summaryRow(std::function<void()> action, const QString& label, const QString& valueText,
                          QWidget* leading = nullptr);
// The same showing `value` (taken over) before the chevron.
form::FormRow* summaryRow(std::function<void()> action, const QString& label, QWidget* value);
// The value a summary row shows.
QString summaryTextOf(QWidget* row);
// A summary row's trailing part on its own: `value` (taken over) then the chevron.
QWidget* summaryTrailing(QWidget* value);

// "None" for no items, else "1 item", "2 items" …
QString itemsCountText(std::size_t count);

// The row of a list option: its item count; a tap pushes the option's page of values.
form::FormRow* valueListRow(container::ProviderContainer& scope, const models::CustomProxy& proxy, int itemLimit,
                            const KeyPath& path, const QString& label, QWidget* leading = nullptr);

namespace detail {
// The row of a map option: the count of the entries no other row edits; a tap pushes the
// option's page of entries.
form::FormRow* mapFieldRow(container::ProviderContainer& scope, const models::CustomProxy& proxy,
                           models::ProxyField field, QWidget* leading = nullptr);
}  // namespace detail

// A section of keyed rows: with rows, a header with the title (a gap without one), the rows,
// and the footer when given. Rows given again under a key they had stay; new keys grow in,
// missing ones shrink away.
class ProxyListSection final : public QWidget {
 public:
  struct Entry {
    QString key;
    QWidget* row;  // taken over; the same row may come again under its key
  };

  ProxyListSection(std::optional<QString> title, std::optional<QString> footer = std::nullopt,
                   QWidget* parent = nullptr);

  void setEntries(std::vector<Entry> entries);
  // The keys shown, leaving ones included.
  std::vector<QString> shownKeys() const;
  bool isEmpty() const { return _empty; }
  brisel::AnimatedEntries* entries() const { return _entries; }

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void relayout();
  QWidget* head() const;

  brisel::ListHeader* _header = nullptr;
  ListSectionGap* _gap = nullptr;
  brisel::AnimatedEntries* _entries;
  ListFooter* _footer = nullptr;
  // Each row's holder, by key.
  std::map<QString, QPointer<QWidget>> _hosts;
  bool _empty = true;
};

ProxyListSection* listSection(std::vector<ProxyListSection::Entry> items, std::optional<QString> title,
                              std::optional<QString> footer = std::nullopt);

// A row of a keyed section: its key, what it shows (the row is made again when this changes),
// how it is made, and what it follows on every read besides (optional).
struct KeyedRowSpec {
  QString key;
  QString signature;
  std::function<QWidget*()> make;
  std::function<void(QWidget*)> update;
};

// The rows of keyed sections, stored by key: a row is made again only when its signature
// changes, so a field being edited outlives the reads that leave it as it was.
class KeyedRows {
 public:
  // The section's entries for `specs`, their rows stored under `prefix` followed by the key.
  std::vector<ProxyListSection::Entry> entriesOf(std::vector<KeyedRowSpec> specs, const QString& prefix = {});
  // The row stored under `prefix` + `key` while `section` shows it and it is not leaving; null
  // otherwise.
  QWidget* shownRow(const ProxyListSection& section, const QString& key, const QString& prefix = {}) const;
  // A row added again is made anew.
  void forget(const QString& storedKey) { _rows.erase(storedKey); }
  // Each live row with the key it is stored under.
  void forEach(const std::function<void(const QString& storedKey, QWidget* row)>& visit) const;

 private:
  struct Stored {
    QString signature;
    QPointer<QWidget> widget;
  };
  std::map<QString, Stored> _rows;
};

// A row whose label is an action in a colour of the scheme (Add setting, Delete); a tap on it
// runs `onTap`.
form::FormRow* actionLabelRow(const QString& label, brisel::Color (*colorOf)(const brisel::ColorScheme&),
                              std::function<void()> onTap, QWidget* leading = nullptr);
brisel::Color primaryOf(const brisel::ColorScheme& scheme);
brisel::Color errorOf(const brisel::ColorScheme& scheme);

// The editor's bar actions: Save (the check) and Quick edit (the pencil).
brisel::IconButtonData saveButtonData(std::function<void()> action);
brisel::IconButtonData quickEditButtonData(std::function<void()> action);

// The value a choice sheet marks, read from the edited proxy as it changes.
using ProxyChoiceSelector = std::function<std::optional<std::string>(const models::CustomProxy& proxy)>;

// A page of `choices` titled `label`, pushed on the navigator of `context` (the editor's sheet),
// the current choice checked; the picked choice, or none when the page was left without one.
QCoro::Task<std::optional<std::string>> showProxyTypePicker(QWidget* context, container::ProviderContainer& scope,
                                                            QString label, std::vector<std::string> choices,
                                                            ProxyChoiceSelector selected);

}  // namespace korvel::screens::custom
