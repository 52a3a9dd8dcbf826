// Incoming links: which ones are ours, and how they reach the one handler.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korvel_app/common/link_manager.h"
#include "korvel_app/common/tests/log_capture.h"

namespace korvel::common {
namespace {

std::vector<std::string> warnings(const testing::LogCapture& logs) {
  std::vector<std::string> texts;
  for (const auto& line : logs.lines())
    if (line.level == LogLevel::warning) texts.push_back(line.text);
  return texts;
}

TEST(LinkManager, OnlyOurInstallLinksWithOneWebUrlCarryAProfileUrl) {
  const struct {
    std::string link;
    std::optional<std::string> url;
  } cases[] = {
      {"korvel://install-config?url=https%3A%2F%2Fsub.example.com%2Fs%3Ftoken%3Dab%26flag%3D1",
       "https://sub.example.com/s?token=ab&flag=1"},
      {"korvel://install-config?url=http://example.org/a", "http://example.org/a"},
      {"KORVEL://Install-Config?url=https://example.org/b", "https://example.org/b"},
      {"korvel://install-config?url=ftp://example.org/c", std::nullopt},
      {"korvel://install-config?url=file:///etc/passwd", std::nullopt},
      {"korvel://install-config?url=https://", std::nullopt},
      {"korvel://install-config?url=https://a.example/x&url=https://b.example/y", std::nullopt},
      {"korvel://install-config", std::nullopt},
      {"korvel://open-page?url=https://example.org/", std::nullopt},
      {"other://install-config?url=https://example.org/", std::nullopt},
      {"https://example.org/?url=https://example.org/", std::nullopt},
      {"--no-sandbox", std::nullopt},
      {"", std::nullopt},
      {"korvel://install-config?url=https://example.org/" + std::string(kMaxLinkLength, 'a'), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(profileUrlFromLink(c.link), c.url) << c.link;
}

TEST(LinkManager, LinksWaitForTheHandlerAndForeignOnesAreLoggedWithoutTheirQuery) {
  testing::LogCapture logs;
  LinkManager links;
  links.deliver("korvel://install-config?url=https://early.example/");
  links.deliver("https://evil.example/?token=secret");
  std::vector<std::string> added;
  links.listen([&](std::string url) { added.push_back(std::move(url)); });
  links.deliver("korvel://install-config?url=https://later.example/");
  EXPECT_EQ(added, (std::vector<std::string>{"https://early.example/", "https://later.example/"}));

  const std::vector<std::string> warned = warnings(logs);
  ASSERT_EQ(warned.size(), 1U);
  EXPECT_NE(warned[0].find("not one of ours: https://evil.example"), std::string::npos) << warned[0];
  for (const auto& line : logs.lines()) EXPECT_EQ(line.text.find("secret"), std::string::npos) << line.text;
}

TEST(LinkManager, ANewHandlerReplacesTheOldAndDestroyStopsDelivery) {
  LinkManager links;
  std::vector<std::string> first, second;
  links.listen([&](std::string url) { first.push_back(std::move(url)); });
  links.listen([&](std::string url) { second.push_back(std::move(url)); });
  links.deliver("korvel://install-config?url=https://a.example/");
  links.destroy();
  // Waits again, for a later handler.
  links.deliver("korvel://install-config?url=https://b.example/");
  EXPECT_TRUE(first.empty());
  EXPECT_EQ(second, std::vector<std::string>{"https://a.example/"});
  std::vector<std::string> third;
  links.listen([&](std::string url) { third.push_back(std::move(url)); });
  EXPECT_EQ(third, std::vector<std::string>{"https://b.example/"});
}

TEST(LinkManager, OnlyTheNewestLinksWaitForAHandler) {
  testing::LogCapture logs;
  LinkManager links;
  for (std::size_t i = 0; i < LinkManager::kMaxWaiting + 2; ++i) {
    links.deliver("korvel://install-config?url=https://example.org/" + std::to_string(i));
  }
  std::vector<std::string> added;
  links.listen([&](std::string url) { added.push_back(std::move(url)); });
  ASSERT_EQ(added.size(), LinkManager::kMaxWaiting);
  EXPECT_EQ(added.front(), "https://example.org/2");
  EXPECT_EQ(warnings(logs).size(), 2U);
}

}  // namespace
}  // namespace korvel::common
