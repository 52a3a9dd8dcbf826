#pragma once

// Two rows of the account tab's settings section: the official site, opened in the system
// browser (through a one-time sign-in link when signed in), and the application's version with
// its update badge, opening the about page.

#include <QWidget>

namespace korvel::container {
class ProviderContainer;
}

namespace korvel::xboard {

class XbOfficialSiteRow : public QWidget {
 public:
  struct Props {
    container::ProviderContainer* container = nullptr;
    // The wide layout.
    bool roomy = false;
  };
  explicit XbOfficialSiteRow(Props props, QWidget* parent = nullptr);
  ~XbOfficialSiteRow() override;

 private:
  Props _props;
};

class XbAboutRow : public QWidget {
 public:
  struct Props {
    container::ProviderContainer* container = nullptr;
    bool roomy = false;
  };
  explicit XbAboutRow(Props props, QWidget* parent = nullptr);
  ~XbAboutRow() override;

 private:
  Props _props;
};

}  // namespace korvel::xboard
