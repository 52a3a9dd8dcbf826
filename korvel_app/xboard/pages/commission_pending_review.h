#pragma once

// "核对上次操作": what the commission dialogs show for the rest of a login once a transfer or a
// withdrawal ended without a confirmed outcome. It names the operation and its amount, and can
// re-read the balance and the recent commission bookings, read only, under the write slot; it
// never sends a write and never clears the pending state. Once the login or the service it was
// made for is gone it only says so.

#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

namespace korvel::container {
class ProviderContainer;
class WidgetWatcher;
}  // namespace korvel::container

namespace brisel {
class TextButton;
}

namespace korvel::xboard {

class CommissionSession;
class XbGradientAction;
class XbLabel;
class XboardService;

namespace detail {
// A text button in the brand colour, kept readable on the dialog's surface in either brightness.
brisel::TextButton* commissionTextButton(const QString& label, const char* name);
}  // namespace detail

class CommissionPendingReview : public QWidget {
 public:
  CommissionPendingReview(container::ProviderContainer& container, std::shared_ptr<XboardService> service,
                          std::shared_ptr<CommissionSession> session, QWidget* parent = nullptr);
  ~CommissionPendingReview() override;

  // The body of an owned review: the label, the amount, the warning and, on a line of its own,
  // the result of the last check.
  static QString bodyText(const std::optional<std::string>& label, std::optional<std::int64_t> cents,
                          const std::optional<QString>& result);
  // The result line of a check from what it read; none stands for a failed read.
  static QString resultText(std::optional<double> commissionBalanceYuan, std::optional<std::size_t> recordCount);

  // The pair of the present login and service is still the one the review was made for.
  bool owned() const;
  bool reviewing() const { return _reviewing; }
  const std::optional<QString>& result() const { return _result; }
  QString text() const;
  QWidget* closeButton() const;
  // The gradient action while owned, the disabled text button otherwise.
  QWidget* reviewButton() const;

  // The read-only check; nothing while one runs, when not owned or when another commission
  // operation holds the slot.
  QCoro::Task<void> review();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  bool _ownerCurrent() const;
  void _refresh();

  container::ProviderContainer* _container;
  std::shared_ptr<XboardService> _service;
  std::shared_ptr<CommissionSession> _session;
  bool _reviewing = false;
  std::optional<QString> _result;
  bool _owned = false;

  container::WidgetWatcher* _watcher = nullptr;
  XbLabel* _body = nullptr;
  brisel::TextButton* _close = nullptr;
  XbGradientAction* _check = nullptr;
  brisel::TextButton* _checkDisabled = nullptr;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace korvel::xboard
