// The delay test's script: what each test of a name answers, in turn, until the script of that
// name is used up, and the errors of a script the core cannot read.

#include "outside/core/delay_script.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvel::outside {
namespace {

using Next = ScriptedDelays::Next;

// What `count` tests of `name` take from `script`, none once nothing is scripted.
std::vector<std::optional<Next>> takeAll(ScriptedDelays& script, const char* name, int count) {
  std::vector<std::optional<Next>> taken;
  for (int i = 0; i < count; ++i) taken.push_back(script.take(QString::fromUtf8(name)));
  return taken;
}

const std::optional<Next> kNoAnswer = Next{};
const std::optional<Next> kUnscripted = std::nullopt;
std::optional<Next> ms(qint64 value) { return Next{value}; }

TEST(ScriptedDelays, EachTestOfANameTakesItsNextValueThenItIsMeasuredForReal) {
  ScriptedDelays script = ScriptedDelays::parse(
      QStringLiteral(" Tokyo = 120, -1 ,80 ;Osaka=none;🇯🇵 Nagoya=5;;Tokyo=7;"));
  const struct {
    const char* name;
    std::vector<std::optional<Next>> taken;
  } cases[] = {
      // A name given twice takes both entries' values, in order.
      {"Tokyo", {ms(120), ms(-1), ms(80), ms(7), kUnscripted, kUnscripted}},
      {"Osaka", {kNoAnswer, kUnscripted}},
      {"🇯🇵 Nagoya", {ms(5), kUnscripted}},
      // Names are whole and exact.
      {"tokyo", {kUnscripted}},
      {"Nagoya", {kUnscripted}},
      {"Lima", {kUnscripted}},
  };
  for (const auto& c : cases) EXPECT_EQ(takeAll(script, c.name, int(c.taken.size())), c.taken) << c.name;
}

TEST(ScriptedDelays, NamesKeepTheirOwnTurns) {
  ScriptedDelays script = ScriptedDelays::parse(QStringLiteral("A=1,2;B=3,4"));
  EXPECT_EQ(script.take(QStringLiteral("A")), ms(1));
  EXPECT_EQ(script.take(QStringLiteral("B")), ms(3));
  EXPECT_EQ(script.take(QStringLiteral("A")), ms(2));
  EXPECT_EQ(script.take(QStringLiteral("B")), ms(4));
}

TEST(ScriptedDelays, AnEmptyScriptScriptsNothing) {
  for (const char* text : {"", ";", " ; ;"}) {
    ScriptedDelays script = ScriptedDelays::parse(QString::fromUtf8(text));
    EXPECT_EQ(script.take(QStringLiteral("Tokyo")), kUnscripted) << text;
  }
}

TEST(ScriptedDelays, AScriptItCannotReadIsRefusedWithTheEntryQuoted) {
  const struct {
    const char* text;
    const char* says;
  } cases[] = {
      {"Tokyo", "a scripted delay is a name, \"=\" and its values: \"Tokyo\""},
      {"=120", "a scripted delay needs a name: \"=120\""},
      {"  =120", "a scripted delay needs a name"},
      {"Tokyo=", "a scripted delay needs at least one value: \"Tokyo=\""},
      {"Tokyo= ", "needs at least one value"},
      {"Tokyo=120,,80", "a scripted delay is milliseconds, -1 or none: \"\" in \"Tokyo=120,,80\""},
      {"Tokyo=120,", "milliseconds, -1 or none"},
      {"Tokyo=0", "milliseconds, -1 or none: \"0\""},
      {"Tokyo=-2", "milliseconds, -1 or none: \"-2\""},
      {"Tokyo=1.5", "milliseconds, -1 or none: \"1.5\""},
      {"Tokyo=120ms", "milliseconds, -1 or none: \"120ms\""},
      {"Tokyo=None", "milliseconds, -1 or none: \"None\""},
      {"Osaka=80;Tokyo=fast", "\"fast\" in \"Tokyo=fast\""},
  };
  for (const auto& c : cases) {
    try {
      ScriptedDelays::parse(QString::fromUtf8(c.text));
      ADD_FAILURE() << "read " << c.text;
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.text << ": " << e.what();
    }
  }
}

}  // namespace
}  // namespace korvel::outside
