#pragma once

// Payment-method icons as a panel operator's server serves them, for the icon loader: SVG with
// class styles and with currentColor rules, a PNG, a redirect chain, an oversized body, a slow one.

#include <QByteArray>
#include <vector>

#include "outside/panel/routes.h"

namespace korvel::outside::panel {

const std::vector<Route>& iconRoutes();

// A PNG of one red pixel, as `/icons/card.png` answers it.
QByteArray pixelPng();

}  // namespace korvel::outside::panel
