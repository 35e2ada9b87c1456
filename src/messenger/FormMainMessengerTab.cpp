// The messenger tab: the user list, the chat view and the composer.
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMutexLocker>
#include <QProgressBar>
#include <QSplitter>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/Db.h"
#include "app/FormMain.h"
#include "app/Guard.h"
#include "app/Widgets.h"
#include "messenger/ChatView.h"
#include "messenger/MessengerGlobals.h"
#include "messenger/UserListDelegate.h"
#include "service/Tags.h"

using tv::named;

namespace {

QLabel* headerPanel(QWidget* parent, const QString& text) {
  auto* l = new QLabel(text, parent);
  l->setFrameShape(QFrame::Panel);
  l->setFrameShadow(QFrame::Raised);
  l->setAlignment(Qt::AlignCenter);
  return l;
}

}  // namespace

void TFormMain::BuildMessengerTab() {
  auto* outer = new QVBoxLayout(TabSheet13);
  outer->setContentsMargins(0, 0, 0, 0);
  PCMess = named<QTabWidget>(TabSheet13, "PCMess");
  outer->addWidget(PCMess);
  auto* page = named<QWidget>(PCMess, "TabSheetMessInner");
  PCMess->addTab(page, QStringLiteral("Внутренние сообщения"));
  auto* row = new QHBoxLayout(page);

  // users
  auto* left = new QVBoxLayout;
  auto* heads = new QHBoxLayout;
  auto* userHead = headerPanel(page, QStringLiteral("Пользователь"));
  auto* statusHead = headerPanel(page, QStringLiteral("Статус"));
  userHead->setFixedWidth(22 + 201);
  statusHead->setFixedWidth(194);
  heads->setSpacing(0);
  heads->addWidget(userHead);
  heads->addWidget(statusHead);
  heads->addStretch();
  left->addLayout(heads);
  SGListUsr = named<QTableWidget>(page, "SGListUsr");
  SGListUsr->setColumnCount(5);
  SGListUsr->setRowCount(0);
  SGListUsr->horizontalHeader()->hide();
  SGListUsr->verticalHeader()->hide();
  SGListUsr->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  SGListUsr->verticalHeader()->setDefaultSectionSize(20);
  SGListUsr->setColumnWidth(0, 22);
  SGListUsr->setColumnWidth(1, 201);
  SGListUsr->setColumnWidth(2, 194);
  SGListUsr->setColumnHidden(3, true);
  SGListUsr->setColumnHidden(4, true);
  SGListUsr->setSelectionBehavior(QAbstractItemView::SelectRows);
  SGListUsr->setSelectionMode(QAbstractItemView::SingleSelection);
  SGListUsr->setEditTriggers(QAbstractItemView::NoEditTriggers);
  SGListUsr->setShowGrid(false);
  SGListUsr->setFixedWidth(22 + 201 + 194 + 2 * SGListUsr->frameWidth() + 18);
  SGListUsr->setItemDelegate(new tv::TUserListDelegate(&OnLime, &NotOnLime, SGListUsr));
  left->addWidget(SGListUsr);
  row->addLayout(left);

  // chat and composer
  auto* right = new QVBoxLayout;
  right->addWidget(headerPanel(page, QStringLiteral("Чат")));
  WebChat = new tv::TChatView(page);
  WebChat->setObjectName(QStringLiteral("WebChat"));
  right->addWidget(WebChat, 3);
  right->addWidget(headerPanel(page, QStringLiteral("Сообщение")));
  REWorkEdit = named<QTextEdit>(page, "REWorkEdit");
  REWorkEdit->setAcceptRichText(false);
  REWorkEdit->setToolTip(QStringLiteral("Чат"));
  {
    QPalette pal = REWorkEdit->palette();
    pal.setColor(QPalette::Base, QColor(255, 255, 244));
    REWorkEdit->setPalette(pal);
  }
  right->addWidget(REWorkEdit, 1);
  LBMessFile = named<QListWidget>(page, "LBMessFile") | tv::visible(false);
  LBMessFile->setMaximumHeight(90);
  right->addWidget(LBMessFile);
  auto* buttons = new QHBoxLayout;
  SBAttachFileMess = named<QToolButton>(page, "SBAttachFileMess", QStringLiteral("Прикрепить"));
  SBMessFile = named<QToolButton>(page, "SBMessFile", QStringLiteral("..."));
  PBSendMess = named<QProgressBar>(page, "PBSendMess") | tv::visible(false);
  PBSendMess->setRange(0, 0);
  SBSendMess = named<QToolButton>(page, "SBSendMess", QStringLiteral("Отправить")) |
               tv::tip(QStringLiteral("горячая клавиша CTRL+ENTER")) | tv::enabled(false);
  buttons->addWidget(SBAttachFileMess);
  buttons->addWidget(SBMessFile);
  buttons->addWidget(PBSendMess, 1);
  buttons->addStretch();
  buttons->addWidget(SBSendMess);
  right->addLayout(buttons);
  row->addLayout(right, 1);

  connectMessengerTab();
}

void TFormMain::WriteGridUser(const QString& record) {
  auto tag = [&](const char* name) {
    const QString n = QString::fromLatin1(name);
    return myfunc::FindTag2(u'<' + n + u'>', QStringLiteral("</") + n + u'>', record);
  };
  const int nn = tag("NN").toInt();
  const int aln = tag("ALN").toInt();
  if (aln != SGListUsr->rowCount() && aln >= 0) SGListUsr->setRowCount(aln);
  auto set = [this](int r, int c, const QString& text) {
    if (QTableWidgetItem* it = SGListUsr->item(r, c))
      it->setText(text);
    else
      SGListUsr->setItem(r, c, new QTableWidgetItem(text));
  };
  const QString ugm = tag("UGM");
  const int row = nn - 1;
  if (nn > 0 && aln > 0 && row < SGListUsr->rowCount()) {
    const QString stu = tag("STU");
    set(row, 0, QString::number(nn));
    set(row, 1, tag("FNM"));
    set(row, 2, stu == QStringLiteral("Не в сети") ? tag("STL") : stu);
    set(row, 3, ugm);
    set(row, 4, QStringLiteral("0"));
  }
  auto& m = tv::messenger();
  if (ugm.isEmpty() || !m.read_count_mess_user) return;
  if (row >= 0 && row < SGListUsr->rowCount()) {
    QSqlQuery q(tv::Db::connection(tv::DbFile::Mess));
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM blockmess WHERE outm = ? AND ReadNot = 1"));
    q.addBindValue(ugm);
    set(row, 4, q.exec() && q.next() ? QString::number(q.value(0).toLongLong()) : QStringLiteral("0"));
  }
  if (nn == aln) {
    // The recount's end: the caption counts exactly the unread rows of the list.
    m.read_count_mess_user = 0;
    int sum = 0;
    for (int r = 0; r < SGListUsr->rowCount(); ++r)
      if (QTableWidgetItem* it = SGListUsr->item(r, 4)) sum += it->text().toInt();
    m.mess_count = sum;
    NewMessHead();
  }
}
