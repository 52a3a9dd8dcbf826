#include "korvel_app/providers/editing.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/async/microtask.h"
#include "platform/container/state_error.h"

namespace korvel::providers {
namespace {

using models::ProxyProviderOptions;

TEST(ProxyProviderOptionsEditing, ReadingOutsideAnEditingScopeFails) {
  container::ProviderContainer root;
  try {
    root.read(proxyProviderOptionsProvider);
    FAIL() << "the options have no value before an editor supplies them";
  } catch (const container::StateError& e) {
    EXPECT_STREQ(e.what(), "proxyProviderOptionsProvider must be overridden before it is read");
  }
  async::drainMicrotasks();
  EXPECT_FALSE(root.exists(proxyProviderOptionsProvider));
}

TEST(ProxyProviderOptionsEditing, UpdateStoresOnlyAChange) {
  const ProxyProviderOptions opened{.filter = std::string("HK")};
  container::ProviderContainer root;
  container::ProviderContainer scope(
      {proxyProviderOptionsProvider.overrideWithBuild(
          [opened](container::Ref, ProxyProviderOptionsProvider&) { return opened; })},
      &root);
  std::vector<ProxyProviderOptions> heard;
  auto keep =
      scope.listen(proxyProviderOptionsProvider, [&](const ProxyProviderOptions& next) { heard.push_back(next); });
  EXPECT_EQ(scope.read(proxyProviderOptionsProvider), opened);

  const auto options = scope.read(proxyProviderOptionsProvider.notifier());
  options->update([](const ProxyProviderOptions& current) {
    return current.with(&ProxyProviderOptions::excludeFilter, std::optional<std::string>("expire"));
  });
  options->update([](const ProxyProviderOptions& current) { return current; });
  options->update([](const ProxyProviderOptions& current) {
    return current.with(&ProxyProviderOptions::excludeFilter, std::optional<std::string>("expire"));
  });

  const ProxyProviderOptions edited{.filter = std::string("HK"), .excludeFilter = std::string("expire")};
  EXPECT_EQ(heard, std::vector<ProxyProviderOptions>{edited});
  EXPECT_EQ(scope.read(proxyProviderOptionsProvider), edited);
}

}  // namespace
}  // namespace korvel::providers
