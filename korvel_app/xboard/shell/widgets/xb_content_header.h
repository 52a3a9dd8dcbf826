#pragma once

// The header at the top of the wide shell's pages: a title, an optional notice pill after it
// and an optional trailing piece, on the panel's background above a divider.

#include <QString>
#include <QWidget>
#include <optional>

namespace korvel::xboard {

class XbContentHeader : public QWidget {
 public:
  struct Props {
    QString title;
    QWidget* pill = nullptr;
    QWidget* trailing = nullptr;
    std::optional<int> maxWidth;
  };
  explicit XbContentHeader(Props props, QWidget* parent = nullptr);

  const QString& title() const { return _props.title; }

 private:
  Props _props;
};

}  // namespace korvel::xboard
