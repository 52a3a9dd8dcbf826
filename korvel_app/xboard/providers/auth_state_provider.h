#pragma once

// The application's sign-in state in the provider container. The sign-in state object lives as
// long as the provider; its changes become the provider's state, and what it ends (the panel
// service, the subscription sync, the account reads) is invalidated here.

#include <memory>

#include "korvel_app/xboard/services/auth_state_notifier.h"
#include "platform/container/notifier.h"
#include "platform/container/providers.h"

namespace korvel::xboard {

class AuthStateHolder final : public container::Notifier<AuthState> {
 public:
  // The library's session changes no longer reach a state nobody reads.
  ~AuthStateHolder() override;
  // Makes the sign-in state object on the first build and installs it as the injected one.
  AuthState build() override;
  // The sign-in state object: bind it to the library, log in and out through it.
  const std::shared_ptr<AuthStateNotifier>& session();

 private:
  void stateChanged(AuthState next);

  std::shared_ptr<AuthStateNotifier> _session;
};

extern const container::NotifierProvider<AuthStateHolder> authStateProvider;
// The sign-in revision of the container's session: a page takes it when it opens and drops what
// comes back for another.
int xbSessionRevision(container::ProviderContainer& container);

}  // namespace korvel::xboard
