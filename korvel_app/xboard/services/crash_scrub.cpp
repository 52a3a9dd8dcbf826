#include "korvel_app/xboard/services/crash_scrub.h"

#include <QRegularExpression>
#include <QString>
#include <algorithm>
#include <cctype>

#include "platform/base/redact.h"

namespace korvel::xboard {

namespace {

bool startsHtml(std::string_view text) {
  static const QRegularExpression html(QStringLiteral(R"(^<(?:!doctype\b|\?xml\b|html\b|head\b|body\b))"),
                                       QRegularExpression::CaseInsensitiveOption);
  return html.match(QString::fromUtf8(text.data(), static_cast<qsizetype>(std::min<std::size_t>(text.size(), 16))))
      .hasMatch();
}

// Where a quoted body begins, or npos: '{' or '[' (a JSON document) or '<' opening a tag.
std::size_t bodyStart(std::string_view text) {
  // The bracketed components that start a log line ("[APP] [HttpService] ") are no body.
  std::size_t from = 0;
  while (from < text.size() && text[from] == '[') {
    const std::size_t close = text.find(']', from);
    if (close == std::string_view::npos || close == from + 1) break;
    const std::string_view name = text.substr(from + 1, close - from - 1);
    const bool isName = std::all_of(name.begin(), name.end(), [](char c) {
      return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
    });
    if (!isName) break;
    from = close + 1;
    while (from < text.size() && text[from] == ' ') ++from;
  }
  for (std::size_t i = from; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '{' || c == '[') return i;
    if (c == '<' && startsHtml(text.substr(i))) return i;
  }
  return std::string_view::npos;
}

}  // namespace

std::string scrubbedReportText(std::string_view text, bool cutBody) {
  std::string cut(text);
  if (const std::size_t start = cutBody ? bodyStart(text) : std::string_view::npos; start != std::string_view::npos) {
    cut.resize(start);
    cut += kOmittedBody;
  }
  QString out = QString::fromStdString(redactedText(withoutQuotedInput(cut)));
  static const QRegularExpression email(QStringLiteral(R"([A-Za-z0-9._%+\-]+@[A-Za-z0-9\-]+(?:\.[A-Za-z0-9\-]+)+)"));
  static const QRegularExpression bearer(QStringLiteral(R"(\b(Bearer|Basic)\s+[A-Za-z0-9._~+/=\-]+)"),
                                         QRegularExpression::CaseInsensitiveOption);
  out.replace(email, QString::fromLatin1(kMasked.data(), static_cast<qsizetype>(kMasked.size())));
  out.replace(bearer, QStringLiteral("\\1 ***"));
  return out.toStdString();
}

}  // namespace korvel::xboard
