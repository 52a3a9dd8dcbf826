#include "platform/testsupport/test_main.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/async/microtask.h"

namespace korvel::testing {
namespace {

// What a test's end broke (a completer gone with its fixture, such as a timer of its clock)
// resumes its waiters through the microtask queue: they run once the fixture is gone, before
// the next test, rather than never, which left their frames behind at the program's end.
class SettleAfterEachTest : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override { async::drainMicrotasksReporting(); }
};

// Qt Test keeps the pointer's buttons and the time of its last event for the whole process. A
// test that ends with a button pressed would make the next test's moves drags and its press no
// change of the buttons, and a press soon after another a double click; Qt Test's own runner
// clears them between test functions, and so does this.
class ReleasePointerAfterEachTest : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override {
    QTestPrivate::qtestMouseButtons = Qt::NoButton;
    QTest::lastMouseTimestamp += QTest::mouseDoubleClickInterval;
  }
};

// The folder that `areas` gives for this program's name; empty when it gives none.
std::string_view folderOf(std::string_view areas, std::string_view program) {
  while (!areas.empty()) {
    const auto end = areas.find('|');
    const std::string_view entry = areas.substr(0, end);
    const auto eq = entry.find('=');
    if (eq != std::string_view::npos && entry.substr(0, eq) == program) return entry.substr(eq + 1);
    if (end == std::string_view::npos) break;
    areas.remove_prefix(end + 1);
  }
  return {};
}

// Whether `file` lies in one of `places`: a folder, or sources separated by ','.
bool liesIn(std::string_view file, std::string_view places) {
  while (true) {
    const auto end = places.find(',');
    if (file.find(places.substr(0, end)) != std::string_view::npos) return true;
    if (end == std::string_view::npos) return false;
    places.remove_prefix(end + 1);
  }
}

// The filter that selects the tests whose source path lies in `places`.
std::string filterFor(std::string_view places) {
  std::string filter;
  const auto* unit = ::testing::UnitTest::GetInstance();
  for (int i = 0; i < unit->total_test_suite_count(); ++i) {
    const auto* suite = unit->GetTestSuite(i);
    for (int j = 0; j < suite->total_test_count(); ++j) {
      const auto* info = suite->GetTestInfo(j);
      if (!liesIn(info->file(), places)) continue;
      if (!filter.empty()) filter += ':';
      filter.append(suite->name()).append(".").append(info->name());
    }
  }
  return filter.empty() ? "-*" : filter;
}

}  // namespace

int runTests(int argc, char** argv, std::string_view areas) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Soft asserts fail tests instead of just logging.
  setenv("KORVEL_SOFT_ASSERT_FATAL", "1", 0);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new SettleAfterEachTest);
  ::testing::UnitTest::GetInstance()->listeners().Append(new ReleasePointerAfterEachTest);
  const std::string program = std::filesystem::path(argc > 0 ? argv[0] : "").filename().string();
  const std::string_view places = folderOf(areas, program);
  // A filter given on the command line (CTest names one test) is the caller's to choose.
  if (!places.empty() && GTEST_FLAG_GET(filter) == "*") GTEST_FLAG_SET(filter, filterFor(places));
  return RUN_ALL_TESTS();
}

}  // namespace korvel::testing

#if defined(__SANITIZE_ADDRESS__)
// Qt keeps no hold of the flick recognizer that QScroller::grabGesture makes once the gesture
// is ungrabbed, and the leak report holds no frame of ours: it alone is left unreported.
extern "C" const char* __lsan_default_suppressions() { return "leak:QScroller::grabGesture\n"; }
#endif
