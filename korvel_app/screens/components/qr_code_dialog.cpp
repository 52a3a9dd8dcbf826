// The QR code dialog of a link: the code 240 wide with its caption under it, or the hint that
// the link is too long for one.

#include <QVBoxLayout>

#include "brisel_ui/controls/card.h"
#include "brisel_ui/overlays/alert_dialog.h"
#include "brisel_ui/text/text_field.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/screens/components/dialogs.h"
#include "korvel_app/screens/components/qr/qr_code_view.h"
#include "korvel_app/screens/components/qr/qr_matrix.h"

namespace korvel::screens {

namespace {

constexpr double kQrDialogCodeSize = 240;
constexpr int kQrDialogGap = 16;

brisel::StyledText* centredText(const QString& text) {
  auto* label = new brisel::StyledText(text);
  label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  label->setMaxLines(4);
  return label;
}

// A column that is as tall as its children at its width, so the alert sizes to it.
class QrDialogColumn final : public QWidget {
 public:
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return layout()->totalHeightForWidth(width); }
};

}  // namespace

QWidget* makeQrCodeDialogContent(const QString& data, const QString& caption) {
  auto* column = new QrDialogColumn;
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(kQrDialogGap);
  if (QrMatrix::encode(data)) {
    layout->addWidget(new QrCodeView(data, kQrDialogCodeSize), 0, Qt::AlignHCenter);
    layout->addWidget(centredText(caption));
  } else {
    layout->addWidget(centredText(l10n::currentAppLocalizations().qrcodeTooLongTip()));
  }
  return column;
}

}  // namespace korvel::screens
