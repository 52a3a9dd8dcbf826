#include <gtest/gtest.h>

#include <string>

#include "korvel_app/models/state.h"

namespace korvel::models {
namespace {

TEST(StateRecords, ValueSemantics) {
  const ProfilesState state{.profiles = {Profile{.id = 7, .label = "Home"}}, .currentProfileId = 7};
  const std::string text = state.toString();
  EXPECT_EQ(text.rfind("ProfilesState(profiles: [Profile(id: 7, type: ProfileType.file, label: Home", 0), 0u) << text;
  EXPECT_EQ(text.substr(text.size() - 23), "], currentProfileId: 7)");
  EXPECT_EQ(state.with(&ProfilesState::currentProfileId, std::nullopt).currentProfileId, std::nullopt);

  const SetupState setup{.profileId = 1, .proxyDialers = {{3, "G"}}};
  EXPECT_EQ(setup, setup.with(&SetupState::proxyDialers, Map<std::int64_t, std::string>{{3, "G"}}));
  EXPECT_NE(setup.toString().find("mitmModules: []"), std::string::npos);

  // The proxy credentials a configuration build carries never print.
  const MakeRealProfileState build{.authentication = {std::string("user:pa55")}};
  EXPECT_EQ(build.toString().find("pa55"), std::string::npos);
  EXPECT_NE(build.toString().find("authentication: [***]"), std::string::npos);

  const MigrationData a{.scripts = {Script{.id = 1}}, .disabledRules = {DisabledRule{.profileId = 1, .ruleId = 2}}};
  EXPECT_EQ(a, (MigrationData{.scripts = {Script{.id = 1}}, .disabledRules = {{.profileId = 1, .ruleId = 2}}}));
  EXPECT_NE(a, (MigrationData{.configMap = Map<std::string, AnyValue>{}}));
  EXPECT_NE(MigrationData{}, (MigrationData{.configMap = Map<std::string, AnyValue>{}}));  // absent is not empty
}

}  // namespace
}  // namespace korvel::models
