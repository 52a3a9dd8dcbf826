// The knowledge base against the stand-in panel: the catalog's strict check, answer by answer,
// and the articles.

#include <gtest/gtest.h>

#include "panelkit/src/adapters/xboard/xboard_knowledge_adapter.h"
#include "panelkit/src/adapters/xboard/xboard_knowledge_list_adapter.h"
#include "panelkit/tests/panel_test_support.h"
#include "platform/records/json.h"

namespace korvel::panelkit {
namespace {

using outside::panel::Fault;

constexpr const char* kCatalog = "GET /api/v1/user/knowledge/list";
constexpr const char* kArticle = "GET /api/v1/user/knowledge/fetch";

class KnowledgeTest : public testing::StandInPanelTest {
 protected:
  void SetUp() override {
    StandInPanelTest::SetUp();
    signIn("ada@example.org");
  }
  static std::string shown(const List<KnowledgeItem>& items) {
    std::string out = std::to_string(items.size()) + " items";
    for (const KnowledgeItem& item : items) out += " " + std::to_string(item.id);
    return out;
  }
  std::string catalogFor(const QByteArray& body) {
    server->addFaults(kCatalog, {Fault::json(200, body)});
    return testing::outcomeOf<List<KnowledgeItem>>(sdk->knowledgeListAdapter()->getItems(), &shown);
  }
  KnowledgeArticle article(std::int64_t id) {
    return korvel::testing::runUntilComplete(sdk->knowledgeAdapter()->getArticle(id));
  }
};

TEST_F(KnowledgeTest, ReadsTheCatalogAndAnArticleInSimplifiedChinese) {
  const List<KnowledgeItem> items = korvel::testing::runUntilComplete(sdk->knowledgeListAdapter()->getItems());
  EXPECT_EQ(server->requests().back().target, "/api/v1/user/knowledge/list?language=zh-CN");
  ASSERT_EQ(items.size(), 7U);
  EXPECT_EQ(items[0].category, "官方客户端");
  EXPECT_EQ(items[0].title, "macOS 快速上手");
  EXPECT_EQ(items[0].updatedAt, 1767225660);

  const KnowledgeArticle second = article(2);
  EXPECT_EQ(server->requests().back().target, "/api/v1/user/knowledge/fetch?id=2&language=zh-CN");
  EXPECT_EQ(second.title, "导入订阅");
  EXPECT_EQ(second.body, "<p>登录后订阅会自动同步。</p>");
}

TEST_F(KnowledgeTest, TheCatalogIsCheckedStrictly) {
  const std::string entry = R"({"id":1,"category":"A","title":"t","updated_at":0})";
  const auto catalog = [](const std::string& data) {
    return QByteArray::fromStdString(R"({"status":"success","data":)" + data + "}");
  };
  const struct {
    const char* what;
    QByteArray body;
    const char* outcome;
  } cases[] = {
      {"two categories", catalog(R"({"A":[{"id":1,"category":"A","title":"a","updated_at":0},
        {"id":2,"category":"A","title":"b","updated_at":5}],"B":[{"id":9,"category":"B","title":"c","updated_at":1},
        {"id":8,"category":"B","title":"d","updated_at":1},{"id":7,"category":"B","title":"e","updated_at":1}]})"),
       "ok 5 items 1 2 9 8 7"},
      {"an empty list", catalog("[]"), "ok 0 items"},
      {"an empty category", catalog(R"({"A":[]})"), "ok 0 items"},
      {"a list with an element", catalog("[1]"), "api(-): 轻量知识库目录响应格式无效"},
      {"no data", R"({"status":"success"})", "api(-): 轻量知识库目录响应格式无效"},
      {"data as text", catalog(R"("A")"), "api(-): 轻量知识库目录响应格式无效"},
      {"no status", QByteArray::fromStdString(R"({"data":{"A":[)" + entry + "]}}"), "api(-): 获取轻量知识库目录失败"},
      {"a category that is no list", catalog(R"({"A":{"id":1}})"), "api(-): 轻量知识库目录分类格式无效"},
      {"id 3.0", catalog(R"({"A":[{"id":3.0,"category":"A","title":"t","updated_at":0}]})"),
       "api(-): 轻量知识库目录条目格式无效"},
      {"id 0", catalog(R"({"A":[{"id":0,"category":"A","title":"t","updated_at":0}]})"),
       "api(-): 轻量知识库目录条目格式无效"},
      {"id as text", catalog(R"({"A":[{"id":"1","category":"A","title":"t","updated_at":0}]})"),
       "api(-): 轻量知识库目录条目格式无效"},
      {"a category differing in case", catalog(R"({"A":[{"id":1,"category":"a","title":"t","updated_at":0}]})"),
       "api(-): 轻量知识库目录条目格式无效"},
      {"updated_at -1", catalog(R"({"A":[{"id":1,"category":"A","title":"t","updated_at":-1}]})"),
       "api(-): 轻量知识库目录条目格式无效"},
      {"updated_at 1.0", catalog(R"({"A":[{"id":1,"category":"A","title":"t","updated_at":1.0}]})"),
       "api(-): 轻量知识库目录条目格式无效"},
      {"a numeric title", catalog(R"({"A":[{"id":1,"category":"A","title":5,"updated_at":0}]})"),
       "api(-): 轻量知识库目录条目格式无效"},
      {"no updated_at", catalog(R"({"A":[{"id":1,"category":"A","title":"t"}]})"),
       "api(-): 轻量知识库目录条目格式无效"},
      {"an entry that is no object", catalog(R"({"A":[1]})"), "api(-): 轻量知识库目录条目格式无效"},
      {"a bad entry after good ones", catalog(R"({"A":[)" + entry + R"(],"B":[{"id":2,"category":"A","title":"t",
        "updated_at":0}]})"),
       "api(-): 轻量知识库目录条目格式无效"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(catalogFor(c.body), c.outcome);
  }
}

