#include "korvel_app/screens/components/record/tracker_columns.h"

#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QSizeF>

#include <algorithm>
#include <cmath>

#include "brisel_ui/overlays/banner.h"
#include "brisel_ui/overlays/context_menu_region.h"
#include "brisel_ui/theme/measure.h"
#include "brisel_ui/theme/theme_data.h"
#include "korvel_app/common/traffic_show.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/screens/components/record/record_views.h"
#include "korvel_app/screens/components/small_views.h"

namespace korvel::screens {

namespace {

using models::TrackerInfo;

constexpr double kTargetLabelGap = 6;

QString qs(const std::string& text) { return QString::fromStdString(text); }
std::string lower(const std::string& text) { return QString::fromStdString(text).toLower().toStdString(); }

// A number with one decimal, as the durations show it.
QString oneDecimal(double value) { return QString::number(value, 'f', 1); }

}  // namespace

bool sameTrackerIdentity(const TrackerInfo& a, const TrackerInfo& b) {
  return a.id == b.id && a.identityProps() == b.identityProps();
}

std::string trackerDestinationHost(const TrackerInfo& info) {
  return info.metadata.host.empty() ? info.metadata.destinationIP : info.metadata.host;
}

std::string trackerProcessText(const TrackerInfo& info) {
  std::string text = info.metadata.process;
  if (info.metadata.uid != 0) text += "(" + std::to_string(info.metadata.uid) + ")";
  return QString::fromStdString(text).trimmed().toStdString();
}

std::string trackerRuleLabel(const TrackerInfo& info) {
  return info.rulePayload.empty() ? info.rule : info.rule + "(" + info.rulePayload + ")";
}

std::string trackerAddressText(const std::string& address, const std::string& port) {
  if (address.empty()) return {};
  return port.empty() ? address : address + ":" + port;
}

std::string trackerExitName(const TrackerInfo& info) { return info.chains.empty() ? std::string() : info.chains.front(); }

QString trackerDurationText(DateTime start, DateTime now) {
  const std::int64_t seconds = std::max<std::int64_t>(0, now.secondsSinceEpoch() - start.secondsSinceEpoch());
  if (seconds < 60) return QString::number(seconds) + QStringLiteral(" s");
  const double minutes = double(seconds) / 60;
  if (minutes >= 60) return oneDecimal(minutes / 60) + QStringLiteral(" h");
  if (minutes >= 10) return QString::number(std::llround(minutes)) + QStringLiteral(" min");
  return oneDecimal(minutes) + QStringLiteral(" min");
}

QString trackerStartTimeText(DateTime start) {
  // "YYYY-MM-DDTHH:MM:SS…": the time of day.
  return qs(start.toLocal().toIso8601()).mid(11, 8).trimmed();
}

RecordColumn<TrackerInfo> trafficRecordColumn(const QString& id, const QString& label,
                                              std::function<std::int64_t(const TrackerInfo&)> bytesOf, bool perSecond,
                                              double width) {
  const auto textOf = [bytesOf, perSecond](const TrackerInfo& info) {
    const std::int64_t bytes = bytesOf(info);
    QString text = common::trafficShowText(common::toTrafficShow(double(bytes)));
    if (perSecond) text += QStringLiteral("/s");
    return std::pair(text, perSecond && bytes == 0);
  };
  return {.column = {.id = id, .label = label, .width = width, .flex = 0, .alignEnd = true},
          .cellOf =
              [textOf](const TrackerInfo& info) -> QWidget* {
                const auto [text, muted] = textOf(info);
                return new RecordCellText(text, muted);
              },
          .refreshCell =
              [textOf](QWidget* cell, const TrackerInfo& info) {
                const auto [text, muted] = textOf(info);
                auto* shown = static_cast<RecordCellText*>(cell);
                shown->setText(text);
                shown->setMuted(muted);
              },
          .sortKeyOf = [bytesOf](const TrackerInfo& info) { return RecordSortKey(bytesOf(info)); },
          .descendingFirst = true};
}

std::vector<RecordColumn<TrackerInfo>> trackerInfoColumns(const brisel::Measure& measure,
                                                          const brisel::ThemeData& theme, bool live, double width) {
  const auto& texts = l10n::currentAppLocalizations();
  const bool wide = width >= 1000;
  const bool protocolShown = wide && (!live || width >= 1200);
  const brisel::TextStyle headerStyle = brisel::resolveAppTextStyle(brisel::AppTextStyle::caption1, theme, true);
  const brisel::TextStyle rowStyle = brisel::resolveAppTextStyle(brisel::AppTextStyle::subheadline, theme);
  const auto measured = [&](const QString& label, double least) {
    return std::max(least, std::ceil(measure.sizeOf(label, headerStyle).width()) + 16);
  };
  const auto text = [](std::function<std::string(const TrackerInfo&)> of, bool muted = false) {
    return [of = std::move(of), muted](const TrackerInfo& info) -> QWidget* { return new RecordCellText(qs(of(info)), muted); };
  };
  const auto lowerKey = [](std::function<std::string(const TrackerInfo&)> of) {
    return [of = std::move(of)](const TrackerInfo& info) { return RecordSortKey(lower(of(info))); };
  };
  // What a cell takes whole, as the cells lay themselves out; never less than its header label.
  const QFontMetricsF rowMetrics(rowStyle.toFont());
  const auto shownWidth = [rowMetrics](const QString& shown) {
    return std::ceil(rowMetrics.horizontalAdvance(shown.isEmpty() ? QStringLiteral("—") : shown)) + 16;
  };
  // A chip's label is in the caption face at the text scale, with 6 px of the chip at each side.
  brisel::TextStyle chipStyle = brisel::resolveAppTextStyle(brisel::AppTextStyle::caption1, theme, true);
  chipStyle.fontSize *= measure.textScaleFactor();
  const auto chipWidth = [chipFont = chipStyle.toFont()](const QString& label) {
    return std::ceil(brisel::cachedTextAdvance(chipFont, label)) + 12 + 16;
  };
  const auto widthOf = [&](const QString& label, std::function<double(const TrackerInfo&)> of) {
    return [least = measured(label, kMinColumnWidth), of = std::move(of)](const TrackerInfo& info) {
      return std::max(least, of(info));
    };
  };
  const auto textWidthOf = [&](const QString& label, std::function<std::string(const TrackerInfo&)> of) {
    return widthOf(label, [shownWidth, of = std::move(of)](const TrackerInfo& info) { return shownWidth(qs(of(info))); });
  };

  std::vector<RecordColumn<TrackerInfo>> columns;
  if (!live)
    // 80, or what a time of day needs in the row's face where its figures run wider.
    columns.push_back({.column = {.id = "time",
                                  .label = texts.time(),
                                  .width = std::max(80.0, std::ceil(measure.sizeOf(QStringLiteral("00:00:00"), rowStyle).width()) + 16),
                                  .flex = 0},
                       .cellOf = [](const TrackerInfo& info) -> QWidget* {
                         return new RecordCellText(trackerStartTimeText(info.start), true);
                       },
                       .sortKeyOf = [](const TrackerInfo& info) { return RecordSortKey(info.start.microsecondsSinceEpoch()); },
                       .descendingFirst = true});
  columns.push_back({.column = {.id = "process", .label = texts.process(), .width = wide ? 160 : 140, .flex = 0},
                     .cellOf = text(trackerProcessText),
                     .sortKeyOf = lowerKey(trackerProcessText),
                     .widthOf = textWidthOf(texts.process(), trackerProcessText)});
  columns.push_back({.column = {.id = "target", .label = texts.target(), .flex = wide ? 1.4 : 1.3},
                     .cellOf = [](const TrackerInfo& info) -> QWidget* { return new TrackerTargetText(info); },
                     .sortKeyOf = lowerKey(trackerDestinationHost),
                     .widthOf = widthOf(texts.target(), [shownWidth, chipWidth](const TrackerInfo& info) {
                       std::string shown = trackerDestinationHost(info);
                       if (!info.metadata.destinationPort.empty()) shown += ":" + info.metadata.destinationPort;
                       return shownWidth(qs(shown)) +
                              (info.metadata.mitm ? kTargetLabelGap + chipWidth(QStringLiteral("MITM")) - 16 : 0);
                     })});
  if (protocolShown)
    columns.push_back({.column = {.id = "protocol", .label = texts.protocol(), .width = measured(texts.protocol(), 56), .flex = 0},
                       .cellOf = text([](const TrackerInfo& info) { return QString::fromStdString(info.metadata.network).toUpper().toStdString(); }, true),
                       .sortKeyOf = lowerKey([](const TrackerInfo& info) { return info.metadata.network; })});
  if (wide || !live)
    columns.push_back({.column = {.id = "rule", .label = texts.rule(), .flex = 1},
                       .cellOf = [](const TrackerInfo& info) { return trackerRuleText(info); },
                       .sortKeyOf = lowerKey([](const TrackerInfo& info) { return info.rule + " " + info.rulePayload; }),
                       .widthOf = textWidthOf(texts.rule(), [](const TrackerInfo& info) {
                         return info.rulePayload.empty() ? info.rule : info.rule + " " + info.rulePayload;
                       })});
  columns.push_back({.column = {.id = "exit", .label = texts.outboundExit(), .width = 120, .flex = 0},
                     .cellOf = [](const TrackerInfo& info) { return trackerExitChip(info); },
                     .sortKeyOf = lowerKey(trackerExitName),
                     .widthOf = widthOf(texts.outboundExit(), [chipWidth](const TrackerInfo& info) {
                       const std::string exit = trackerExitName(info);
                       return exit.empty() ? 0.0 : chipWidth(qs(exit));
                     })});
  const auto download = [](const TrackerInfo& info) { return info.download; };
  const auto upload = [](const TrackerInfo& info) { return info.upload; };
  // A traffic column of the recent feed gives a neighbour the room its figures leave; the live
  // feed's figures change with every poll, and widths that followed them would make the rows
  // again each time.
  const auto traffic = [&](const QString& id, const QString& label, std::function<std::int64_t(const TrackerInfo&)> bytesOf,
                           bool perSecond, double width) {
    RecordColumn<TrackerInfo> column = trafficRecordColumn(id, label, bytesOf, perSecond, width);
    if (!live) column.widthOf = widthOf(label, [shownWidth, bytesOf, perSecond](const TrackerInfo& info) {
      const QString text = common::trafficShowText(common::toTrafficShow(double(bytesOf(info))));
      return shownWidth(perSecond ? text + QStringLiteral("/s") : text);
    });
    columns.push_back(std::move(column));
  };
  if (live) {
    traffic("downloadSpeed", texts.download(), [](const TrackerInfo& info) { return info.downloadSpeed.value_or(0); }, true, 100);
    traffic("uploadSpeed", texts.upload(), [](const TrackerInfo& info) { return info.uploadSpeed.value_or(0); }, true, 100);
  }
  if (live && wide) {
    traffic("download", texts.totalDownload(), download, false, measured(texts.totalDownload(), 88));
    traffic("upload", texts.totalUpload(), upload, false, measured(texts.totalUpload(), 88));
  }
  if (!live && wide) {
    traffic("download", texts.download(), download, false, 100);
    traffic("upload", texts.upload(), upload, false, 100);
  }
  if (!wide)
    traffic("traffic", texts.traffic(), [](const TrackerInfo& info) { return info.upload + info.download; }, false, 88);
  if (live && protocolShown)
    columns.push_back({.column = {.id = "duration", .label = texts.duration(), .width = 80, .flex = 0, .alignEnd = true},
                       .cellOf = [](const TrackerInfo& info) -> QWidget* {
                         return new RecordCellText(trackerDurationText(info.start, DateTime::now()), true);
                       },
                       .refreshCell =
                           [](QWidget* cell, const TrackerInfo& info) {
                             static_cast<RecordCellText*>(cell)->setText(trackerDurationText(info.start, DateTime::now()));
                           },
                       // The longest-running first.
                       .sortKeyOf = [](const TrackerInfo& info) { return RecordSortKey(-info.start.microsecondsSinceEpoch()); },
                       .descendingFirst = true});
  return columns;
}

TrackerTargetText::TrackerTargetText(const TrackerInfo& info, QWidget* parent) : QWidget(parent) {
  std::vector<RecordSpansText::Span> spans{{qs(trackerDestinationHost(info)), false}};
  if (!info.metadata.destinationPort.empty()) spans.push_back({":" + qs(info.metadata.destinationPort), true});
  _text = new RecordSpansText(std::move(spans), this);
  if (info.metadata.mitm) _label = new RecordLabel(QStringLiteral("MITM"), models::RecordTone::neutral, {}, this);
  setAttribute(Qt::WA_TransparentForMouseEvents, !_label);
}

QSize TrackerTargetText::sizeHint() const {
  QSize size = _text->sizeHint();
  if (_label) {
    const QSize label = _label->sizeHint();
    size = QSize(size.width() + int(kTargetLabelGap) + label.width(), std::max(size.height(), label.height()));
  }
  return size;
}

void TrackerTargetText::resizeEvent(QResizeEvent*) {
  const QSize label = _label ? _label->sizeHint() : QSize();
  const int labelSpace = _label ? label.width() + int(kTargetLabelGap) : 0;
  const int textWidth = std::max(0, std::min(_text->sizeHint().width(), width() - labelSpace));
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const int textHeight = _text->sizeHint().height();
  _text->setGeometry(rtl ? width() - textWidth : 0, (height() - textHeight) / 2, textWidth, textHeight);
  if (_label) {
    const int x = textWidth + int(kTargetLabelGap);
    _label->setGeometry(rtl ? width() - x - label.width() : x, (height() - label.height()) / 2, label.width(),
                        label.height());
  }
}

QWidget* trackerRuleText(const TrackerInfo& info) {
  std::vector<RecordSpansText::Span> spans{{qs(info.rule), true}};
  if (!info.rulePayload.empty()) spans.push_back({" " + qs(info.rulePayload), false});
  return new RecordSpansText(std::move(spans));
}

QWidget* trackerExitChip(const TrackerInfo& info) {
  const std::string exit = trackerExitName(info);
  if (exit.empty()) return new QWidget;
  auto* chip = new RecordLabel(qs(exit), models::RecordTone::neutral);
  chip->setOnTap([chip, exit] { RecordFilterScope::addFilter(chip, models::RecordFilter{models::RecordFacetKind::proxy, exit}); });
  return chip;
}

namespace {

void copyWithBanner(const QString& text) {
  QGuiApplication::clipboard()->setText(text);
  brisel::showBanner(l10n::currentAppLocalizations().copySuccess());
}

}  // namespace

std::vector<brisel::PopupMenuItem> trackerInfoMenuItems(const TrackerInfo& info,
                                                        std::function<void(const TrackerInfo&)> close) {
  const auto& texts = l10n::currentAppLocalizations();
  std::vector<brisel::PopupMenuItem> items;
  if (!info.metadata.host.empty())
    items.push_back({.label = texts.copyHost(),
                     .icon = glyphs::copy().get(),
                     .onTap = [host = qs(info.metadata.host)] { copyWithBanner(host); }});
  // The destination address with its port; none without an address.
  const std::string& ip = info.metadata.destinationIP;
  const std::string& port = info.metadata.destinationPort;
  if (!ip.empty())
    items.push_back({.label = texts.copyDestination(),
                     .icon = glyphs::copy().get(),
                     .onTap = [text = qs(port.empty() ? ip : ip + ":" + port)] { copyWithBanner(text); }});
  if (close)
    items.push_back({.label = texts.closeConnection(),
                     .icon = glyphs::circleBar().get(),
                     .onTap = [close = std::move(close), info] { close(info); },
                     .section = brisel::PopupMenuSection{}});
  return items;
}

TrackerInfoTableRow::TrackerInfoTableRow(const TrackerInfo& info, const RecordTable<TrackerInfo>& table, bool striped,
                                         std::function<void(const TrackerInfo&)> close,
                                         std::function<void(const TrackerInfo&)> onTap, QWidget* parent)
    : QWidget(parent),
      _info(std::make_shared<TrackerInfo>(info)),
      _table(&table),
      _region(new brisel::ContextMenuRegion(this)),
      _row(makeRecordTableRow(table, info, striped, [onTap = std::move(onTap), shown = std::weak_ptr(_info)] {
        if (const auto info = shown.lock(); info && onTap) onTap(*info);
      })) {
  _region->setChild(_row);
  _region->setEntries(trackerInfoMenuItems(info, std::move(close)));
}

bool TrackerInfoTableRow::show(const TrackerInfo& info, const RecordTable<TrackerInfo>& table, bool striped) {
  if (&table != _table || !sameTrackerIdentity(*_info, info)) return false;
  *_info = info;
  _row->setStriped(striped);
  _row->placeCells(table.refreshCells(_row->cells(), info));
  return true;
}

QSize TrackerInfoTableRow::sizeHint() const { return _row->sizeHint(); }
void TrackerInfoTableRow::resizeEvent(QResizeEvent*) { _region->setGeometry(rect()); }

}  // namespace korvel::screens
