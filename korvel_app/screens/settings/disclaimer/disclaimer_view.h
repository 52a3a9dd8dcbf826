#pragma once

// The disclaimer: the statement about the software, read from the tools page, or accepted at
// the first start. Accepting asks the user to type the statement's key sentence first, so that
// the consent is more than a reflex tap.

#include <QWidget>
#include <optional>

#include <qcoro/qcorotask.h>

namespace korvel::container {
class ProviderContainer;
}

namespace korvel::screens {

// The disclaimer page. With `askConsent` it is the consent page: "Exit" and "Agree" at its end,
// and it answers whether the user agreed once it closes; without it, a plain page to read.
class DisclaimerView final : public QWidget {
 public:
  DisclaimerView(container::ProviderContainer& container, bool askConsent, QWidget* parent = nullptr);
  ~DisclaimerView() override;

  bool asksConsent() const { return _askConsent; }

 private:
  container::ProviderContainer& _container;
  bool _askConsent;
};

}  // namespace korvel::screens
