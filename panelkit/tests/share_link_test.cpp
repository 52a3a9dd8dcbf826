// The share addresses read from the stand-in panel: the nested and plain forms, and what an
// answer without settings gives.

#include <gtest/gtest.h>

#include "panelkit/src/adapters/xboard/xboard_share_link_adapter.h"
#include "panelkit/tests/panel_test_support.h"
#include "platform/records/json.h"

namespace korvel::panelkit {
namespace {

using outside::panel::Fault;

constexpr const char* kShare = "GET /api/v1/guest/share/url";

class ShareLinkTest : public testing::StandInPanelTest {
 protected:
  ShareLinkModel shareLink() { return korvel::testing::runUntilComplete(sdk->shareLinkAdapter()->getShareLink()); }
  ShareLinkModel shareLinkFor(const QByteArray& body) {
    server->addFaults(kShare, {Fault::json(200, body)});
    return shareLink();
  }
};

TEST_F(ShareLinkTest, ReadsThePublishedAddressesWithoutASession) {
  const ShareLinkModel link = shareLink();
  EXPECT_TRUE(link.enabled);
  EXPECT_EQ(link.primaryUrl, "https://invite.example/r");
  EXPECT_EQ(link.backupUrl, "https://invite-backup.example/r");
  EXPECT_FALSE(server->requests().back().header("Authorization").has_value());
  // The panel without an envelope: its body arrives nested and gives the same record.
  startPanel({.shape = outside::panel::EnvelopeShape::page});
  EXPECT_EQ(shareLink(), link);
}

TEST_F(ShareLinkTest, EachAnswerGivesItsRecord) {
  const ShareLinkModel on{.enabled = true, .primaryUrl = "https://a.example", .backupUrl = ""};
  const struct {
    const char* what;
    QByteArray body;
    ShareLinkModel link;
  } cases[] = {
      {"the status envelope", R"({"status":"success","data":{"enabled":true,"primary_url":"https://a.example"}})", on},
      {"the plain body", R"({"data":{"enabled":true,"primary_url":"https://a.example"}})", on},
      {"nested once more", R"({"status":"success","data":{"data":{"enabled":true,"primary_url":"https://a.example"}}})",
       on},
      {"enabled beside a nested data", R"({"status":"success","data":{"enabled":false,"data":{"enabled":true}}})",
       ShareLinkModel::none()},
      {"data null", R"({"status":"success","data":null})", ShareLinkModel::none()},
      {"data as text", R"({"status":"success","data":"off"})", ShareLinkModel::none()},
      {"a nested data that is no object", R"({"status":"success","data":{"data":[1]}})", ShareLinkModel::none()},
      {"an empty object", R"({"status":"success","data":{}})", ShareLinkModel::none()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(shareLinkFor(c.body), c.link);
  }
}

TEST_F(ShareLinkTest, SettingsOfTheWrongKindFailTheReading) {
  const char* const bodies[] = {R"({"status":"success","data":{"enabled":1}})",
                                R"({"status":"success","data":{"enabled":true,"primary_url":5}})"};
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    server->addFaults(kShare, {Fault::json(200, QByteArray(body))});
    EXPECT_THROW(shareLink(), records::DecodeError);
  }
}

}  // namespace
}  // namespace korvel::panelkit
