#pragma once

// The panel's three fixed-text pages: the user agreement, the privacy policy and the
// disclaimer, each a branded page with a heading, the date of its last update and its sections.

#include <QString>
#include <QWidget>

namespace korvel::xboard {

inline constexpr const char* kLegalUpdatedOn = "2026-06-20";

// What the three pages have in common: the page under its title, and its heading for tests.
class XbLegalPage : public QWidget {
 public:
  const QString& heading() const { return _heading; }

 protected:
  XbLegalPage(QString heading, QWidget* body, QWidget* parent);

 private:
  QString _heading;
};

class TermsPage final : public XbLegalPage {
 public:
  explicit TermsPage(QWidget* parent = nullptr);
};

class PrivacyPage final : public XbLegalPage {
 public:
  explicit PrivacyPage(QWidget* parent = nullptr);
};

class DisclaimerPage final : public XbLegalPage {
 public:
  explicit DisclaimerPage(QWidget* parent = nullptr);
};

}  // namespace korvel::xboard
