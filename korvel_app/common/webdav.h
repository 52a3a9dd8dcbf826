#pragma once

// Keeps one WebDAV client for the current settings and publishes whether its server answers,
// for the indicator of the backup page: nothing while a check runs, then true or false.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "korvel_app/common/dav_client.h"
#include "korvel_app/models/config.h"
#include "platform/base/subscription.h"

namespace korvel::common {

class DAVConnectionController {
 public:
  // The password lives in secure storage, not in the settings: when a reader is given, every
  // update signs in with what it reads.
  using PasswordReader = std::function<QCoro::Task<std::string>()>;
  using Listener = std::function<void(std::optional<bool>)>;

  explicit DAVConnectionController(PasswordReader readPassword = {});
  ~DAVConnectionController();
  DAVConnectionController(const DAVConnectionController&) = delete;
  DAVConnectionController& operator=(const DAVConnectionController&) = delete;

  // Nothing while a check runs (and before the first), else whether the server answered.
  std::optional<bool> value() const;
  // Whether the last finished check failed because the server refused the account: the page
  // says so in words beside the dot. Already set when the listeners hear the value.
  bool authenticationFailed() const;
  // Called on every change of value() while the subscription lives.
  Subscription listen(Listener listener);

  // The client of the latest settings; none when WebDAV is not set up.
  std::shared_ptr<DAVClient> client() const;

  // Takes new settings: builds their client at once and, unless only the file name changed,
  // checks the server again. Only the newest check publishes, and none after dispose(). The
  // task may be dropped; it ends on its own.
  QCoro::Task<> update(std::optional<models::DAVProps> props);

  // No more values or notifications after this.
  void dispose();
  bool disposed() const;

 private:
  struct State;
  static QCoro::Task<> _update(std::shared_ptr<State> state, std::optional<models::DAVProps> props);

  std::shared_ptr<State> _state;
};

}  // namespace korvel::common
