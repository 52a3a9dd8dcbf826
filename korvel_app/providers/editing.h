#pragma once

// The notifiers of the record an editing screen works on. They have no value of their own:
// the screen that edits one record overrides them, by build, in its own provider scope with
// that record, and reading one elsewhere is a state error.

#include <utility>

#include "korvel_app/models/profile.h"
#include "korvel_app/models/profile_overrides.h"
#include "korvel_app/models/proxy_group.h"
#include "korvel_app/models/rule.h"
#include "korvel_app/providers/state_notifier.h"
#include "platform/container/providers.h"

namespace korvel::providers {

class ProxyGroupProvider : public StateNotifier<models::ProxyGroup> {
 public:
  models::ProxyGroup build() override;

  // Applies `builder` to the group being edited; stores the result when it differs.
  template <class F>
  void update(F&& builder) {
    updateState(std::forward<F>(builder));
  }
};

class CustomProxyProvider : public StateNotifier<models::CustomProxy> {
 public:
  models::CustomProxy build() override;

  // Applies `builder` to the proxy being edited; stores the result when it differs.
  template <class F>
  void update(F&& builder) {
    updateState(std::forward<F>(builder));
  }
};

class RuleProvider : public StateNotifier<models::Rule> {
 public:
  models::Rule build() override;

  // Applies `builder` to the rule being edited; stores the result when it differs.
  template <class F>
  void update(F&& builder) {
    updateState(std::forward<F>(builder));
  }
};

// The options of one proxy provider, as the options editor changes them.
class ProxyProviderOptionsProvider : public StateNotifier<models::ProxyProviderOptions> {
 public:
  models::ProxyProviderOptions build() override;

  // Applies `builder` to the options being edited; stores the result when it differs.
  template <class F>
  void update(F&& builder) {
    updateState(std::forward<F>(builder));
  }
};

extern const container::NotifierProvider<ProxyGroupProvider> proxyGroupProvider;
extern const container::NotifierProvider<CustomProxyProvider> customProxyProvider;
extern const container::NotifierProvider<RuleProvider> ruleProvider;
extern const container::NotifierProvider<ProxyProviderOptionsProvider> proxyProviderOptionsProvider;

}  // namespace korvel::providers
