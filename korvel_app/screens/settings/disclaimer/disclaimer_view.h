#pragma once

// The disclaimer: the statement about the software, read from the tools page, or accepted at
// the first start. Accepting asks the user to type the statement's key sentence first, so that
// the consent is more than a reflex tap.

#include <QWidget>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace korvel::container {
class ProviderContainer;
class WidgetWatcher;
}

namespace korvel::screens {

// The disclaimer page. With `askConsent` it is the consent page: "Exit" and "Agree" at its end,
// and it answers whether the user agreed as it closes; without it, a plain page to read.
class DisclaimerView final : public QWidget {
 public:
  DisclaimerView(container::ProviderContainer& container, bool askConsent, QWidget* parent = nullptr);
  ~DisclaimerView() override;

  bool asksConsent() const { return _askConsent; }
  // Told once, with the answer, when the consent page closes by "Exit" or an agreement.
  void setOnAnswered(std::function<void(bool agreed)> onAnswered) { _onAnswered = std::move(onAnswered); }
  const std::optional<bool>& answer() const { return _answer; }

  // "Exit": closes the consent page with false.
  void exit();
  // "Agree": asks for the restatement; a confirmed one closes the page with true.
  void agree();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void build();
  void close(bool agreed);

  bool _askConsent;
  std::optional<bool> _answer;
  std::function<void(bool)> _onAnswered;
  QWidget* _content = nullptr;
  container::WidgetWatcher* _mode = nullptr;
  bool _mobile = false;
};

// Pushes the consent page on the root navigator and waits for it: the answer, or none when the
// page went without one (or there is no root navigator).
QCoro::Task<std::optional<bool>> askDisclaimerConsent(container::ProviderContainer& container);

}  // namespace korvel::screens
