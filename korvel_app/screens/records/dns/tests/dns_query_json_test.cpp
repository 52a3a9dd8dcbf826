#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "korvel_app/models/common.h"

namespace korvel::screens {
namespace {

using models::DnsQuery;

// What Python's json module makes of `text`: its keys in order and its initiator, as JSON.
Json readBackWithPython(const std::string& text) {
  const QString python = QStandardPaths::findExecutable("python3");
  if (python.isEmpty()) {
    ADD_FAILURE() << "python3 is not on the path";
    return nullptr;
  }
  QProcess process;
  process.start(python, {"-c",
                         "import json, sys\n"
                         "d = json.load(sys.stdin)\n"
                         "print(json.dumps({'keys': list(d), 'initiator': d['initiator'], 'time': d['time'],"
                         " 'answers': d['answers'], 'delay': d['delay']}))\n"});
  process.write(QByteArray::fromStdString(text));
  process.closeWriteChannel();
  const bool finished = process.waitForFinished(60'000);
  if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    ADD_FAILURE() << "python3 could not read " << text << ": " << process.readAllStandardError().toStdString();
    return nullptr;
  }
  return Json::parse(process.readAllStandardOutput().toStdString());
}

TEST(DnsQueryJson, TenKeysInOrderANullInitiatorAndPythonReadsItBack) {
  const std::vector<std::string> keys{"domain", "type",    "initiator", "upstream", "cached",
                                      "answers", "rcode", "error",     "delay",    "time"};
  const DnsQuery withoutInitiator{.domain = "ex\"ample\\.test", .type = "AAAA", .upstream = "",
                                  .answers = List<std::string>{"::1", "名前.test"}, .rcode = "NOERROR",
                                  .delay = 12, .time = DateTime::fromMillisecondsSinceEpoch(1'700'000'000'123, true)};
  DnsQuery withInitiator = withoutInitiator;
  withInitiator.initiator = models::DnsQueryInitiator::proxy;
  withInitiator.time = DateTime::fromSecondsSinceEpoch(1'700'000'000, false);

  for (const DnsQuery& query : {withoutInitiator, withInitiator}) {
    const std::string text = query.toJson().dump(2);
    SCOPED_TRACE(text);
    const Json read = readBackWithPython(text);
    ASSERT_FALSE(read.is_null());
    EXPECT_EQ(read["keys"].get<std::vector<std::string>>(), keys);
    EXPECT_EQ(read["answers"], Json::array({"::1", "名前.test"}));
    EXPECT_EQ(read["delay"], 12);
    EXPECT_EQ(DnsQuery::fromJson(Json::parse(text)), query);
  }
  EXPECT_TRUE(readBackWithPython(withoutInitiator.toJson().dump())["initiator"].is_null());
  EXPECT_EQ(readBackWithPython(withInitiator.toJson().dump())["initiator"], "proxy");
  // UTC times carry "Z", local ones no zone.
  EXPECT_EQ(withoutInitiator.toJson()["time"], "2023-11-14T22:13:20.123Z");
  const std::string local = withInitiator.toJson()["time"].get<std::string>();
  EXPECT_EQ(local.find_first_of("Z+"), std::string::npos) << local;
}

}  // namespace
}  // namespace korvel::screens
