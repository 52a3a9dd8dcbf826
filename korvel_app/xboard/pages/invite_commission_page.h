#pragma once

// "邀请返佣": what inviting friends has earned the present login: the commission and account balances
// with the transfer and withdrawal, the invitation statistics, the share links, the invite code,
// how commission is earned and the entry to the commission records. From 760 wide the sections
// stand in two columns.

#include <QWidget>

#include "korvel_app/xboard/models/xb_invite.h"

namespace korvel::container {
class ProviderContainer;
}

namespace korvel::xboard {

class XbBrandScaffold;
template <class T>
class CommissionReadView;

namespace detail {

class BalanceCard;
class InviteCodeCard;
class RecordsEntry;
class ShareLinksSection;
class StatsGrid;

// The page's sections for one invite information, in one or two columns by its width. The share
// links and the records entry stay when the information changes; the rest is made anew.
class InviteContent : public QWidget {
 public:
  static constexpr int kTwoColumnsFrom = 760;
  static constexpr int kColumnGap = 20;

  InviteContent(container::ProviderContainer& container, const XbInviteInfo& info, QWidget* parent = nullptr);

  void setInfo(const XbInviteInfo& info);
  const XbInviteInfo& info() const { return _info; }
  bool isWide() const { return _wide; }

  BalanceCard* balanceCard() const { return _balance; }
  StatsGrid* statsGrid() const { return _stats; }
  ShareLinksSection* shareLinks() const { return _share; }
  InviteCodeCard* inviteCodeCard() const { return _code; }
  RecordsEntry* recordsEntry() const { return _records; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _makeSections();
  void _arrange(bool wide);

  container::ProviderContainer* _container;
  XbInviteInfo _info;
  bool _wide = false;
  bool _arranged = false;
  BalanceCard* _balance = nullptr;
  StatsGrid* _stats = nullptr;
  QWidget* _tip = nullptr;
  QWidget* _recordsLabel = nullptr;
  RecordsEntry* _records = nullptr;
  ShareLinksSection* _share = nullptr;
  InviteCodeCard* _code = nullptr;
  QWidget* _flow = nullptr;
};

}  // namespace detail

class InviteCommissionPage : public QWidget {
 public:
  static constexpr double kMaxWidth = 1000;

  explicit InviteCommissionPage(container::ProviderContainer& container, QWidget* parent = nullptr);

  XbBrandScaffold* scaffold() const { return _scaffold; }
  CommissionReadView<XbInviteInfo>* view() const { return _view; }
  // The content shown, or null while nothing has loaded.
  detail::InviteContent* content() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  XbBrandScaffold* _scaffold;
  CommissionReadView<XbInviteInfo>* _view;
};

}  // namespace korvel::xboard
