#pragma once

// What a test scripts of the stand-in's orders beyond their states (which it sets on the orders
// themselves): a paging key on the order list, the answer of the next checkouts, order saves and
// cancellations whose answer is lost, never comes or says something else than what was done, and
// a plan's price.

#include <QJsonValue>
#include <QString>
#include <optional>
#include <utility>

#include "outside/panel/answer.h"

namespace korvel::outside::panel {

struct OrderScript {
  // Added beside the order list's data ("meta", "current_page", …) with the value 1; empty: none.
  QString listPagingKey;
  // Checkouts of a pending order answer this {type, data} instead of their own.
  std::optional<std::pair<int, QJsonValue>> checkoutAnswer;
  // So many order saves make their order and then answer a gateway's 504 page.
  int lostSaveAnswers = 0;
  // So many order saves make their order and never answer: the connection stays open until the
  // client gives up.
  int unansweredSaves = 0;
  // Order saves make their order and answer this trade number (an older order's, say) instead.
  std::optional<QString> saveAnswerTradeNo;
  // So many cancellations cancel their order and then answer a gateway's 504 page.
  int lostCancelAnswers = 0;
  // Cancellations cancel their order and answer this data instead of true.
  std::optional<QJsonValue> cancelAnswerData;
  // So many checkouts complete their order (paid from the balance, its plan the account's) and then
  // answer a 504 page.
  int lostCheckoutAnswers = 0;
};

// The order list answer with the script's paging key beside its data.
Answer withPagingKey(Answer answer, const QString& key);
// A 504 from the gateway in front of the panel: the panel did its part, its answer was lost.
Answer lostAnswer();

}  // namespace korvel::outside::panel
