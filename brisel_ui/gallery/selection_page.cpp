#include "brisel_ui/gallery/selection_page.h"

#include <QVBoxLayout>

#include "brisel_ui/controls/card.h"
#include "brisel_ui/gallery/gallery_widgets.h"
#include "brisel_ui/overlays/tooltip.h"
#include "brisel_ui/text/selection_area.h"

namespace brisel::gallery {

namespace {

constexpr int kSelectionMargin = 24;
constexpr int kSelectionCaption = 24;
constexpr int kSelectionWidth = 320;
constexpr int kSelectionRowGap = 6;

}  // namespace

SelectionPage::SelectionPage(QWidget* parent)
    : QWidget(parent),
      _caption(new Label(QStringLiteral("Selection area"), AppTextStyle::footnote, onSurfaceVariant, this,
                         Qt::AlignLeft | Qt::AlignVCenter)) {
  auto* column = new QWidget;
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(kSelectionRowGap);
  const auto label = [](const QString& text) {
    auto* label = new StyledText(text);
    label->setMaxLines(1);
    label->setAppStyle(AppTextStyle::footnote);
    return label;
  };
  layout->addWidget(label(QStringLiteral("Used traffic")));
  layout->addWidget(new TooltipLabel(QStringLiteral("12.4GB"), AppTextStyle::subheadline));
  layout->addWidget(label(QStringLiteral("Total traffic")));
  layout->addWidget(new TooltipLabel(QStringLiteral("200GB"), AppTextStyle::subheadline));
  layout->addWidget(label(QStringLiteral("Expiration time")));
  layout->addWidget(new TooltipLabel(QStringLiteral("2027-03-01"), AppTextStyle::subheadline));
  layout->addStretch();
  _area = new SelectionArea(column, this);
}

void SelectionPage::resizeEvent(QResizeEvent*) {
  _caption->setGeometry(kSelectionMargin, kSelectionMargin, kSelectionWidth, kSelectionCaption);
  const int top = kSelectionMargin + kSelectionCaption + 12;
  _area->setGeometry(kSelectionMargin, top, kSelectionWidth, std::max(0, height() - top - kSelectionMargin));
}

void SelectionPage::showEvent(QShowEvent*) {
  // From "traffic" of the first label into the middle of the second figure.
  _area->select({.text = 0, .offset = 5}, {.text = 3, .offset = 3});
}

}  // namespace brisel::gallery
