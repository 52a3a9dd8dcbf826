#pragma once

// An outbound address as every view shows it: tinted by the verdict of its IP-quality lookup,
// masked while the user hides addresses; and the words and colours of that verdict.

#include <QString>
#include <QWidget>
#include <optional>

#include "brisel_ui/colour/color.h"
#include "brisel_ui/theme/text_style.h"
#include "korvel_app/models/enums.h"
#include "korvel_app/models/ip_quality.h"

namespace brisel {
struct ColorScheme;
class ScopeWatcher;
class StyledText;
class Tooltip;
}  // namespace brisel
namespace korvel::container {
class ProviderContainer;
class WidgetWatcher;
}  // namespace korvel::container

namespace korvel::screens {

// What stands in place of an address while the user hides addresses.
inline const QString kHiddenIpText = QStringLiteral("*****");
// The face of a masked address: the stars keep one width whatever the text face.
inline const QString kHiddenIpFontFamily = QStringLiteral("JetBrainsMono");

// The verdict a quality gives: risky for Tor or an abuser, normal for a data centre, good
// otherwise. The proxy and VPN flags do not count.
models::IpQualityLevel ipQualityLevelOf(const models::IpQuality& quality);
// Good in the success colour, risky in the error colour; normal keeps the text's own.
std::optional<brisel::Color> ipQualityLevelColor(models::IpQualityLevel level, const brisel::ColorScheme& scheme);
QString ipTypeLabel(models::IpType type);
QString ipQualityLevelLabel(models::IpQualityLevel level);
// The name of the service behind a source.
QString ipQualitySourceLabel(models::IpQualitySource source);
// The organisation cell: the name, else "AS" and the number; none without either.
std::optional<QString> ipOrganizationText(const models::IpQuality& quality);

// The address in the given style (the surrounding text style without one), in its verdict's
// colour once the lookup has one, at most two lines cut with an ellipsis, the text shown also
// its tooltip. Follows the lookup and the hide setting.
class IpQualityText final : public QWidget {
 public:
  IpQualityText(container::ProviderContainer& container, QString ip,
                std::optional<brisel::TextStyle> style = std::nullopt, QWidget* parent = nullptr);

  const QString& ip() const { return _ip; }
  QString shownText() const;
  brisel::TextStyle shownStyle() const;
  brisel::Tooltip* tooltip() const { return _tooltip; }
  // Fewer lines where the box has room for fewer.
  void setMaxLines(int lines);
  void setAlignment(Qt::Alignment alignment);
  // The widest it asks to be: the value of a detail row.
  void setMaxWidth(int width);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _follow();

  QString _ip;
  brisel::StyledText* _text;
  brisel::Tooltip* _tooltip;
  brisel::ScopeWatcher* _scope;
  container::WidgetWatcher* _state;
  int _maxWidth = QWIDGETSIZE_MAX;
};

}  // namespace korvel::screens
