#pragma once

// Whether a first start still waits for the user to accept the terms. Until then nothing of the
// start may reach the network: lookups that would go out wait for it to turn false.

#include "korvel_app/providers/state_notifier.h"
#include "platform/container/providers.h"

namespace korvel::providers {

class TermsPending : public StateNotifier<bool> {
 public:
  bool build() override { return false; }
};

// Kept. Set by the application before its first view when no acceptance is stored, cleared by
// the bootstrap once the terms are accepted.
extern const container::NotifierProvider<TermsPending> termsPendingProvider;

}  // namespace korvel::providers
