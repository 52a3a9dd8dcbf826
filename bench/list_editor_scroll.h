#pragma once

// The scroll frames of a list editor page alone in the page window: the page of an entry
// fixture of its own, once it lists `count` items, stepped one wheel step a frame across its
// whole list (see scroll_frame.h); the live rows are reported as counters.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

#include "bench/scroll_frame.h"
#include "brisel_ui/app/app.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/lists/brisel_list.h"
#include "brisel_ui/lists/brisel_reorderable_list.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::bench {

template <class View>
class ListEditorScroll : public ScrollStage {
 public:
  using Seed = std::function<void(screens::entry::ScreensFixture&, std::size_t count)>;

  ListEditorScroll(screens::entry::EntryPage page, std::size_t count, const Seed& seed) {
    seed(_fixture, count);
    _root = screens::entry::makeEntryRoot(_fixture, page, false);
    show(*_root, screens::entry::kPageSize);
    auto* view = brisel::childOfType<View>(_root.get());
    if (!view) {
      fail("the page is not shown");
      return;
    }
    korvel::testing::processEventsUntil([&] { return view->shownCount() == count; }, std::chrono::seconds(20));
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    _list = &view->list()->list();
    _list->layoutNow();
    scrollAcross([list = _list] { return list->pixels(); }, [list = _list](double to) { list->scrollTo(to); },
                 _list->maxScrollExtent(), 300);
  }

  double liveRows() const { return bench::liveRowCount(_list); }

 private:
  screens::entry::ScreensFixture _fixture;
  std::unique_ptr<brisel::BriselApp> _root;
  brisel::BriselListView* _list = nullptr;
};

template <class View>
void runListEditorScrollFrames(benchmark::State& state, ListEditorScroll<View>& longer,
                               ListEditorScroll<View>& shorter) {
  scrollFramesInTurn(state, longer, shorter);
  state.counters["long live rows"] = longer.liveRows();
  state.counters["short live rows"] = shorter.liveRows();
}

}  // namespace korvel::bench
