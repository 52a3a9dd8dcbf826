#pragma once

// The options of one stored rule provider: its name and, for a remote provider, its URL, both
// checked before the edited record is handed back. Whether the URL row exists is fixed by the
// provider as given: a provider does not turn remote or local here.

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include <qcoro/qcorotask.h>

#include "korvel_app/models/profile.h"

namespace korvel::screens::form {
class FormPage;
class FormRow;
class FormRowTextField;
}  // namespace korvel::screens::form

namespace korvel::screens::detail {

// None for an http or https URL; else why the text is no provider URL.
std::optional<QString> validateProviderUrl(const QString& text);

enum class ProviderField { label, url };

class ProviderForm final : public QWidget {
 public:
  // `otherLabels`: the labels of the other stored providers. `done` is told the edited record
  // once, on a valid submit.
  ProviderForm(models::ClashProvider provider, std::set<std::string> otherLabels,
               std::function<void(models::ClashProvider)> done, QWidget* parent = nullptr);

  struct Failure {
    ProviderField field;
    QString message;
  };
  // The first failing check, or none.
  std::optional<Failure> validate() const;

  form::FormPage* page() const { return _page; }
  form::FormRowTextField* labelField() const { return _labelField; }
  // Null for a local provider.
  form::FormRowTextField* urlField() const { return _urlField; }
  form::FormRow* labelRow() const { return _labelRow; }
  form::FormRow* urlRow() const { return _urlRow; }

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void _handleSubmit();
  void _handleChanged(const QString& text);
  void _refresh();

  models::ClashProvider _provider;
  std::set<std::string> _otherLabels;
  std::function<void(models::ClashProvider)> _done;
  bool _submitted = false;
  form::FormPage* _page;
  form::FormRow* _labelRow;
  form::FormRowTextField* _labelField;
  form::FormRow* _urlRow = nullptr;
  form::FormRowTextField* _urlField = nullptr;
};

// Opens the form in a sheet over the window of `from`; the edited record, or none when the
// sheet was dismissed.
QCoro::Task<std::optional<models::ClashProvider>> showProviderForm(QWidget* from, models::ClashProvider provider,
                                                                   std::set<std::string> otherLabels);

}  // namespace korvel::screens::detail
