#include "korvel_app/xboard/html/panel_text.h"

#include <md4c-html.h>

#include <QSet>
#include <map>
#include <memory>
#include <vector>

#include "korvel_app/shell/emoji_pattern.h"
#include "korvel_app/xboard/html/html_tree.h"
#include "platform/base/loaded_library.h"

namespace korvel::xboard::html {

namespace {

QRegularExpression insensitive(const QString& pattern) {
  return QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption);
}

}  // namespace

QString htmlToDisplayText(const QString& input) {
  if (input.isEmpty()) return QString();
  QString text = input;
  static const QRegularExpression body = insensitive(QStringLiteral("<body[^>]*>([\\s\\S]*?)</body>"));
  if (const auto match = body.match(text); match.hasMatch()) text = match.captured(1);
  static const QRegularExpression drops[] = {
      insensitive(QStringLiteral("<style[^>]*>[\\s\\S]*?</style>")),
      insensitive(QStringLiteral("<script[^>]*>[\\s\\S]*?</script>")),
      insensitive(QStringLiteral("<head[^>]*>[\\s\\S]*?</head>")),
      QRegularExpression(QStringLiteral("<!--[\\s\\S]*?-->")),
      QRegularExpression(QStringLiteral("\\{\\{[^}]*\\}\\}")),
      QRegularExpression(QStringLiteral("[a-zA-Z-]+\\s*:\\s*var\\([^)]*\\)\\s*;?")),
  };
  for (const auto& drop : drops) text.remove(drop);

  static const QRegularExpression style = insensitive(QStringLiteral("style\\s*=\\s*\"([^\"]*)\""));
  static const QRegularExpression colour = insensitive(QStringLiteral("^\\s*color\\s*:"));
  QString out;
  qsizetype at = 0;
  for (auto it = style.globalMatch(text); it.hasNext();) {
    const auto match = it.next();
    out += QStringView(text).mid(at, match.capturedStart() - at);
    at = match.capturedEnd();
    const QString value = match.captured(1);
    if (value.contains(QLatin1String("background"), Qt::CaseInsensitive)) {
      out += match.captured(0);
      continue;
    }
    QStringList kept;
    for (const QString& declaration : value.split(QLatin1Char(';'))) {
      if (declaration.trimmed().isEmpty() || colour.match(declaration).hasMatch()) continue;
      kept << declaration;
    }
    if (!kept.isEmpty()) out += QStringLiteral("style=\"%1\"").arg(kept.join(QLatin1Char(';')));
  }
  out += QStringView(text).mid(at);
  return out.trimmed();
}

// The Markdown renderer, opened with the first text to render, as the HTML parser is.
decltype(&::md_html) markdownRenderer() {
  static const auto render = [] {
    static const LoadedLibrary library(KORVEL_LIBMD4C_HTML_SONAME);
    decltype(&::md_html) f = nullptr;
    library.bind("md_html", f);
    return f;
  }();
  return render;
}

QString markdownToHtml(const QString& markdown) {
  const QByteArray input = markdown.toUtf8();
  QByteArray output;
  markdownRenderer()(
      input.constData(), MD_SIZE(input.size()),
      [](const MD_CHAR* text, MD_SIZE size, void* into) { static_cast<QByteArray*>(into)->append(text, size); },
      &output, MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_PERMISSIVEAUTOLINKS, 0);
  return QString::fromUtf8(output);
}

QString xbEmojiPatternSource() { return shell::emojiPattern().pattern(); }

const QRegularExpression& xbEmojiPattern() { return shell::emojiPattern(); }

QString markEmoji(const QString& html, const QRegularExpression& emoji) {
  if (html.isEmpty()) return html;
  static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
  QString out;
  out.reserve(html.size() + html.size() / 8);
  const auto wrapStretch = [&](QStringView view) {
    if (view.isEmpty()) return;
    const QString stretch = view.toString();
    qsizetype at = 0;
    for (auto it = emoji.globalMatch(stretch); it.hasNext();) {
      const auto match = it.next();
      out += QStringView(stretch).mid(at, match.capturedStart() - at);
      out += QLatin1String("<span class=\"xbemoji\">");
      out += match.capturedView();
      out += QLatin1String("</span>");
      at = match.capturedEnd();
    }
    out += QStringView(stretch).mid(at);
  };
  qsizetype at = 0;
  for (auto it = tag.globalMatch(html); it.hasNext();) {
    const auto match = it.next();
    wrapStretch(QStringView(html).mid(at, match.capturedStart() - at));
    out += match.capturedView();
    at = match.capturedEnd();
  }
  wrapStretch(QStringView(html).mid(at));
  return out;
}

