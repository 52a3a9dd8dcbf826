#include "korvel_app/screens/profiles/profiles_view.h"

#include <QVBoxLayout>

#include "brisel_ui/navigation/page_scaffold.h"
#include "korvel_app/l10n/l10n.h"

namespace korvel::screens {

ProfilesView::ProfilesView(container::ProviderContainer& container, bool, QWidget* parent) : QWidget(parent), _container(container) {
  auto* scaffold = new brisel::BriselScaffold(this);
  auto* bar = new brisel::ScaffoldBar(false);
  auto* appBar = new brisel::AppBar;
  appBar->setTitle(l10n::currentAppLocalizations().profiles());
  bar->setContent(appBar);
  scaffold->setBar(bar);
  scaffold->setBody(new QWidget);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scaffold);
}

ProfilesView::~ProfilesView() = default;

}  // namespace korvel::screens
