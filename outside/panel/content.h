#pragma once

// The stand-in panel's published content: notices, the knowledge base, the share addresses and
// the application versions. All of it is the same for every account; only a notice's update
// time moves, when a test edits it.

#include <QJsonObject>
#include <QtGlobal>
#include <map>
#include <vector>

#include "outside/panel/routes.h"

namespace korvel::outside::panel {

// The notices' update times, moved on as the panel's editor would.
class Notices {
 public:
  Notices();
  // Moves the notice's update time `seconds` on; false for an unknown id.
  bool edit(int id, qint64 seconds = 60);
  qint64 updatedAt(int id) const;

  // Content a test publishes after the standing one: notices in the panel's own form (a hidden
  // one, one stamped 0) and knowledge articles of any category, answered by the list and by id.
  void publishNotice(QJsonObject notice) { _published.push_back(std::move(notice)); }
  void publishArticle(QJsonObject article) { _articles.push_back(std::move(article)); }
  const std::vector<QJsonObject>& publishedNotices() const { return _published; }
  const std::vector<QJsonObject>& publishedArticles() const { return _articles; }

 private:
  std::map<int, qint64> _updatedAt;
  std::vector<QJsonObject> _published;
  std::vector<QJsonObject> _articles;
};

// The content routes (rows of the server's table).
const std::vector<Route>& contentRoutes();

}  // namespace korvel::outside::panel
