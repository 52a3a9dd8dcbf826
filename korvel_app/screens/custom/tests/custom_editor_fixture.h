#pragma once

// The set-up the custom profile editors' tests share: a database file, the app's real
// providers over it, a root window with a navigator, and a core the test chooses (a fake by
// default; the stand-in core for the tests that need the core's checks and codecs).

#include <QString>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "brisel_ui/app/app.h"
#include "korvel_app/common/debounce.h"
#include "korvel_app/core/interface.h"
#include "korvel_app/core/tests/desktop/standin_fixture.h"
#include "korvel_app/core/testsupport/fake_core_handler.h"
#include "korvel_app/database/tests/db_fixture.h"
#include "korvel_app/models/profile.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/global_state.h"
#include "platform/base/subscription.h"
#include "platform/container/container.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::screens {
class EditorPage;
}
namespace korvel::screens::form {
class ListEditorAddAction;
}

namespace korvel::screens::custom::testing {

class CustomEditorTest : public database::testing::DbTest {
 protected:
  // With `standIn` the stand-in core is started and answers the core calls.
  explicit CustomEditorTest(bool standIn = false) : _usesStandIn(standIn) {}

  void SetUp() override;
  void TearDown() override;

  // The core the container calls; by default the stand-in's handler or the fake. A test
  // that wraps the core overrides it (called once, in SetUp).
  virtual std::shared_ptr<core::CoreHandlerInterface> makeCore();

  container::ProviderContainer& container() { return state.container(); }
  // Keeps the provider built (and following the database) until the test ends.
  template <class P>
  void keep(const P& provider) {
    _kept.push_back(container().listen(provider, [](const auto&...) {}));
  }
  // Stores a custom profile with that id and name.
  models::Profile storeCustomProfile(std::int64_t id, std::string label = "My rules");
  // Lets timers, frames and queued work of the views run for `time`.
  static void settleUi(std::chrono::milliseconds time = std::chrono::milliseconds(40));
  // Opens a list page's add menu with a click and picks `label` with the menu's keys.
  static void pickFromAddMenu(form::ListEditorAddAction* add, const QString& label);

  // ---- the quick editor of a list page
  // Opened by the add menu's "Quick edit", once it shows its text (`editorOf` reads it from the
  // page); null when it does not come.
  static EditorPage* openQuickEditor(form::ListEditorAddAction* add, const std::function<EditorPage*()>& editorOf);
  // A key to the focused widget; the microtasks it queues run.
  static void keys(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  // Types into the focused editor, Return for each line break.
  static void typeInto(EditorPage* editor, const QString& text);
  static void focusEditor(EditorPage* editor);
  // Replaces the text of line `line` (from 0) by typing over it.
  static void retypeLine(EditorPage* editor, int line, const QString& text);

  korvel::testing::ManualClock clock;
  korvel::testing::ManualClock applyClock;
  common::Debouncer debouncer{applyClock};
  core::testing::StandInCore standIn;
  std::shared_ptr<core::testing::FakeCoreHandler> fakeCore = std::make_shared<core::testing::FakeCoreHandler>();
  providers::GlobalState state;
  // The actions' environment; tests may set its hooks (inputText, …) before they run.
  std::shared_ptr<providers::ActionEnvironment> environment;
  brisel::BriselApp root{nullptr, nullptr};

 private:
  bool _usesStandIn;
  bool _wasReduced = false;
  std::vector<Subscription> _kept;
};

}  // namespace korvel::screens::custom::testing
