#include "korvel_app/xboard/pages/xb_legal_pages.h"

#include <QVBoxLayout>

#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/xboard/pages/xb_legal_parts.h"
#include "korvel_app/xboard/widgets/xb_glyphs.h"

namespace korvel::xboard {

using legal::Blocks;
using legal::Bullet;

namespace {

QWidget* termsBody() {
  Blocks b;
  b.paragraph(QStringLiteral("欢迎使用本服务。你注册或使用本服务，即表示你已阅读并接受本协议的全部内容。"));
  b.section(QStringLiteral("一、服务说明"));
  b.paragraph(QStringLiteral("本服务提供网络加速、节点订阅与连接管理等功能。流量额度、速率与有效期以你所购买的套餐为准。"));
  b.section(QStringLiteral("二、账号注册与使用"));
  b.bullets({{QStringLiteral("注册时请使用真实有效的邮箱地址。")},
             {QStringLiteral("请妥善保管账号密码，不要告诉他人。")},
             {QStringLiteral("一人一号，不得出借、共享、转售账号，不得批量注册。")},
             {QStringLiteral("因账号被盗造成的损失由用户自行承担。")}});
  b.section(QStringLiteral("三、用户行为规范"));
  b.paragraph(QStringLiteral("你须遵守中华人民共和国及所在地的法律法规，不得利用本服务从事以下行为："));
  b.bullets({{QStringLiteral("发布或传播反对宪法所确定的基本原则的内容；")},
             {QStringLiteral("危害国家安全、泄露国家秘密、颠覆国家政权、破坏国家统一的内容；")},
             {QStringLiteral("损害国家荣誉和利益、煽动民族仇恨或民族歧视的内容；")},
             {QStringLiteral("散布谣言，扰乱社会秩序，破坏社会稳定；")},
             {QStringLiteral("散布淫秽、色情、赌博、暴力、恐怖或教唆犯罪的内容；")},
             {QStringLiteral("侮辱、诽谤他人，侵害他人合法权益；")},
             {QStringLiteral("对任何网络或系统进行攻击、扫描、入侵或传播恶意程序；")},
             {QStringLiteral("发送垃圾邮件或进行其他滥发信息的行为；")},
             {QStringLiteral("以任何方式滥用本服务，影响其他用户的正常使用；")},
             {QStringLiteral("未经许可将本服务用于商业转售或牟利。")}});
  b.section(QStringLiteral("四、订阅与付款"));
  b.bullets({{QStringLiteral("订阅周期自购买之日起计算，到期后服务停止。")},
             {QStringLiteral("除法律另有规定外，已购买的套餐不予退款。")},
             {QStringLiteral("套餐权益以套餐说明为准。")}});
  b.section(QStringLiteral("五、违约处理"));
  b.paragraph(QStringLiteral("如你违反本协议，我们有权暂停或终止向你提供服务；因违规而采取的措施不予退款。"));
  b.section(QStringLiteral("六、服务与协议变更"));
  b.paragraph(QStringLiteral("我们可能调整套餐、节点、价格与功能，重大变更将提前通知。本协议可能更新，你继续使用本服务即视为接受更新后的协议。"));
  b.section(QStringLiteral("七、争议解决"));
  b.paragraph(QStringLiteral("本协议适用新加坡法律。因本协议产生的争议，提交服务提供方所在地有管辖权的法院解决。"),
              {QStringLiteral("新加坡")});
  b.callout(glyphs::supportAgent(), QStringLiteral("如对协议条款有疑问，请通过应用内「在线客服」联系我们。"));
  return b.take();
}

QWidget* privacyBody() {
  Blocks b;
  b.paragraph(QStringLiteral("本政策说明我们收集哪些信息、如何使用与保存这些信息，以及你享有的权利。"));
  b.section(QStringLiteral("一、我们收集的信息"));
  b.subheading(QStringLiteral("1. 账号信息"));
  b.bullets({{QStringLiteral("邮箱地址、账号标识与加密保存的密码。")}});
  b.subheading(QStringLiteral("2. 订阅与订单信息"));
  b.bullets({{QStringLiteral("所购套餐与订单记录。")},
             {QStringLiteral("支付状态（不含完整的支付凭证）。")},
             {QStringLiteral("流量使用情况与到期时间。")}});
  b.subheading(QStringLiteral("3. 连接信息"));
  b.bullets({{QStringLiteral("出口地址，仅用于防止滥用与登录安全校验。")},
             {QStringLiteral("我们不记录你访问的网站与内容。"), {}, {QStringLiteral("不记录")}}});
  b.subheading(QStringLiteral("4. 设备与崩溃信息"));
  b.bullets({{QStringLiteral("本版本默认不发送任何崩溃报告：只有在构建时配置了崩溃报告地址（默认为空）时，"
                             "才会发送崩溃报告，内容包括设备型号、系统版本与崩溃信息。")},
             {QStringLiteral("配置了崩溃报告地址时，你可以在设置中关闭崩溃报告，更改需重启应用后生效。")}});
  b.section(QStringLiteral("二、我们如何使用信息"));
  b.bullets({{QStringLiteral("提供账号与订阅功能。")},
             {QStringLiteral("防止盗号与滥用。")},
             {QStringLiteral("提升服务稳定性。")},
             {QStringLiteral("处理你的客服请求。")}});
  b.section(QStringLiteral("三、数据存储位置"));
  b.paragraph(QStringLiteral("你的账号、订阅与订单数据存储在新加坡的服务器，数据控制者为本服务的运营方。"),
              {QStringLiteral("新加坡")});
  b.section(QStringLiteral("四、第三方服务"));
  b.paragraph(QStringLiteral("我们使用以下第三方服务，仅传递必要信息："));
  b.bullets({{QStringLiteral("仅当构建时配置了崩溃报告地址（默认为空）时启用，用于诊断问题，可随时关闭；"
                             "未配置时本版本不向其发送任何信息。"),
              QStringLiteral("崩溃报告服务")},
             {QStringLiteral("用于应用内客服。已登录用户已检测到的中国大陆公网 IPv4 出口地址会传递给客服服务，"
                             "用于客服分流，该地址可能是代理的出口。"),
              QStringLiteral("在线客服")},
             {QStringLiteral("仅传递订单状态所需的信息。"), QStringLiteral("支付服务商")}});
  b.section(QStringLiteral("五、数据保留"));
  b.bullets({{QStringLiteral("账号数据在账号存续期间保留。")},
             {QStringLiteral("订单记录保留一年。")},
             {QStringLiteral("崩溃日志保留 30 天。")}});
  b.section(QStringLiteral("六、未成年人保护"));
  b.paragraph(QStringLiteral("本服务不面向未满 18 周岁的用户；如发现此类数据，我们将予以删除。"));
  b.section(QStringLiteral("七、政策变更"));
  b.paragraph(QStringLiteral("本政策可能更新，重大变更将通过应用内公告或邮件通知你。"));
  b.section(QStringLiteral("八、联系我们"));
  b.paragraph(QStringLiteral("如对本政策有疑问，请通过应用内在线客服联系我们。"));
  b.callout(legal::shieldGlyph(), QStringLiteral("我们承诺：除法律强制要求外，不会出售、出租、转让您的个人信息。"));
  return b.take();
}

QWidget* disclaimerBody() {
  Blocks b;
  b.paragraph(QStringLiteral("本应用是一款网络代理客户端，本身不提供任何内容，仅在你自行配置并启用代理后转发网络流量。"
                             "你继续使用本应用，即表示你接受本声明。"));
  b.section(QStringLiteral("一、服务性质"));
  b.bullets({{QStringLiteral("本应用仅提供节点选择、连接管理与流量统计等工具功能。")},
             {QStringLiteral("不审查、不缓存、不记录你传输的内容。")},
             {QStringLiteral("不承诺服务持续可用、稳定或达到某一速率。")}});
  b.section(QStringLiteral("二、用户责任"));
  b.paragraph(QStringLiteral("请遵守所在地法律法规；你对自己的网络使用行为及其后果承担全部责任。"));
  b.section(QStringLiteral("三、风险提示"));
  b.paragraph(QStringLiteral("运营商与线路原因可能造成延迟、丢包或中断；因不可抗力造成的损失，我们不承担责任。"));
  b.section(QStringLiteral("四、内容引用"));
  b.paragraph(QStringLiteral("本应用基于以 GPL-3.0 许可发布的开源内核构建，并遵循该许可。文中提及的其他品牌名称、标识与图标归其各自所有者所有。"));
  b.callout(screens::glyphs::gavel(), QStringLiteral("本声明的最终解释权归服务提供方所有，并可能随服务调整而更新。"));
  return b.take();
}

}  // namespace

XbLegalPage::XbLegalPage(QString heading, QWidget* body, QWidget* parent) : QWidget(parent), _heading(std::move(heading)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(legal::legalScaffold(_heading, _heading, QString::fromLatin1(kLegalUpdatedOn), body));
}

TermsPage::TermsPage(QWidget* parent) : XbLegalPage(QStringLiteral("用户协议"), termsBody(), parent) {}
PrivacyPage::PrivacyPage(QWidget* parent) : XbLegalPage(QStringLiteral("隐私政策"), privacyBody(), parent) {}
DisclaimerPage::DisclaimerPage(QWidget* parent) : XbLegalPage(QStringLiteral("免责声明"), disclaimerBody(), parent) {}

}  // namespace korvel::xboard
