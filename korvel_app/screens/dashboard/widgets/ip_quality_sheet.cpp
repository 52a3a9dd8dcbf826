#include "korvel_app/screens/dashboard/widgets/ip_quality_sheet.h"

#include <QResizeEvent>
#include <exception>
#include <functional>
#include <memory>

#include "brisel_ui/controls/card.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/overlays/sheets.h"
#include "brisel_ui/status/loading.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/screens/components/ip_quality_text.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/screens/components/record/record_views.h"
#include "korvel_app/screens/components/record/tracker_detail.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "platform/container/container.h"
#include "platform/container/widget_watcher.h"

namespace korvel::screens {

using models::IpQualitySourceStatus;

namespace {

const QString kNoIpValue = QStringLiteral("—");

// A detail row's value text in a colour of its own (the level, the failure).
detail::RecordStyledText* tintedValue(const QString& text,
                                      std::function<brisel::Color(const brisel::ColorScheme&)> colorOf) {
  return new detail::RecordStyledText(
      text,
      [colorOf = std::move(colorOf)](brisel::ScopeWatcher& watcher) {
        const brisel::ThemeData& theme = brisel::Theme::of(watcher);
        brisel::TextStyle style = brisel::resolveAppTextStyle(brisel::AppTextStyle::subheadline, theme);
        style.color = colorOf(theme.colorScheme());
        return style;
      },
      Qt::AlignTrailing);
}

// The labels of the flags the quality has, Tor first, then abuse, VPN and proxy.
QStringList ipFlagLabels(const models::IpQuality& quality) {
  const auto& texts = l10n::currentAppLocalizations();
  QStringList labels;
  if (quality.isTor) labels << texts.ipFlagTor();
  if (quality.isAbuser) labels << texts.ipFlagAbuser();
  if (quality.isVpn) labels << texts.ipFlagVpn();
  if (quality.isProxy) labels << texts.ipFlagProxy();
  return labels;
}

std::optional<std::vector<providers::IpQualityAttempt>> attemptsOf(const std::exception_ptr& error) {
  if (!error) return std::nullopt;
  try {
    std::rethrow_exception(error);
  } catch (const providers::IpQualityLookupException& failure) {
    return failure.attempts();
  } catch (...) {
  }
  return std::nullopt;
}

}  // namespace

void openIpQualitySheet(QWidget* from, container::ProviderContainer& container, const QString& ip) {
  if (!from) return;
  brisel::showSideSheet(from, new brisel::NestedPagedSheet(new detail::IpQualitySheet(container, ip)));
}

QString ipQualityStatusText(IpQualitySourceStatus status) {
  const auto& texts = l10n::currentAppLocalizations();
  switch (status) {
    case IpQualitySourceStatus::noType:
      return texts.ipSourceNoType();
    case IpQualitySourceStatus::timeout:
      return texts.timeout();
    case IpQualitySourceStatus::rateLimited:
      return texts.ipSourceRateLimited();
    case IpQualitySourceStatus::failed:
      return texts.serviceFailed();
    case IpQualitySourceStatus::ipMismatch:
      return texts.ipSourceIpMismatch();
  }
  return texts.serviceFailed();
}

namespace detail {

HideIpItem::HideIpItem(container::ProviderContainer& container)
    : ConfigToggleItem(container,
                       appSettingToggleFields([](const models::AppSettingProps& props) { return props.hideIp; },
                                              [](const l10n::AppLocalizations& texts) { return texts.hideIp(); },
                                              [](models::AppSettingProps props, bool value) {
                                                props.hideIp = value;
                                                return props;
                                              })) {}

// ---- the body ----

IpQualityDetail::IpQualityDetail(container::ProviderContainer& container, QString ip, QWidget* parent)
    : QWidget(parent), _container(container), _ip(std::move(ip)) {
  // A new theme gives the texts made with its colours again.
  _scope = new brisel::ScopeWatcher(this, [this] {
    if (_shown) _rebuild();
  });
  _state = new container::WidgetWatcher(this, container, [this] { _follow(); });
  _state->refreshNow();
}

const IpQualityDetail::Row* IpQualityDetail::row(const QString& label) const {
  for (const Row& row : _rows)
    if (row.label == label) return &row;
  return nullptr;
}

void IpQualityDetail::resizeEvent(QResizeEvent*) {
  if (_body) _body->setGeometry(rect());
}

void IpQualityDetail::_follow() {
  const auto value = _state->watch(providers::ipQualityProvider(_ip.toStdString()));
  Shown shown;
  if (const models::IpQuality* quality = value.valueOrNull()) shown.quality = *quality;
  shown.loading = !shown.quality && value.isLoading();
  if (!shown.quality && !shown.loading) shown.attempts = attemptsOf(value.error());
  if (_shown == shown) return;
  _shown = std::move(shown);
  _rebuild();
}

void IpQualityDetail::_rebuild() {
  const auto& texts = l10n::currentAppLocalizations();
  const auto& style = kIpQualitySheetStyle;
  const Shown& shown = *_shown;
  const bool failed = !shown.quality && !shown.loading;
  const brisel::ThemeData& theme = brisel::Theme::of(*_scope);
  _rows.clear();
  _sections.clear();

  QString section;
  std::vector<QWidget*> rows;
  auto column = std::make_unique<ListColumn>();
  const auto add = [&](const QString& label, DetailRow* view, QString value, std::optional<double> placeholder = {}) {
    _rows.push_back({section, label, std::move(value), placeholder, view});
    rows.push_back(view);
  };
  const auto text = [&](const QString& label, const QString& value, std::optional<QString> copy = std::nullopt) {
    add(label, new DetailRow(label, value, std::move(copy)), value);
  };
  const auto placeholder = [&](const QString& label, double width) {
    add(label, new DetailRow(label, new brisel::SkeletonText(width, brisel::AppTextStyle::subheadline), {}), {}, width);
  };
  const auto tinted = [&](const QString& label, const QString& value,
                          std::function<brisel::Color(const brisel::ColorScheme&)> colorOf) {
    auto* view = tintedValue(value, std::move(colorOf));
    add(label, new DetailRow(label, view, [view](int width) { view->setMaxWidth(width); }), value);
  };
  const auto close = [&] {
    _sections << section;
    column->addChild(buildListSection(std::exchange(rows, {}), {.title = section}));
  };

  // The top of the sheet padding, which a first section's head gives: without it the note lay
  // under the bar's fade at the top of the scrolled body.
  column->addChild(new ListSectionGap);
  _note = new ListFooter(texts.detectionTip());
  column->addChild(_note);

  section = texts.basicInfo();
  brisel::TextStyle addressStyle = brisel::resolveAppTextStyle(brisel::AppTextStyle::subheadline, theme);
  addressStyle.color = theme.colorScheme().onSurfaceVariant;
  _address = new IpQualityText(_container, _ip, addressStyle);
  _address->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  add(texts.ipAddress(),
      new DetailRow(
          texts.ipAddress(), _address, [view = _address](int width) { view->setMaxWidth(width); }, _ip),
      _ip);
  if (failed) {
    tinted(texts.ipType(), texts.ipQualityFailed(), [](const brisel::ColorScheme& scheme) { return scheme.error; });
  } else if (shown.loading) {
    placeholder(texts.ipQualityLevel(), style.levelSkeleton);
    placeholder(texts.ipType(), style.typeSkeleton);
    placeholder(texts.ipFlags(), style.flagsSkeleton);
  } else {
    const models::IpQuality& quality = *shown.quality;
    const models::IpQualityLevel level = ipQualityLevelOf(quality);
    tinted(texts.ipQualityLevel(), ipQualityLevelLabel(level), [level](const brisel::ColorScheme& scheme) {
      return ipQualityLevelColor(level, scheme).value_or(scheme.onSurfaceVariant);
    });
    text(texts.ipType(), ipTypeLabel(quality.type));
    const QStringList flags = ipFlagLabels(quality);
    if (flags.isEmpty()) {
      text(texts.ipFlags(), texts.none());
    } else {
      std::vector<std::vector<QWidget*>> runs;
      for (const QString& flag : flags) runs.push_back({new brisel::MetaChip(flag)});
      auto* chips = new WrappedRuns(std::move(runs), {});
      add(texts.ipFlags(), new DetailRow(texts.ipFlags(), chips, [chips](int width) { chips->setMaxWidth(width); }),
          flags.join(QStringLiteral(", ")));
    }
  }
  close();

  if (!failed) {
    section = texts.network();
    if (shown.loading) {
      placeholder(texts.ipOrganization(), style.organizationSkeleton);
      placeholder(texts.ipAsn(), style.asnSkeleton);
      placeholder(texts.ipQualitySource(), style.sourceSkeleton);
    } else {
      const models::IpQuality& quality = *shown.quality;
      const std::optional<QString> organization = quality.organization && !quality.organization->empty()
                                                      ? std::optional(QString::fromStdString(*quality.organization))
                                                      : std::nullopt;
      const std::optional<QString> asn =
          quality.asn ? std::optional(QStringLiteral("AS") + QString::number(*quality.asn)) : std::nullopt;
      text(texts.ipOrganization(), organization.value_or(kNoIpValue), organization);
      text(texts.ipAsn(), asn.value_or(kNoIpValue), asn);
      text(texts.ipQualitySource(), ipQualitySourceLabel(quality.source));
    }
    close();
  }

  if (failed && shown.attempts && !shown.attempts->empty()) {
    section = texts.ipQualitySources();
    for (const providers::IpQualityAttempt& attempt : *shown.attempts)
      text(ipQualitySourceLabel(attempt.source), ipQualityStatusText(attempt.status));
    close();
  }

  section = texts.other();
  _hideIp = new HideIpItem(_container);
  rows.push_back(_hideIp);
  close();

  auto* body = new ScrolledListColumn(column.release(), [](brisel::ScopeWatcher& watcher) {
    const QMarginsF sides = sheetPaddingOf(watcher);
    return QMarginsF(sides.left(), topInsetInsidePaddingOf(watcher), sides.right(),
                     bottomInsetOf(watcher) + kIpQualitySheetStyle.bottomExtra);
  });
  delete std::exchange(_body, body);
  _body->setParent(this);
  _body->setGeometry(rect());
  _body->show();
}

// ---- the page ----

IpQualitySheet::IpQualitySheet(container::ProviderContainer& container, QString ip, QWidget* parent)
    : QWidget(parent), _container(container), _ip(std::move(ip)) {
  _detail = new IpQualityDetail(container, _ip);
  _scaffold = new Scaffold(_detail, ScaffoldOptions{.title = l10n::currentAppLocalizations().outboundIp()}, this);
  _state = new container::WidgetWatcher(this, container, [this] { _follow(); });
  _state->refreshNow();
}

void IpQualitySheet::resizeEvent(QResizeEvent*) { _scaffold->setGeometry(rect()); }

void IpQualitySheet::checkAgain() {
  if (_checking) return;
  providers::refreshIpQuality(_container, _ip.toStdString());
}

void IpQualitySheet::_follow() {
  _checking = _state->watch(providers::ipQualityProvider(_ip.toStdString())).isLoading();
  if (_shownChecking == _checking) return;
  _shownChecking = _checking;
  const auto& texts = l10n::currentAppLocalizations();
  ScaffoldOptions options{.title = texts.outboundIp()};
  options.actions = {
      brisel::IconButtonData{.glyph = glyphs::refresh(),
                             .onPressed = std::make_shared<const std::function<void()>>([this] { checkAgain(); }),
                             .tooltip = texts.ipQualityRetry(),
                             .isLoading = _checking}};
  _scaffold->setOptions(std::move(options));
}

}  // namespace detail

}  // namespace korvel::screens
