#pragma once

// The card of one log line: its level chip (a tap filters the list by that level) and time,
// over the parsed payload.

#include <QLabel>
#include <QWidget>

#include <optional>

#include "brisel_ui/colour/color.h"
#include "korvel_app/models/enums.h"
#include "korvel_app/screens/components/record/record_views.h"
#include "korvel_app/screens/records/logs/log_payload.h"

namespace brisel {
class ColorScheme;
class ScopeWatcher;
}

namespace korvel::screens {

// Warnings and errors in their tones, every other level neutral.
models::RecordTone logToneOf(models::LogLevel level);

namespace detail {

// A parsed payload as selectable text. A route shows its destination first, then the error in
// the tone's colour, the rule and the proxy, and a small line of tag, source and process; a
// line without a route shows its message with the tag under it.
class LogBody final : public QLabel {
 public:
  LogBody(LogPayload payload, models::RecordTone tone, QWidget* parent = nullptr);
  const LogPayload& payload() const { return _payload; }

 private:
  void refresh();

  LogPayload _payload;
  models::RecordTone _tone;
  brisel::ScopeWatcher* _watcher;
};

}  // namespace detail

class LogItem final : public QWidget {
 public:
  explicit LogItem(LogEntryPtr entry, QWidget* parent = nullptr);
  const LogEntryPtr& entry() const { return _entry; }
  RecordLabel& levelLabel() const { return *_level; }
  detail::LogBody& body() const { return *_body; }
  QSize sizeHint() const override { return _card->sizeHint(); }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return _card->heightForWidth(width); }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  LogEntryPtr _entry;
  RecordLabel* _level;
  detail::LogBody* _body;
  RecordListItem* _card;
};

}  // namespace korvel::screens
