#include "korvel_app/providers/editing.h"

namespace korvel::providers {

models::ProxyGroup ProxyGroupProvider::build() { container::throwMustBeOverridden(ref()); }
models::CustomProxy CustomProxyProvider::build() { container::throwMustBeOverridden(ref()); }
models::Rule RuleProvider::build() { container::throwMustBeOverridden(ref()); }
models::ProxyProviderOptions ProxyProviderOptionsProvider::build() { container::throwMustBeOverridden(ref()); }

using container::Lifetime;

const container::NotifierProvider<ProxyGroupProvider> proxyGroupProvider("proxyGroupProvider", Lifetime::autoDispose);
const container::NotifierProvider<CustomProxyProvider> customProxyProvider("customProxyProvider",
                                                                           Lifetime::autoDispose);
const container::NotifierProvider<RuleProvider> ruleProvider("ruleProvider", Lifetime::autoDispose);
const container::NotifierProvider<ProxyProviderOptionsProvider> proxyProviderOptionsProvider(
    "proxyProviderOptionsProvider", container::Lifetime::autoDispose);

}  // namespace korvel::providers
