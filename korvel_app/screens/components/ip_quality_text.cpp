#include "korvel_app/screens/components/ip_quality_text.h"

#include <QResizeEvent>
#include <algorithm>

#include "brisel_ui/colour/color_scheme.h"
#include "brisel_ui/controls/card.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/overlays/tooltip.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/common/ip_quality.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/ip_quality.h"
#include "platform/container/container.h"
#include "platform/container/widget_watcher.h"

namespace korvel::screens {

using models::IpQualityLevel;
using models::IpType;

IpQualityLevel ipQualityLevelOf(const models::IpQuality& quality) {
  if (quality.isTor || quality.isAbuser) return IpQualityLevel::risky;
  return quality.type == IpType::hosting ? IpQualityLevel::normal : IpQualityLevel::good;
}

std::optional<brisel::Color> ipQualityLevelColor(IpQualityLevel level, const brisel::ColorScheme& scheme) {
  switch (level) {
    case IpQualityLevel::good:
      return scheme.success();
    case IpQualityLevel::normal:
      return std::nullopt;
    case IpQualityLevel::risky:
      return scheme.error;
  }
  return std::nullopt;
}

QString ipTypeLabel(IpType type) {
  const auto& texts = l10n::currentAppLocalizations();
  switch (type) {
    case IpType::residential:
      return texts.ipTypeResidential();
    case IpType::mobile:
      return texts.ipTypeMobile();
    case IpType::business:
      return texts.ipTypeBusiness();
    case IpType::hosting:
      return texts.ipTypeHosting();
  }
  return texts.ipTypeUnknown();
}

QString ipQualityLevelLabel(IpQualityLevel level) {
  const auto& texts = l10n::currentAppLocalizations();
  switch (level) {
    case IpQualityLevel::good:
      return texts.ipQualityGood();
    case IpQualityLevel::normal:
      return texts.ipQualityNormal();
    case IpQualityLevel::risky:
      return texts.ipQualityRisky();
  }
  return texts.ipQualityNormal();
}

QString ipQualitySourceLabel(models::IpQualitySource source) {
  return QString::fromUtf8(common::ipQualitySourceLabel(source));
}

std::optional<QString> ipOrganizationText(const models::IpQuality& quality) {
  if (quality.organization && !quality.organization->empty()) return QString::fromStdString(*quality.organization);
  if (quality.asn) return QStringLiteral("AS") + QString::number(*quality.asn);
  return std::nullopt;
}

IpQualityText::IpQualityText(container::ProviderContainer& container, QString ip,
                             std::optional<brisel::TextStyle> style, QWidget* parent)
    : QWidget(parent), _ip(std::move(ip)) {
  // A given style stands over the text as the style it inherits, so that the tint and the
  // masked face apply on top of it.
  if (style) new brisel::DefaultTextStyle(this, *style);
  _text = new brisel::StyledText(QString(), this);
  _tooltip = brisel::Tooltip::attach(this, QString());
  _scope = new brisel::ScopeWatcher(this, [this] { _follow(); });
  _state = new container::WidgetWatcher(this, container, [this] { _follow(); });
  _state->refreshNow();
}

QString IpQualityText::shownText() const { return _text->text(); }
brisel::TextStyle IpQualityText::shownStyle() const { return _text->shownStyle(); }

void IpQualityText::setMaxLines(int lines) {
  _text->setMaxLines(lines);
  updateGeometry();
}

void IpQualityText::setAlignment(Qt::Alignment alignment) { _text->setAlignment(alignment); }

void IpQualityText::setMaxWidth(int width) {
  width = std::max(width, 0);
  if (width == _maxWidth) return;
  _maxWidth = width;
  updateGeometry();
}

QSize IpQualityText::sizeHint() const {
  const QSize natural = _text->sizeHint();
  const int width = std::min(natural.width(), _maxWidth);
  return {width, width < natural.width() ? _text->heightForWidth(width) : natural.height()};
}

QSize IpQualityText::minimumSizeHint() const { return {0, _text->sizeHint().height()}; }
int IpQualityText::heightForWidth(int width) const { return _text->heightForWidth(std::min(width, _maxWidth)); }

void IpQualityText::resizeEvent(QResizeEvent*) { _text->setGeometry(rect()); }

void IpQualityText::_follow() {
  const auto quality = _state->watch(providers::ipQualityProvider(_ip.toStdString()));
  const bool hidden = _state->watch(
      providers::appSettingProvider.select([](const models::AppSettingProps& props) { return props.hideIp; }));
  const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_scope);
  const QString shown = hidden ? kHiddenIpText : _ip;
  std::optional<brisel::Color> tint;
  if (const models::IpQuality* value = quality.valueOrNull())
    tint = ipQualityLevelColor(ipQualityLevelOf(*value), scheme);
  _text->setText(shown);
  _text->setFontFamily(hidden ? std::optional(kHiddenIpFontFamily) : std::nullopt);
  _text->setColor(tint);
  _tooltip->setMessage(shown);
  setAccessibleName(shown);
  updateGeometry();
}

}  // namespace korvel::screens
