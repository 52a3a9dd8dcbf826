#pragma once

// The filters page: named regular expressions over proxy names that the settings keep and the
// group editor offers as presets. Each pattern is checked by the core before it is saved; a
// check that cannot run keeps the form open and says so, so that no pattern is saved unchecked.

#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "korvel_app/common/localized_text.h"
#include "korvel_app/models/config.h"
#include "korvel_app/screens/components/form/list_editor_page.h"

namespace korvel::core {
class CoreHandlerInterface;
}

namespace korvel::screens {

namespace form {
class FormPage;
class FormRow;
class FormRowTextField;
}  // namespace form

inline constexpr int kMaxFilterLabelLength = 64;
inline constexpr int kMaxFilterRegexLength = 1024;

// The message the core gives for `pattern`, none when it accepts it. When the core cannot be
// asked (stopped, a broken transport, no answer) the message says that the check could not run.
QCoro::Task<std::optional<std::string>> checkFilterPattern(std::shared_ptr<core::CoreHandlerInterface> core,
                                                           std::string pattern, common::TextLookup texts = {});

namespace detail {

// The form that adds or edits one filter; checked once a submit has been asked for.
class FilterForm final : public QWidget {
 public:
  enum class Field { label, regex };
  using Check = std::function<QCoro::Task<std::optional<std::string>>(std::string pattern)>;
  struct Options {
    std::optional<models::Filter> filter;
    Check check;
    // Every label of the list but the edited filter's own.
    QSet<QString> takenLabels;
  };
  struct Failure {
    Field field = Field::label;
    QString message;
  };

  FilterForm(Options options, std::function<void(models::Filter)> done, QWidget* parent = nullptr);

  std::optional<Failure> validate() const;
  QCoro::Task<> handleSubmit();
  bool busy() const { return _busy; }

  form::FormPage* page() const { return _page; }
  form::FormRow* labelRow() const { return _labelRow; }
  form::FormRow* regexRow() const { return _regexRow; }
  form::FormRowTextField* labelField() const { return _labelField; }
  form::FormRowTextField* regexField() const { return _regexField; }

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void refresh();

  Options _options;
  std::function<void(models::Filter)> _done;
  std::optional<QString> _coreMessage;
  bool _busy = false;
  bool _submitted = false;
  form::FormPage* _page;
  form::FormRow* _labelRow;
  form::FormRow* _regexRow;
  form::FormRowTextField* _labelField;
  form::FormRowTextField* _regexField;
};

}  // namespace detail

// The filter form in the kit's sheet over `from`; the filter saved, or none when dismissed.
QCoro::Task<std::optional<models::Filter>> showFilterForm(QWidget* from, detail::FilterForm::Options options);

class FiltersView final : public QWidget {
 public:
  using Page = form::ListEditorPage<models::Filter, std::string>;

  explicit FiltersView(container::ProviderContainer& container, QWidget* parent = nullptr);

  Page* page() const { return _page; }

  // Opens the form for a new filter (none) or for `filter`; a saved result is appended, or
  // replaces the entry with the edited label in place.
  QCoro::Task<> handleAddOrUpdate(std::optional<models::Filter> filter);
  void handleDelete(const std::vector<std::string>& labels);
  void handleReorder(int from, int to);
  QCoro::Task<std::optional<std::string>> checkRegex(std::string pattern);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  List<models::Filter> filters() const;
  void writeFilters(std::vector<models::Filter> filters);

  container::ProviderContainer& _container;
  Page* _page;
};

}  // namespace korvel::screens
