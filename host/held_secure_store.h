#pragma once

// A secure store whose calls can be held for a while: between the root view's showing and the
// window's first frame, the first call would open the keyring (loading its client libraries
// and connecting to the session bus) on the event loop and hold the frame back. Held calls
// wait and then go to the store in the order they were made; nothing is dropped.

#include <memory>

#include "platform/securestore/secure_store.h"

namespace vornix {

class HeldSecureStore final : public korvel::securestore::SecureStore {
 public:
  explicit HeldSecureStore(korvel::securestore::SecureStore& store);
  ~HeldSecureStore() override;

  // From now on calls wait for release().
  void hold();
  // The waiting calls go on, and later ones go straight to the store.
  void release();

  QCoro::Task<korvel::Result<std::optional<std::string>>> read(std::string key) override;
  QCoro::Task<korvel::Result<void>> write(std::string key, std::string secret) override;
  QCoro::Task<korvel::Result<void>> remove(std::string key) override;

 private:
  struct Gate;
  // Waits while `gate` is held.
  static QCoro::Task<void> _passed(std::shared_ptr<Gate> gate);

  korvel::securestore::SecureStore& _store;
  // Shared with the calls that wait.
  std::shared_ptr<Gate> _gate;
};

}  // namespace vornix
