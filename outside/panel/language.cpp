#include "outside/panel/language.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <map>
#include <optional>

namespace korvel::outside::panel {

namespace {

const std::map<QString, QString>& simplifiedChinese() {
  static const std::map<QString, QString> texts = {
      {"Incorrect email or password", "邮箱或密码错误"},
      {"Email verification code cannot be empty", "邮箱验证码不能为空"},
      {"Incorrect email verification code", "邮箱验证码有误"},
      {"Email already exists", "邮箱已在系统中存在"},
      {"Subscription plan does not exist", "订阅计划不存在"},
      {"Order does not exist or has been paid", "订单不存在或已支付"},
      {"Order does not exist", "订单不存在"},
      {"Payment method is not available", "支付方式不可用"},
      {"You can only cancel pending orders", "只可以取消待支付订单"},
      {"Invalid coupon", "优惠券无效"},
      {"This coupon has expired", "优惠券已过期"},
      {"This coupon has not yet started", "优惠券还未到可用时间"},
      {"The coupon code cannot be used for this subscription", "该订阅无法使用此优惠码"},
      {"The coupon code cannot be used for this period", "此优惠券无法用于该付款周期"},
      {"Coupon cannot be empty", "优惠券不能为空"},
      {"This payment period cannot be purchased, please choose another period",
       "该订阅周期无法进行购买，请选择其它周期"},
      {"Wrong plan period", "套餐周期参数有误"},
      {"Insufficient balance", "余额不足"},
      {"You have an unpaid or pending order, please try again later or cancel it",
       "您有未付款或开通中的订单，请稍后再试或将其取消"},
      {"Insufficient commission balance", "推广佣金余额不足"},
      {"Unsupported withdrawal method", "不支持的提现方式"},
      {"This email is not registered in the system", "该邮箱未在系统中注册"},
      {"Subscription has expired or no active subscription, unable to purchase Data Reset Package",
       "订阅已过期或无有效订阅，无法购买重置包"},
      {"This subscription has been sold out, please choose another subscription", "该订阅已售罄，请更换其它订阅"},
      {"This subscription cannot be renewed, please change to another subscription", "该订阅无法续费，请更换其它订阅"},
      {"The maximum number of creations has been reached", "已达到创建数量上限"},
      {"Article does not exist", "文章不存在"},
  };
  return texts;
}

std::optional<QByteArray> header(const std::vector<std::pair<QByteArray, QByteArray>>& headers, const char* name) {
  for (const auto& [key, value] : headers)
    if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
  return std::nullopt;
}

// The primary language of the first tag of a header ("zh-CN,zh;q=0.9" → "zh").
QByteArray primaryLanguage(const QByteArray& value) {
  QByteArray tag = value.split(',').first().split(';').first().trimmed().toLower();
  const qsizetype dash = tag.indexOf('-');
  return dash < 0 ? tag : tag.left(dash);
}

}  // namespace

AnswerLanguage requestedLanguage(const std::vector<std::pair<QByteArray, QByteArray>>& headers) {
  std::optional<QByteArray> asked = header(headers, "Content-Language");
  if (!asked || asked->trimmed().isEmpty()) asked = header(headers, "Accept-Language");
  if (asked && primaryLanguage(*asked) == "zh") return AnswerLanguage::simplifiedChinese;
  return AnswerLanguage::english;
}

QString panelText(const QString& english, AnswerLanguage language) {
  if (language == AnswerLanguage::english) return english;
  const auto found = simplifiedChinese().find(english);
  return found == simplifiedChinese().end() ? english : found->second;
}

Answer inLanguage(Answer answer, AnswerLanguage language) {
  if (language == AnswerLanguage::english || answer.status < 400) return answer;
  QJsonDocument document = QJsonDocument::fromJson(answer.body);
  if (!document.isObject()) return answer;
  QJsonObject body = document.object();
  if (body.value("message").isString()) body["message"] = panelText(body.value("message").toString(), language);
  if (body.value("errors").isObject()) {
    QJsonObject errors = body.value("errors").toObject();
    for (auto field = errors.begin(); field != errors.end(); ++field) {
      QJsonArray texts = field->toArray();
      for (auto text = texts.begin(); text != texts.end(); ++text)
        if (text->isString()) *text = panelText(text->toString(), language);
      *field = texts;
    }
    body["errors"] = errors;
  }
  answer.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
  return answer;
}

}  // namespace korvel::outside::panel
