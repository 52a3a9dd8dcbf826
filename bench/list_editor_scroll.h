#pragma once

// The scroll frames of a list editor page alone in the page window: the page of the entry
// fixture, once it lists `count` items, stepped one wheel step a frame back and forth over up
// to 400 pixels from the middle of its list; the live rows are reported as a counter.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QImage>
#include <algorithm>
#include <chrono>
#include <cstddef>

#include "bench/scroll_frame.h"
#include "brisel_ui/app/app.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/lists/brisel_list.h"
#include "brisel_ui/lists/brisel_reorderable_list.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::bench {

template <class View>
void runListEditorScrollFrames(benchmark::State& state, screens::entry::ScreensFixture& fixture,
                               screens::entry::EntryPage page, std::size_t count) {
  auto root = screens::entry::makeEntryRoot(fixture, page, false);
  root->setAttribute(Qt::WA_DontShowOnScreen);
  root->resize(screens::entry::kPageSize);
  root->show();
  auto* view = brisel::childOfType<View>(root.get());
  if (!view) {
    state.SkipWithError("the page is not shown");
    return;
  }
  korvel::testing::processEventsUntil([&] { return view->shownCount() == count; }, std::chrono::seconds(20));
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  brisel::BriselListView* list = &view->list()->list();
  list->layoutNow();
  QImage target(screens::entry::kPageSize, QImage::Format_ARGB32_Premultiplied);
  const double start = list->maxScrollExtent() / 2;
  const double stretch = std::min(400.0, list->maxScrollExtent() / 2);
  if (stretch < 300) state.SkipWithError("the list does not scroll far enough");
  ScrollFrames frames([list] { return list->pixels(); }, [list](double to) { list->scrollTo(to); }, start, stretch);
  for (auto _ : state) frames.frame(*root, target);
  const auto live = list->liveItems();
  state.counters["live rows"] = live ? double(live->second - live->first + 1) : 0;
}

}  // namespace korvel::bench
