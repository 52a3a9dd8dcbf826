#pragma once

// The pages that edit a plain list of texts or a map of text to text on a private copy: the
// user adds, edits, deletes, selects, reorders and resets, and only Save hands the result back,
// as the page's result. Leaving a changed page asks "Save the changes?" (confirm saves, cancel
// leaves without a result, dismissing stays). Beside them: the one-field dialog of a list entry
// and the key/value sheet of a map entry.

#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "korvel_app/screens/components/form/list_editor_page.h"
#include "korvel_app/screens/components/form/named_url_form.h"
#include "korvel_app/screens/components/list_item.h"

namespace brisel {
class PopGuard;
}

namespace korvel::screens::form {

class FormPage;
class FormRow;
class FormRowTextField;

// The maps' limits.
inline constexpr int kMaxMapKeyLength = 512;
inline constexpr int kMaxMapValueLength = 2048;

using MapEntryValue = std::pair<QString, QString>;
// A map in its order.
using MapEntries = std::vector<MapEntryValue>;

// One entry of the working copy. A list entry is its key; a map entry is also its own identity
// (`serial`), so an entry replaced through its form counts as a change even when typed the same.
struct EditEntry {
  QString key;
  QString value;
  std::uint64_t serial = 0;
};

// The text editing of all entries at once: the new entries, or none when it was cancelled.
using ListQuickEdit = std::function<QCoro::Task<std::optional<std::vector<QString>>>(QWidget* from, std::vector<QString> entries)>;
using MapQuickEdit = std::function<QCoro::Task<std::optional<MapEntries>>(QWidget* from, MapEntries entries)>;

// The state both edit views share.
class EditViewState : public ListEditorPageBase {
 public:
  ~EditViewState() override;

  const std::vector<EditEntry>& entries() const { return _entries; }
  bool isDirty() const;
  // The key of this page's selection in the items family.
  const std::string& itemsKey() const { return *options().selectionKey; }

  void selectAll() override;
  QCoro::Task<> handleAdd();
  QCoro::Task<> editEntry(QString id);
  QCoro::Task<> handleReset();
  QCoro::Task<> handleQuickEdit();
  void handleReorder(int from, int to);
  // Leaves the page with the entries as its result.
  void handleSave();
  // What a back request does: clears a selection, asks about changes, or leaves.
  void handleLeave(std::function<void(bool leave)> answer);

 protected:
  struct Setup {
    QString title;
    std::optional<QString> tip;
    std::vector<EditEntry> entries;
    bool isMap = false;
    bool withQuickEdit = false;
  };
  EditViewState(container::ProviderContainer& container, Setup setup, ItemPageClose close, QWidget* parent);

  // The entry form for a new entry (none) or for `edited`; the new entry, or none.
  virtual QCoro::Task<std::optional<EditEntry>> entryForm(std::optional<EditEntry> edited) = 0;
  virtual QCoro::Task<std::optional<std::vector<EditEntry>>> quickEdit() = 0;
  virtual ItemView titleOf(const EditEntry& entry) const = 0;
  virtual ItemView subtitleOf(const EditEntry&) const { return {}; }
  virtual QVariant result() const = 0;
  std::uint64_t nextSerial() { return ++_serials; }

  Loaded loadItems(container::WidgetWatcher& watcher) override;
  QString idAt(std::size_t index) const override { return _entries[index].key; }
  std::uint64_t versionAt(std::size_t index) const override { return _entries[index].serial; }
  QWidget* buildRow(std::size_t index, const ListEditorRowState& state) override;
  void deleteIds(const std::vector<QString>& ids) override;
  void decorateBar(ScaffoldOptions& options, bool selecting) override;
  void showEvent(QShowEvent* event) override;

 private:
  static QCoro::Task<> askOnLeave(QPointer<EditViewState> self, std::function<void(bool)> answer);
  void setEntries(std::vector<EditEntry> entries);

  bool _isMap;
  std::vector<EditEntry> _entries;
  std::vector<EditEntry> _initialEntries;
  ItemPageClose _close;
  bool _changed = true;
  std::uint64_t _serials = 0;
  QPointer<brisel::PopGuard> _guard;
};

struct ListEditViewOptions {
  QString title;
  std::optional<QString> tip;
  std::vector<QString> values;
  // The row's title view for an entry; the text itself when none.
  std::function<ItemView(const QString&)> itemBuilder;
  int itemMaxLength = 0;
  TextValidator itemValidator;
  // The quick edit of the add control; none leaves it out.
  ListQuickEdit quickEdit;
};

class ListEditView final : public EditViewState {
 public:
  // `close` leaves the page with its result (a QStringList).
  ListEditView(container::ProviderContainer& container, ListEditViewOptions options, ItemPageClose close,
               QWidget* parent = nullptr);
  std::vector<QString> values() const;