// The HTTP service sets "success" from "status", so a normalised map with both that disagree
// comes only from elsewhere: the check is asked directly.
TEST(KnowledgeCatalogCheckTest, AFalseSuccessBesideStatusFails) {
  const Json answer = Json::parse(R"({"status":"success","success":false,"data":[]})");
  try {
    validatedKnowledgeCatalog(answer);
    ADD_FAILURE() << "passed";
  } catch (const ApiException& e) {
    EXPECT_EQ(e.message(), "获取轻量知识库目录失败");
  }
  EXPECT_EQ(validatedKnowledgeCatalog(Json::parse(R"({"status":"success","success":true,"data":[]})")),
            Json::object());
}

TEST_F(KnowledgeTest, EachArticleAnswerGivesItsOutcome) {
  server->addFaults(kArticle, {Fault::json(200, R"({"status":"success","data":{"id":4,"title":"t"}})")});
  const KnowledgeArticle bare = article(0);
  EXPECT_EQ(server->requests().back().target, "/api/v1/user/knowledge/fetch?id=0&language=zh-CN");
  EXPECT_EQ(bare.id, 4);
  EXPECT_EQ(bare.body, "");
  EXPECT_EQ(bare.category, "");

  for (const char* body : {R"({"status":"success","data":null})", R"({"status":"success","data":[1]})"}) {
    SCOPED_TRACE(body);
    server->addFaults(kArticle, {Fault::json(200, QByteArray(body))});
    EXPECT_EQ(testing::outcomeOf<KnowledgeArticle>(sdk->knowledgeAdapter()->getArticle(1),
                                                   [](const KnowledgeArticle&) { return std::string(); }),
              "api(-): 知识库详情响应缺少 data 字段");
  }
  server->addFaults(kArticle, {Fault::json(200, R"({"status":"success","data":{"id":4,"body":5}})")});
  EXPECT_THROW(article(4), records::DecodeError);
  // The panel's refusal passes as its own exception.
  EXPECT_EQ(testing::outcomeOf<KnowledgeArticle>(sdk->knowledgeAdapter()->getArticle(99),
                                                 [](const KnowledgeArticle&) { return std::string(); }),
            "api(400): Article does not exist");
}

}  // namespace
}  // namespace korvel::panelkit
