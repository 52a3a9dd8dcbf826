#include "korvel_app/screens/settings/disclaimer/disclaimer_view.h"

namespace korvel::screens {

DisclaimerView::DisclaimerView(container::ProviderContainer& container, bool askConsent, QWidget* parent)
    : QWidget(parent), _container(container), _askConsent(askConsent) {}

DisclaimerView::~DisclaimerView() = default;

}  // namespace korvel::screens