 protected:
  QCoro::Task<std::optional<EditEntry>> entryForm(std::optional<EditEntry> edited) override;
  QCoro::Task<std::optional<std::vector<EditEntry>>> quickEdit() override;
  ItemView titleOf(const EditEntry& entry) const override;
  QVariant result() const override;

 private:
  ListEditViewOptions _options;
};

struct MapEditViewOptions {
  QString title;
  std::optional<QString> tip;
  MapEntries map;
  // The row's title and subtitle views; the key and the value when none.
  std::function<ItemView(const MapEntryValue&)> keyBuilder;
  std::function<ItemView(const MapEntryValue&)> valueBuilder;
  int maxKeyLength = kMaxMapKeyLength;
  int maxValueLength = kMaxMapValueLength;
  MapQuickEdit quickEdit;
};

class MapEditView final : public EditViewState {
 public:
  // `close` leaves the page with its result (MapEntries, a later equal key overwriting).
  MapEditView(container::ProviderContainer& container, MapEditViewOptions options, ItemPageClose close,
              QWidget* parent = nullptr);
  MapEntries map() const;

 protected:
  QCoro::Task<std::optional<EditEntry>> entryForm(std::optional<EditEntry> edited) override;
  QCoro::Task<std::optional<std::vector<EditEntry>>> quickEdit() override;
  ItemView titleOf(const EditEntry& entry) const override;
  ItemView subtitleOf(const EditEntry& entry) const override;
  QVariant result() const override;

 private:
  MapEditViewOptions _options;
};

// The views as the page of an open row (ListItem::open): the same pages that the openers push.
ItemPageBuilder listEditViewPage(container::ProviderContainer& container, ListEditViewOptions options);
ItemPageBuilder mapEditViewPage(container::ProviderContainer& container, MapEditViewOptions options);

// Push the views as pages over `from`; the saved list or map, or none when left without saving.
QCoro::Task<std::optional<std::vector<QString>>> openListEditView(QWidget* from, container::ProviderContainer& container,
                                                                  ListEditViewOptions options);
QCoro::Task<std::optional<MapEntries>> openMapEditView(QWidget* from, container::ProviderContainer& container,
                                                       MapEditViewOptions options);

struct ListEntryDialogOptions {
  int itemMaxLength = 0;
  TextValidator itemValidator;
  // The field's label and the noun of its messages; "Value" when none.
  std::optional<QString> valueLabel;
};

// The message that refuses `text` as one entry of `entries` (editing `edited`), or none.
std::optional<QString> listEntryError(const QString& text, const std::vector<QString>& entries,
                                      const std::optional<QString>& edited, const ListEntryDialogOptions& options);

// The one-field dialog over the sheet or page of `context`: "Add", or "Edit" with `edited`. Ends
// with the entered entry, trimmed and unquoted, or none when dismissed.
QCoro::Task<std::optional<QString>> showListEntryDialog(QWidget* context, std::vector<QString> entries,
                                                        std::optional<QString> edited, ListEntryDialogOptions options);

namespace detail {

// The form of one map entry: "Key" and "Value", checked once a submit has failed.
class MapEntryForm final : public QWidget {
 public:
  enum class Field { key, value };
  struct Options {
    std::optional<MapEntryValue> entry;
    std::vector<QString> existingKeys;
    int maxKeyLength = kMaxMapKeyLength;
    int maxValueLength = kMaxMapValueLength;
    bool ignoreKeyCase = false;
  };
  struct Failure {
    Field field = Field::key;
    QString message;
  };

  MapEntryForm(Options options, std::function<void(MapEntryValue)> done, QWidget* parent = nullptr);

  FormPage* page() const { return _page; }
  FormRow* keyRow() const { return _keyRow; }
  FormRow* valueRow() const { return _valueRow; }
  FormRowTextField* keyField() const { return _keyField; }
  FormRowTextField* valueField() const { return _valueField; }
  std::optional<Failure> check() const;
  void submit();

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void refresh();

  Options _options;
  std::function<void(MapEntryValue)> _done;
  bool _submitted = false;
  FormPage* _page;
  FormRow* _keyRow;
  FormRow* _valueRow;
  FormRowTextField* _keyField;
  FormRowTextField* _valueField;
};

}  // namespace detail

// The map entry form in the kit's sheet over the window of `from`: "Add" without `entry`, else
// "Edit". Ends with the trimmed key and value, or none when dismissed.
QCoro::Task<std::optional<MapEntryValue>> showMapEntryEditSheet(QWidget* from, std::optional<MapEntryValue> entry,
                                                                std::vector<QString> existingKeys, int maxKeyLength,
                                                                int maxValueLength, bool ignoreKeyCase = false);

}  // namespace korvel::screens::form
