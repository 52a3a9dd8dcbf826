// Screens entry: the account form fields of the registration and password sheets, on the
// sheets' surface at the dialogs' width and at a phone's narrower one.

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QHBoxLayout>

#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/text/text_field.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/services/endpoint_race_controller.h"
#include "korvel_app/xboard/widgets/xb_auth_parts.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_kit.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "platform/container/container.h"

namespace korvel::screens::entry {

namespace {

using namespace xboard;

// A sheet's surface around one column of fields.
class SheetSurface : public QWidget {
 public:
  SheetSurface(QWidget* content, int width) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addWidget(content);
    setFixedWidth(width);
    _watcher = new brisel::ScopeWatcher(this, [this] { update(); });
    _watcher->refreshNow();
  }

  // As tall as its column needs at its width, as a sheet's body is.
  QSize sizeHint() const override { return {width(), layout()->heightForWidth(width())}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(XbTokens::of(*_watcher).surface.toQColor());
    painter.drawRoundedRect(rect(), 22, 22);
  }

 private:
  brisel::ScopeWatcher* _watcher;
};

brisel::TextField* typed(const QString& text) {
  auto* field = new brisel::TextField;
  field->setText(text);
  return field;
}

const QStringList kSuffixes{QStringLiteral("example.com"), QStringLiteral("mail.example.net")};

// One sheet's column of fields: the e-mail field (typed as given), its hint, the code field with
// its countdown, and a line re-check hint.
QWidget* column(container::ProviderContainer& container, const QString& typedText, const QString& hint, int countdown,
                bool pressHint, const QString& chosen = QStringLiteral("mail.example.net")) {
  auto* body = new QWidget;
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  layout->addWidget(new XbEmailAccountField(
      {.field = typed(typedText), .suffixes = kSuffixes, .selectedSuffix = chosen}));
  layout->addWidget(new XbEmailSuffixHint(hint));
  layout->addWidget(new XbVerifyCodeField({.field = typed(QStringLiteral("")), .countdown = countdown, .onSend = [] {}}));
  auto* network = new AuthNetworkHint(&container);
  layout->addWidget(network);
  layout->addStretch(1);
  if (pressHint) {
    // A finished check, as after the user asked for one.
    QTimer::singleShot(0, network, [network] {
      brisel::StyledButton* button = network->button();
      const QPointF at = QRectF(button->rect()).center();
      QMouseEvent press(QEvent::MouseButtonPress, at, button->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
      QMouseEvent release(QEvent::MouseButtonRelease, at, button->mapToGlobal(at), Qt::LeftButton, {}, {});
      QCoreApplication::sendEvent(button, &press);
      QCoreApplication::sendEvent(button, &release);
    });
  }
  return body;
}

}  // namespace

QWidget* makePanelAccountFieldsPage(container::ProviderContainer& container) {
  // Lines that answer at once: none is listed, so the check finds none.
  auto controller = std::make_shared<EndpointRaceController>();
  controller->start();
  container.read(injectedRaceControllerProvider.notifier())->set(controller);

  auto* body = new QWidget;
  auto* row = new QHBoxLayout(body);
  row->setContentsMargins(30, 30, 30, 30);
  row->setSpacing(30);
  // The short suffix fits beside the field, the long one goes under it.
  row->addWidget(new SheetSurface(column(container, QStringLiteral("ada"), QString::fromUtf8(XbEmailSuffixHint::kChooseText),
                                         0, false, QStringLiteral("example.com")),
                                  380),
                 0, Qt::AlignTop);
  row->addWidget(new SheetSurface(column(container, QStringLiteral("ada@example.com"),
                                         QString::fromUtf8(XbEmailSuffixHint::kNotLoadedText), 59, true),
                                  380),
                 0, Qt::AlignTop);
  // A phone's width: the chooser and the send button go under their fields.
  row->addWidget(new SheetSurface(column(container, QStringLiteral("ada"),
                                         QString::fromUtf8(XbEmailSuffixHint::kFromServerText), 1, false),
                                  270),
                 0, Qt::AlignTop);
  row->addStretch(1);
  return makePanelBackground(body);
}

}  // namespace korvel::screens::entry