namespace {

void flattenNoticeNode(const HtmlNode& node, QString& out) {
  if (node.isText()) {
    out += node.text();
    return;
  }
  if (node.is(QStringLiteral("br"))) {
    out += QLatin1Char('\n');
    return;
  }
  for (const auto& child : node.children()) flattenNoticeNode(*child, out);
  if (node.isElement()) out += QLatin1String("\n\n");
}

bool hasMarkdownMark(const QString& text) {
  static const QRegularExpression marks(QStringLiteral("[*_`#>\\[\\]~]"));
  static const QRegularExpression listLine(QStringLiteral("^\\s*(?:[-+]|\\d+[.)])\\s"),
                                           QRegularExpression::MultilineOption);
  return marks.match(text).hasMatch() || listLine.match(text).hasMatch();
}

}  // namespace

QString noticeContentToHtml(const QString& content) {
  const QString trimmed = content.trimmed();
  if (trimmed.isEmpty()) return QString();
  static const QRegularExpression fenced(QStringLiteral("(```|~~~)[\\s\\S]*?\\1"));
  static const QRegularExpression inlineCode(QStringLiteral("`[^`\\r\\n]+`"));
  static const QRegularExpression startTag(QStringLiteral("<[a-zA-Z][\\w-]*(?:\\s[^>]*|/?)>"));
  QString scan = trimmed;
  scan.remove(fenced);
  scan.remove(inlineCode);
  QString markdown = trimmed;
  if (startTag.match(scan).hasMatch()) {
    const QString cleaned = htmlToDisplayText(trimmed);
    auto fragment = parseHtmlFragment(cleaned);
    bool rich = false;
    fragment->forEachElement([&](HtmlNode& element) {
      static const QSet<QString> bare{"p", "div", "br"};
      if (!bare.contains(element.tag()) || !element.attributes().empty()) rich = true;
    });
    if (rich) return cleaned;
    QString flat;
    for (const auto& child : fragment->children()) flattenNoticeNode(*child, flat);
    flat = flat.trimmed();
    if (!hasMarkdownMark(flat)) return cleaned;
    markdown = flat;
  }
  return markdownToHtml(markdown);
}

namespace {

bool isBlockElement(const HtmlNode& node) {
  static const QSet<QString> blocks{"p", "div", "li", "tr", "dl", "dt", "dd", "section", "h1", "h2", "h3", "h4"};
  return node.isElement() && blocks.contains(node.tag());
}

struct LineWalk {
  std::vector<std::vector<HtmlNode*>> lines;
  std::vector<HtmlNode*> current;

  void endLine() {
    const bool kept = std::any_of(current.begin(), current.end(),
                                  [](const HtmlNode* text) { return !text->text().trimmed().isEmpty(); });
    if (kept) lines.push_back(current);
    current.clear();
  }

  void visit(HtmlNode& node) {
    if (node.isText()) {
      current.push_back(&node);
      return;
    }
    if (!node.isElement() && node.kind() != HtmlNode::Kind::fragment) return;
    if (node.is(QStringLiteral("br"))) {
      endLine();
      return;
    }
    if (node.is(QStringLiteral("style")) || node.is(QStringLiteral("script"))) return;
    const bool block = isBlockElement(node);
    if (block) endLine();
    for (const auto& child : node.children()) visit(*child);
    if (block) endLine();
  }
};

QString joined(const std::vector<HtmlNode*>& line) {
  QString text;
  for (const HtmlNode* node : line) text += node->text();
  return text.trimmed();
}

}  // namespace

QString insertDeviceHelpMarker(const QString& html) {
  if (!html.contains(QStringLiteral("设备"))) return html;
  auto fragment = parseHtmlFragment(html);
  LineWalk walk;
  walk.visit(*fragment);
  walk.endLine();

  static const QRegularExpression label(QStringLiteral("^[\\s\\x{1F4BB}\\x{1F4F1}\\x{1F5A5}\\x{FE0F}]*设备(?:数量|限制)?[\\s：:]*"));
  static const QRegularExpression follower(QStringLiteral("台|设备|同时使用"));
  for (size_t i = 0; i < walk.lines.size(); ++i) {
    const QString text = joined(walk.lines[i]);
    const auto match = label.match(text);
    if (!match.hasMatch()) continue;
    size_t chosen = i;
    if (match.capturedLength() == text.size() && i + 1 < walk.lines.size() &&
        follower.match(joined(walk.lines[i + 1])).hasMatch()) {
      chosen = i + 1;
    }
    HtmlNode* node = nullptr;
    for (HtmlNode* text : walk.lines[chosen]) {
      if (!text->text().trimmed().isEmpty()) node = text;
    }
    while (node->parent() && node->parent()->isElement() && !isBlockElement(*node->parent()) &&
           node->parent()->lastChild() == node) {
      node = node->parent();
    }
    node->parent()->insertAfter(node, HtmlNode::element(QStringLiteral("xb-device-help")));
    return serializeChildren(*fragment);
  }
  return html;
}

}  // namespace korvel::xboard::html
