#pragma once

// Editing a whole collection as text in the full editor: the entries written out as lines,
// parsed back on saving, checked, and handed to the caller. A text that cannot be used keeps
// the editor open with the reason and the offer to discard the changes.

#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "korvel_app/screens/editor/editor_language.h"

class QWidget;

namespace korvel::container {
class ProviderContainer;
}

namespace korvel::screens {

class EditorPage;

// Thrown by a save action to keep the editor open without a word (the user declined a
// question the action asked).
class QuickEditCancelled : public std::exception {
 public:
  const char* what() const noexcept override { return "QuickEditCancelled"; }
};

// Takes the edited text; throws to refuse it.
using QuickEditSave = std::function<QCoro::Task<>(QString text)>;

struct QuickEditOptions {
  // Shown instead of the failure's own text when the text does not parse.
  std::optional<QString> invalidMessage;
  Language language = Language::yaml;
  EditorSchema schema = EditorSchema::config;
};

// Pushes the editor over the window's navigator around `context` (past the navigators of
// sheets) as a card route on the mobile layout and a fade route elsewhere; ends once the
// editor has closed. `shown`, when given, hears of the page once it is pushed.
QCoro::Task<> openQuickEdit(QWidget* context, container::ProviderContainer& container, QuickEditSave save,
                            QString initialText, QString title, QuickEditOptions options = {},
                            std::function<void(EditorPage*)> shown = {});

// The text validator of one list entry: its message, or none when valid.
using QuickEditItemValidator = std::function<std::optional<QString>(const QString&)>;

// A list of texts, one a line, in plain text.
QCoro::Task<> quickEditList(QWidget* context, container::ProviderContainer& container, std::vector<QString> items,
                            std::function<void(std::vector<QString>)> apply, QString title,
                            std::optional<int> itemMaxLength = std::nullopt,
                            QuickEditItemValidator itemValidator = {}, std::function<void(EditorPage*)> shown = {});

struct QuickEditMapOptions {
  bool ignoreKeyCase = false;
  QSet<QString> reservedKeys;
};

// A map of texts, "key: value" a line, in plain text.
QCoro::Task<> quickEditMap(QWidget* context, container::ProviderContainer& container,
                           std::vector<std::pair<QString, QString>> entries, int maxKeyLength,
                           std::function<void(std::vector<std::pair<QString, QString>>)> apply, QString title,
                           int maxValueLength, QuickEditMapOptions options = {},
                           std::function<void(EditorPage*)> shown = {});

namespace detail {
// The save hook of a quick edit: true closes the editor.
QCoro::Task<bool> quickEditSaveHook(QWidget* context, QString text, QString initialText, QuickEditSave save,
                                    std::optional<QString> invalidMessage);
// The save actions of the two variants (they throw MessageException with the issues).
QuickEditSave quickEditListSave(std::function<void(std::vector<QString>)> apply, std::optional<int> itemMaxLength,
                                QuickEditItemValidator itemValidator);
QuickEditSave quickEditMapSave(std::function<void(std::vector<std::pair<QString, QString>>)> apply, int maxKeyLength,
                               int maxValueLength, QuickEditMapOptions options);
}  // namespace detail

}  // namespace korvel::screens
