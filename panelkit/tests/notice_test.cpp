// The notices read from the stand-in panel, in both answer forms, and each odd answer's outcome.

#include <gtest/gtest.h>

#include "panelkit/src/adapters/xboard/xboard_notice_adapter.h"
#include "panelkit/tests/panel_test_support.h"

namespace korvel::panelkit {
namespace {

using outside::panel::Fault;

constexpr const char* kNotices = "GET /api/v1/user/notice/fetch";

class NoticeTest : public testing::StandInPanelTest {
 protected:
  void SetUp() override {
    StandInPanelTest::SetUp();
    signIn(kEmail);
  }
  List<NoticeModel> notices() { return korvel::testing::runUntilComplete(sdk->noticeAdapter()->getNotices(1)); }
  // The notices as one line: "id:show" each.
  static std::string shown(const List<NoticeModel>& list) {
    std::string out;
    for (const NoticeModel& n : list) out += std::to_string(n.id) + (n.show ? ":shown " : ":hidden ");
    return out;
  }
  std::string outcomeFor(const QByteArray& body) {
    server->addFaults(kNotices, {Fault::json(200, body)});
    return testing::outcomeOf<List<NoticeModel>>(sdk->noticeAdapter()->getNotices(1), &shown);
  }

  static constexpr const char* kEmail = "ada@example.org";
};

TEST_F(NoticeTest, ListAndPageFormsGiveTheSameNotices) {
  const List<NoticeModel> listed = notices();
  EXPECT_EQ(shown(listed), "4:shown 3:shown 2:hidden 1:shown ");
  EXPECT_EQ(server->requests().back().target, "/api/v1/user/notice/fetch?current=1");
  EXPECT_EQ(listed[1].tags, (List<std::string>{"维护", "线路"}));
  EXPECT_EQ(listed[1].imgUrl, "https://panel.example/notice/3.png");
  EXPECT_EQ(listed[2].tags, std::nullopt);

  startPanel({.shape = outside::panel::EnvelopeShape::page});
  signIn(kEmail);
  EXPECT_EQ(notices(), listed);
}

TEST_F(NoticeTest, EachAnswerGivesItsNotices) {
  const struct {
    const char* what;
    QByteArray body;
    const char* outcome;
  } cases[] = {
      {"show 1", R"({"status":"success","data":[{"id":1,"title":"t","content":"c","show":1}]})", "ok 1:shown "},
      {"show as text", R"({"status":"success","data":[{"id":1,"title":"t","content":"c","show":"1"}]})",
       "ok 1:hidden "},
      {"no show", R"({"status":"success","data":[{"id":1,"title":"t","content":"c"}]})", "ok 1:hidden "},
      {"id as a real", R"({"status":"success","data":[{"id":3.0,"title":"t","content":"c","show":true}]})",
       "ok 3:shown "},
      {"a page", R"({"data":[{"id":4,"title":"t","content":"c","show":true}],"total":1})", "ok 4:shown "},
      {"a map without its own data", R"({"status":"success","data":{"total":0}})", "ok "},
      {"data as text", R"({"status":"success","data":"none"})", "ok "},
      {"no data", R"({"status":"success"})", "ok "},
      {"a failure flag is not consulted", R"({"status":"fail","data":[{"id":5,"title":"t","content":"c"}]})",
       "ok 5:hidden "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(outcomeFor(c.body), c.outcome);
  }
}

TEST_F(NoticeTest, ANoticeThatDoesNotReadFailsTheWholeCall) {
  const char* const bodies[] = {
      R"({"status":"success","data":[{"id":1,"title":"t","content":"c"},{"id":2,"content":"c"}]})",
      R"({"status":"success","data":[1]})",
      R"({"status":"success","data":{"data":{"id":1}}})",
      R"({"status":"success","data":[{"id":1,"title":"t","content":"c","tags":[1]}]})",
      R"({"status":"success","message":7,"data":[]})",
  };
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    const std::string outcome = outcomeFor(body);
    EXPECT_TRUE(outcome.starts_with("api(-): 获取公告列表失败: ")) << outcome;
  }
}

TEST_F(NoticeTest, TimesDefaultToZeroAndWriteAsPlainNumbers) {
  server->addFaults(kNotices, {Fault::json(200, R"({"status":"success","data":[{"id":1,"title":"t","content":"c",)"
                                                R"("show":1,"updated_at":1767225600}]})")});
  const NoticeModel notice = notices()[0];
  EXPECT_EQ(notice.createdAt, 0);
  EXPECT_EQ(notice.toJson().dump(),
            R"({"id":1,"title":"t","content":"c","show":true,"img_url":null,"tags":null,"created_at":0,)"
            R"("updated_at":1767225600})");
  EXPECT_EQ(NoticeModel::fromJson(notice.toJson()), notice);
}

}  // namespace
}  // namespace korvel::panelkit
