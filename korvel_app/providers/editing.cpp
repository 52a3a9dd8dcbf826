#include "korvel_app/providers/editing.h"

namespace korvel::providers {

models::ProxyProviderOptions ProxyProviderOptionsProvider::build() { container::throwMustBeOverridden(ref()); }

const container::NotifierProvider<ProxyProviderOptionsProvider> proxyProviderOptionsProvider(
    "proxyProviderOptionsProvider", container::Lifetime::autoDispose);

}  // namespace korvel::providers
