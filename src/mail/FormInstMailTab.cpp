// The mail tab "Работа с почтой" of the tools window: the letters of a client, a post
// or all of them, one letter opened with its attachments, deleting, opening
// attachments, fetching a letter again, a new client from a sender, and the letter
// statuses kept on the service.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QEventLoop>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent>

#include "app/Db.h"
#include "app/Directories.h"
#include "app/EventHooks.h"
#include "app/FitCaptions.h"
#include "app/FormChangeClient.h"
#include "app/FormInst.h"
#include "app/FormMain.h"
#include "app/ShellGlobals.h"
#include "app/Ui.h"
#include "app/Widgets.h"
#include "app/Windows.h"
#include "common/Seams.h"
#include "invoices/InvoiceGlobals.h"
#include "mail/LetterListDelegate.h"
#include "mail/LetterListModel.h"
#include "mail/MailList.h"
#include "mail/MailStore.h"
#include "requests/RequestsGlobals.h"

using tv::named;
using namespace tv::mail;

namespace {

// A letter view that loads nothing: no remote or local resources, no links followed.
class SafeLetterView : public QTextBrowser {
 public:
  using QTextBrowser::QTextBrowser;
  // QTextBrowser would read local files for the images and style sheets a letter names. An empty
  // result for every type and address leaves them out, so opening a letter reads nothing else.
  QVariant loadResource(int, const QUrl&) override { return {}; }
};

QSqlDatabase settDb() { return tv::Db::connection(tv::DbFile::Sett); }

// A stored letter's text is the HTML of an HTML letter or the plain text of a plain one;
// plain text shown as HTML would lose its line breaks and runs of blanks.
bool looksLikeHtml(const QString& text) {
  // Compiled once. The name must be followed by a blank, a slash or the closing bracket, so "<b>"
  // and "<br/>" count as HTML, while "<bob>", "a < b" and an e-mail address in angle brackets do
  // not.
  static const QRegularExpression tag(
      QStringLiteral("<(!doctype|html|head|body|div|p|br|table|tr|td|span|font|b|i|u|a|img|meta|style|pre|"
                     "h[1-6]|ul|ol|li|blockquote|strong|em)(\\s[^>]*)?/?>"),
      QRegularExpression::CaseInsensitiveOption);
  return tag.match(text).hasMatch();
}

// A missing grid, a row outside the grid, such as the -1 of no current row, and a cell without an
// item all read as empty text, which callers take as nothing chosen.
QString gridText(QTableWidget* g, int row, int col) {
  if (!g || row < 0 || row >= g->rowCount()) return {};
  const QTableWidgetItem* it = g->item(row, col);
  return it ? it->text() : QString();
}

// Cells have no item until first written and lose it on clearContents, so one is made when needed;
// the grid then owns it. The row must already exist, so set the row count first.
void setGridText(QTableWidget* g, int row, int col, const QString& text) {
  auto* it = g->item(row, col);
  if (!it) {
    it = new QTableWidgetItem;
    g->setItem(row, col, it);
  }
  it->setText(text);
}

// A service request on a worker while the window paints and takes no input.
tv::service::Result requestWhilePainting(const tv::service::Request& r) {
  // The request is copied into the worker, and the result is awaited in a local event loop. Timers
  // and queued calls still run during the wait; mouse and keyboard input does not.
  QFuture<tv::service::Result> f = QtConcurrent::run([r] { return tv::service::serviceRequest(r); });
  QFutureWatcher<tv::service::Result> watcher;
  QEventLoop loop;
  QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
  watcher.setFuture(f);
  if (!f.isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  return f.result();
}

// For five rows of which two are unread this gives "Писем показано: 5 не прочитанных:2".
QString countsText(const QVector<LetterListRow>& rows) {
  int unread = 0;
  for (const LetterListRow& r : rows) unread += r.read ? 0 : 1;
  return QStringLiteral("Писем показано: ") + QString::number(rows.size()) +
         QStringLiteral(" не прочитанных:") + QString::number(unread);
}

StatusFilters currentFilters() {
  // The values are matched to the fields of StatusFilters by position, so the order here has to
  // follow its declaration.
  const auto& g = tv::shell().settings;
  return {g.wait_filter != 0, g.comp_filter != 0, g.hide_filter != 0, g.mark_filter != 0};
}

}  // namespace

// The kind is recognised by the caption, which must stay the same as the item added in
// buildMailTab. Before the box exists the answer is clients.
bool TFormInst::mailPosts() const { return CBMail && CBMail->currentText() == QStringLiteral("Посты"); }

// With no current row the first one is taken. As buildMailTab leaves it, that is "Все" with no id
// in hidden column 2, so the id is empty and no single directory is meant.
QString TFormInst::currentDirectoryId() const {
  const int row = PostAndClientGrid ? std::max(PostAndClientGrid->currentRow(), 0) : -1;
  return gridText(PostAndClientGrid, row, 2);
}

// Looks at the caption and not the id, because the "Все" row has a name but no id and must still
// list letters.
bool TFormInst::currentDirectoryHasName() const {
  const int row = PostAndClientGrid ? std::max(PostAndClientGrid->currentRow(), 0) : -1;
  return !gridText(PostAndClientGrid, row, 1).isEmpty();
}

// Builds the tab once, on first need: ReadMailTema and ReadMailWork call it each time, and the
// existing letters grid ends the later calls. Without TabSheet3 nothing is built, so callers check
// StringGrid4 themselves.
void TFormInst::buildMailTab() {
  if (StringGrid4 || !TabSheet3) return;
  auto* tab = named<QWidget>(TabSheet3, "PanelMailTab");
  if (!TabSheet3->layout()) new QVBoxLayout(TabSheet3);
  TabSheet3->layout()->addWidget(tab);
  auto* all = new QHBoxLayout(tab);

  // left: the kind and the directory
  auto* left = new QVBoxLayout;
  CBMail = named<QComboBox>(tab, "CBMail");
  CBMail->addItems({QStringLiteral("Клиенты"), QStringLiteral("Посты")});
  PostAndClientGrid = named<QTableWidget>(tab, "PostAndClientGrid");
  PostAndClientGrid->setColumnCount(9);
  PostAndClientGrid->setRowCount(1);
  setGridText(PostAndClientGrid, 0, 1, QStringLiteral("Все"));
  // Only the name in column 1 is seen. The others are hidden, among them column 2 with the id that
  // currentDirectoryId reads.
  for (int c : {0, 2, 3, 4, 5, 6, 7, 8}) PostAndClientGrid->setColumnHidden(c, true);
  PostAndClientGrid->horizontalHeader()->setStretchLastSection(true);
  PostAndClientGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  PostAndClientGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  left->addWidget(CBMail);
  left->addWidget(PostAndClientGrid, 1);
  all->addLayout(left, 1);

  // middle: the filters, the letters, the buttons
  auto* middle = new QVBoxLayout;
  auto* filters = named<QGroupBox>(tab, "GroupBoxFilters", QStringLiteral("Надстройки"));
  auto* fl = new QHBoxLayout(filters);
  // Pairs each filter box with the status code whose colour its sample shows. The codes are those
  // the status buttons send below, so both tables must change together.
  const struct {
    QCheckBox* box;
    const char* status;
  } boxes[] = {{CheckBox1, "1"}, {CheckBox2, "2"}, {CheckBox3, "0"}, {CheckBox4, "3"}};
  for (const auto& b : boxes) {
    if (!b.box) continue;
    // These boxes already exist elsewhere in the window, so each is taken out of its old layout
    // before it moves into this group.
    if (QLayout* old = b.box->parentWidget() ? b.box->parentWidget()->layout() : nullptr)
      old->removeWidget(b.box);
    b.box->setParent(filters);
    auto* sample = named<QLabel>(filters, qPrintable(QStringLiteral("Sample") + b.box->objectName()));
    sample->setFixedSize(14, 14);
    // A label doesn't paint its background by default; without this the palette colour set next
    // would not show.
    sample->setAutoFillBackground(true);
    QPalette p = sample->palette();
    p.setColor(QPalette::Window, statusColour(QString::fromLatin1(b.status)));
    sample->setPalette(p);
    fl->addWidget(sample);
    fl->addWidget(b.box);
  }
  CheckNew = named<QCheckBox>(filters, "CheckNew", QStringLiteral("Новые"));
  CheckDel = named<QCheckBox>(filters, "CheckDel", QStringLiteral("Удаленные"));
  fl->addWidget(CheckNew);
  fl->addWidget(CheckDel);
  middle->addWidget(filters);

  auto* top = new QHBoxLayout;
  SpeedButton24 = named<QToolButton>(tab, "SpeedButton24", QStringLiteral("Написать"));
  // Both opening buttons start disabled. StringGrid5Click enables them once an attachment is
  // chosen, and StringGrid4Click disables them again for the next letter.
  SpeedButton21 = named<QToolButton>(tab, "SpeedButton21", QStringLiteral("Открыть")) | tv::enabled(false);
  SpeedButton20 =
      named<QToolButton>(tab, "SpeedButton20", QStringLiteral("Открыть в Excel")) | tv::enabled(false);
  for (QWidget* x : std::initializer_list<QWidget*>{SpeedButton24, SpeedButton21, SpeedButton20})
    top->addWidget(x);
  top->addStretch();
  middle->addLayout(top);

  StringGrid4 = named<QTableView>(tab, "StringGrid4");
  letterModel = new LetterListModel(StringGrid4);
  // Reads a letter's text from the database by its id when the model asks for it. The table is
  // picked by the kind shown at that moment, so the listed rows must belong to the kind in CBMail.
  letterModel->textOf = [this](qint64 id) {
    QSqlDatabase db = settDb();
    return letterText(db, mailPosts(), id);
  };
  StringGrid4->setModel(letterModel);
  StringGrid4->setItemDelegate(new LetterListDelegate(StringGrid4));
  // Hides everything from column 3 on and then brings back the number column. The hidden ones
  // still serve the handlers, which read ids and addresses through the model's cells.
  for (int c = 3; c < kLetterColumns; ++c) StringGrid4->setColumnHidden(c, true);
  StringGrid4->setColumnHidden(kColNumber, false);
  StringGrid4->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGrid4->setSelectionMode(QAbstractItemView::ExtendedSelection);
  StringGrid4->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid4->horizontalHeader()->setSectionResizeMode(kColSubject, QHeaderView::Stretch);
  // the date column shows a whole date and time at the desktop's font
  StringGrid4->setColumnWidth(
      kColDate, StringGrid4->fontMetrics().horizontalAdvance(QStringLiteral("00.00.0000 00:00:00")) + 12);
  StringGrid4->verticalHeader()->setVisible(false);
  // With this policy the right-click menu is made of the actions added to the grid, which the
  // menus part below does.
  StringGrid4->setContextMenuPolicy(Qt::ActionsContextMenu);
  tv::keepFitted(StringGrid4);  // the number and the date as long as the listed ones
  middle->addWidget(StringGrid4, 1);

  auto* search = named<QGroupBox>(tab, "GroupBoxFind", QStringLiteral("Поиск"));
  auto* sl = new QHBoxLayout(search);
  EditFind = named<QLineEdit>(search, "EditFind");
  SpeedButtonFind = named<QToolButton>(search, "SpeedButtonFind", QStringLiteral("Найти"));
  sl->addWidget(EditFind, 1);
  sl->addWidget(SpeedButtonFind);
  middle->addWidget(search);

  auto* bottom = new QHBoxLayout;
  // The fetch button is moved here from wherever it was, if there is one, and keeps its existing
  // connections.
  if (LoadMailBut) {
    if (QLayout* old = LoadMailBut->parentWidget() ? LoadMailBut->parentWidget()->layout() : nullptr)
      old->removeWidget(LoadMailBut);
    LoadMailBut->setParent(tab);
    bottom->addWidget(LoadMailBut);
  }
  SbWait = named<QToolButton>(tab, "SbWait", QStringLiteral("Ожидает"));
  SbAnswer = named<QToolButton>(tab, "SbAnswer", QStringLiteral("Отвечен"));
  SbHide = named<QToolButton>(tab, "SbHide", QStringLiteral("Скрыть"));
  SbCancel = named<QToolButton>(tab, "SbCancel", QStringLiteral("Отметить"));
  SbReply = named<QToolButton>(tab, "SbReply", QStringLiteral("Ответить"));
  // Nothing is open yet, so there is no letter to mark or answer. StringGrid4Click enables these
  // and each refill of the list disables them.
  for (QToolButton* b : {SbWait, SbAnswer, SbHide, SbCancel, SbReply}) {
    b->setEnabled(false);
    bottom->addWidget(b);
  }
  bottom->addStretch();
  middle->addLayout(bottom);
  all->addLayout(middle, 2);

  // right: the open letter
  auto* right = new QVBoxLayout;
  Panel49 = named<QLabel>(tab, "Panel49", QStringLiteral("От: "));
  Panel46 = named<QLabel>(tab, "Panel46", QStringLiteral("Email"));
  Panel18 = named<QLabel>(tab, "Panel18", QStringLiteral("Тема"));
  Panel20 = named<QLabel>(tab, "Panel20", QStringLiteral("Дата"));
  for (QLabel* l : {Panel49, Panel46, Panel18, Panel20}) {
    // Name, subject and address come from the letter. With automatic detection a label would
    // render markup in them; plain text shows it as written.
    l->setTextFormat(Qt::PlainText);
    right->addWidget(l);
  }
  auto* view = named<SafeLetterView>(tab, "WebBrowser1");
  // A click on a link must neither navigate the view away from the letter nor start a browser.
  view->setOpenLinks(false);
  view->setOpenExternalLinks(false);
  WebBrowser1 = view;
  right->addWidget(WebBrowser1, 2);
  right->addWidget(named<QLabel>(tab, "PanelAttach", QStringLiteral("Вложения")));
  StringGrid5 = named<QTableWidget>(tab, "StringGrid5");
  StringGrid5->setColumnCount(4);
  // Column 3 holds the attachment's database id, which ReadMail writes and chosenAttachment reads
  // back.
  StringGrid5->setColumnHidden(3, true);
  StringGrid5->setRowCount(1);
  StringGrid5->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGrid5->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid5->verticalHeader()->setVisible(false);
  // the name takes the room the number and the state leave; a name longer than that is
  // cut in its middle, keeping its end with the file's kind, and shows whole as its tip
  StringGrid5->setWordWrap(false);
  StringGrid5->setTextElideMode(Qt::ElideMiddle);
  StringGrid5->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  tv::keepFitted(StringGrid5);
  StringGrid5->setContextMenuPolicy(Qt::ActionsContextMenu);
  right->addWidget(StringGrid5, 1);
  all->addLayout(right, 2);

  // menus
  const auto action = [](QWidget* owner, const char* name, const QString& text) {
    // The widget owns the action and also lists it in its context menu; the object name lets it be
    // found by name.
    auto* a = new QAction(text, owner);
    a->setObjectName(QString::fromLatin1(name));
    owner->addAction(a);
    return a;
  };
  MenuItem1 = action(StringGrid4, "MenuItem1", QStringLiteral("Ожидает"));
  N1 = action(StringGrid4, "N1", QStringLiteral("Отвечен"));
  MenuItem3 = action(StringGrid4, "MenuItem3", QStringLiteral("Скрыть"));
  N9 = action(StringGrid4, "N9", QStringLiteral("Отметить"));
  N11 = action(StringGrid4, "N11", QStringLiteral("Повторно загрузить"));
  N6 = action(StringGrid4, "N6", QStringLiteral("Новый клиент"));
  N7 = action(StringGrid5, "N7", QStringLiteral("Открыть(через explorer)"));

  // handlers
  // double clicks on the sender panels copy the address; Delete in the letters list
  for (QLabel* sender : {Panel46, Panel49})
    tv::onDoubleClick(sender, this, [this] { QApplication::clipboard()->setText(Panel46->text()); });
  tv::onKey(StringGrid4, this, [this](QKeyEvent* k) {
    if (k->key() != Qt::Key_Delete) return false;
    StringGrid4Delete();
    return true;
  });
  connect(CBMail, &QComboBox::currentIndexChanged, this, [this](int) { ReloadClientsAndPost(); });
  // A row without a name is passed over, so a click on an empty grid row leaves the letters shown
  // as they are.
  const auto dirClick = [this] {
    if (currentDirectoryHasName()) ReadMailTema(currentDirectoryId());
  };
  connect(PostAndClientGrid, &QTableWidget::cellClicked, this, dirClick);
  connect(PostAndClientGrid, &QTableWidget::cellDoubleClicked, this, dirClick);
  // Connected to clicked, which setChecked does not raise, so setting a box from code neither
  // rewrites the settings nor reads the list again.
  for (QCheckBox* b : {CheckBox1, CheckBox2, CheckBox3, CheckBox4, CheckNew, CheckDel})
    if (b) connect(b, &QCheckBox::clicked, this, [this] { MailFilterClick(); });
  connect(StringGrid4, &QTableView::clicked, this, [this] { StringGrid4Click(); });
  connect(StringGrid5, &QTableWidget::cellClicked, this, [this] { StringGrid5Click(); });
  connect(StringGrid5, &QTableWidget::cellDoubleClicked, this, [this] {
    if (!gridText(StringGrid5, StringGrid5->currentRow(), 1).isEmpty()) SpeedButton21Click();
  });
  connect(SpeedButton20, &QToolButton::clicked, this, [this] { SpeedButton20Click(); });
  connect(SpeedButton21, &QToolButton::clicked, this, [this] { SpeedButton21Click(); });
  connect(N7, &QAction::triggered, this, [this] { N7Click(); });
  connect(SpeedButtonFind, &QToolButton::clicked, this, [this] { SpeedButtonFindClick(); });
  connect(EditFind, &QLineEdit::returnPressed, this, [this] {
    if (!EditFind->text().isEmpty()) SpeedButtonFindClick();
  });
  connect(SbReply, &QToolButton::clicked, this, [this] { SbReplyClick(); });
  connect(SpeedButton24, &QToolButton::clicked, this, [this] { SpeedButton24Click(); });
  connect(N11, &QAction::triggered, this, [this] { N11Click(); });
  connect(N6, &QAction::triggered, this, [this] { N6Click(); });
  // A button and its menu item send the same code, so both ways of marking a letter end in one
  // AddMailWork call.
  const struct {
    QToolButton* button;
    QAction* item;
    const char* status;
  } statuses[] = {
      {SbWait, MenuItem1, "1"}, {SbAnswer, N1, "2"}, {SbHide, MenuItem3, "0"}, {SbCancel, N9, "3"}};
  for (const auto& s : statuses) {
    const QString code = QString::fromLatin1(s.status);
    connect(s.button, &QToolButton::clicked, this, [this, code] { AddMailWork(code); });
    connect(s.item, &QAction::triggered, this, [this, code] { AddMailWork(code); });
  }
}

void TFormInst::CBMailChange() { ReloadClientsAndPost(); }

// Stores the four status filters in the shared settings, where currentFilters picks them up during
// the refill. CheckNew and CheckDel are not stored: ReadMailTema reads those two boxes directly.
void TFormInst::MailFilterClick() {
  auto& g = tv::shell().settings;
  g.wait_filter = CheckBox1->isChecked() ? 1 : 0;
  g.comp_filter = CheckBox2->isChecked() ? 1 : 0;
  g.hide_filter = CheckBox3->isChecked() ? 1 : 0;
  g.mark_filter = CheckBox4->isChecked() ? 1 : 0;
  if (currentDirectoryHasName()) ReadMailTema(currentDirectoryId());
}

// Refills the list for one directory. Post letters are shown as stored; client letters are shown
// first and then narrowed by ReadMailWork using the service's statuses. An empty result clears
// clientLetters, so no earlier letters remain behind it.
void TFormInst::ReadMailTema(const QString& id) {
  buildMailTab();
  if (!StringGrid4) return;
  letterModel->setRows({});
  StringGrid5->clearContents();
  StringGrid5->setRowCount(1);
  Panel18->setText(QStringLiteral("Тема"));
  Panel20->setText(QStringLiteral("Дата"));
  Panel49->setText(QStringLiteral("От: "));
  onlnew = CheckNew->isChecked() ? 1 : 0;
  const bool posts = mailPosts();
  QSqlDatabase db = settDb();
  QVector<LetterListRow> rows = listLetters(db, posts, id, onlnew != 0, CheckDel->isChecked());
  // Run on both ways out, as the refill leaves no letter open for the status and reply buttons to
  // act on.
  const auto finish = [this] {
    for (QToolButton* b : {SbWait, SbAnswer, SbHide, SbCancel, SbReply}) b->setEnabled(false);
  };
  // The counts go to the shared status panel only while the mail tab is shown: a refill
  // of the directories from another page must not cover that page's own message.
  const bool onTab = PageControl1 && PageControl1->currentWidget() == TabSheet3;
  if (rows.isEmpty()) {
    if (onTab) PanInfo->setText(QStringLiteral("Писем нет"));
    if (!posts) clientLetters.clear();
    finish();
    return;
  }
  if (posts) {
    if (onTab) PanInfo->setText(countsText(rows));
    letterModel->setRows(std::move(rows));
  } else {
    // The full list is kept apart from the model, since ReadMailWork filters from it; the model
    // may later hold only part of these rows.
    clientLetters = rows;
    // Both ends are needed to ask for statuses. If the first or the last letter has no date, the
    // earlier range stays in force.
    if (!rows.first().dateMail.isEmpty() && !rows.last().dateMail.isEmpty()) {
      date_begin = rows.first().dateMail;
      date_end = rows.last().dateMail;
    }
    // Shown before the request, so the letters can be read while the service answers and remain
    // listed if it fails.
    letterModel->setRows(std::move(rows));
    ReadMailWork();
  }
  finish();
}

// Takes the statuses for the current date range from the service and lists the client letters that
// pass the filters. When offline or on a failed request it returns early, leaving the unfiltered
// list in the grid.
void TFormInst::ReadMailWork() {
  buildMailTab();
  if (!tv::Connectivity::online()) {
    PanInfo->setText(QStringLiteral("Нет соединения с интернетом"));
    return;
  }
  const tv::service::Result r =
      requestWhilePainting(findWorkRequest(tv::shell().identity.global_ident, date_end, date_begin));
  if (!r.ok) {
    PanInfo->setText(QStringLiteral("Не удалось получить данные!"));
    return;
  }
  QVector<LetterListRow> shown;
  // An empty answer means no statuses came back: every letter is shown without one and the filters
  // are not applied.
  if (r.body.isEmpty()) {
    shown = clientLetters;
    for (LetterListRow& l : shown) l.status.clear();
  } else {
    QStringList uids;
    uids.reserve(clientLetters.size());
    for (const LetterListRow& l : clientLetters) uids << l.uid;
    // The result is read by the same index as the letters, so it must hold one status for each
    // uid, in the same order.
    const QStringList statuses = matchStatuses(uids, parseStatusReply(r.body));
    const StatusFilters f = currentFilters();
    for (int i = 0; i < clientLetters.size(); ++i) {
      // The status is stored for hidden letters as well; only those whose status passes the
      // filters are copied to the shown list.
      clientLetters[i].status = statuses.at(i);
      if (statusShown(statuses.at(i), f)) shown.append(clientLetters.at(i));
    }
  }
  PanInfo->setText(countsText(shown));
  letterModel->setRows(std::move(shown));
}

// Sends a status for the current letter to the service along with its subject, text, address and
// date. Posts have no such statuses, so the call ends at once for them.
void TFormInst::AddMailWork(const QString& status) {
  if (mailPosts() || !StringGrid4) return;
  const int row = StringGrid4->currentIndex().row();
  const QString uid = letterModel->cell(row, kColUid);
  // The service knows a letter by its uid. A non-empty one also shows that the row exists, which
  // the use of l below relies on.
  if (uid.isEmpty()) return;
  const LetterListRow* l = letterModel->rowAt(row);
  if (!tv::Connectivity::online()) {
    PanInfo->setText(QStringLiteral("Нет соединения с интернетом"));
    return;
  }
  const tv::service::Result r =
      requestWhilePainting(workAddRequest(tv::shell().identity.global_ident, uid, status, l->subject,
                                          letterModel->cell(row, kColText), l->email, l->dateMail));
  // The order matters: connection first, then a failed request, then the answer itself. Only the
  // exact text "Ok" counts as stored; any other non-empty answer is shown as the error.
  if (r.offline) {
    PanInfo->setText(QStringLiteral("Нет соединения с интернетом"));
  } else if (!r.ok) {
    PanInfo->setText(QStringLiteral("Не удалось записать статус майла!") + r.error);
  } else if (r.body == QStringLiteral("Ok")) {
    PanInfo->setText(QStringLiteral("Статус письма обновлен!"));
    // Read again so the letter gets its new status, or leaves the list if the filters now hide it.
    ReadMailTema(currentDirectoryId());
  } else if (r.body.isEmpty()) {
    PanInfo->setText(QStringLiteral("Не удалось записать статус майла!"));
  } else {
    PanInfo->setText(QStringLiteral("Ошибка:") + r.body);
  }
}

// Opens one letter: its text in the view, its sender, subject and date in the panels, its files in
// StringGrid5. An unknown id leaves the attachments and the subject and date captions reset and
// the rest untouched.
void TFormInst::ReadMail(const QString& idmail) {
  if (idmail.isEmpty() || !StringGrid5) return;
  StringGrid5->clearContents();
  StringGrid5->setRowCount(1);
  Panel18->setText(QStringLiteral("Тема"));
  Panel20->setText(QStringLiteral("Дата"));
  const bool posts = mailPosts();
  QSqlDatabase db = settDb();
  const qint64 id = idmail.toLongLong();
  const tv::mail::LetterView v = readLetter(db, posts, id);
  if (!v.found) return;
  // Stored plain text may have CRLF line ends, which are turned into single line feeds for the
  // view.
  if (looksLikeHtml(v.text))
    WebBrowser1->setHtml(v.text);
  else
    WebBrowser1->setPlainText(QString(v.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  // A row made only for its dateShown, so the panel gives the date in the form that method
  // produces.
  LetterListRow shownDate;
  shownDate.dateMail = v.dateMail;
  Panel20->setText(shownDate.dateShown());
  Panel18->setText(v.subject);
  Panel49->setText(QStringLiteral("От: ") + v.name);
  // Once the database has taken the mark, the model and clientLetters are both updated; otherwise
  // the next ReadMailWork would list the letter as unread again. The id is compared because the
  // current row need not be the letter being opened.
  if (!v.read && markRead(db, posts, id)) {
    const int row = StringGrid4->currentIndex().row();
    if (letterModel->cell(row, kColId) == idmail) letterModel->setRead(row);
    for (LetterListRow& l : clientLetters)
      if (l.id == id) l.read = true;
  }
  const QVector<AttachmentRow> files = listAttachments(db, posts, id);
  if (files.isEmpty()) return;
  StringGrid5->setRowCount(files.size());
  for (int i = 0; i < files.size(); ++i) {
    setGridText(StringGrid5, i, 0, QString::number(i + 1));
    setGridText(StringGrid5, i, 1, files[i].fileName);
    // The item exists by now, since setGridText on the line before creates it.
    StringGrid5->item(i, 1)->setToolTip(files[i].fileName);
    // Only post attachments carry a processing state; for clients the column stays empty.
    setGridText(StringGrid5, i, 2,
                posts ? (files[i].executed ? QStringLiteral("обработан") : QStringLiteral("Не выполнен"))
                      : QString());
    setGridText(StringGrid5, i, 3, QString::number(files[i].id));
  }
}

// Opening a letter replaces the attachment list, so the file buttons go off until a file is
// chosen. The status buttons come on for posts too, where AddMailWork does nothing.
void TFormInst::StringGrid4Click() {
  const int row = StringGrid4->currentIndex().row();
  const QString id = letterModel->cell(row, kColId);
  if (id.isEmpty()) return;
  ReadMail(id);
  SpeedButton20->setEnabled(false);
  SpeedButton21->setEnabled(false);
  SbReply->setEnabled(true);
  Panel46->setText(letterModel->cell(row, kColEmail));
  for (QToolButton* b : {SbWait, SbAnswer, SbHide, SbCancel}) b->setEnabled(true);
}

// Marks the selected letters as deleted after a question and refills the list. If no row is
// selected, the current one is taken.
void TFormInst::StringGrid4Delete() {
  const int current = StringGrid4->currentIndex().row();
  if (letterModel->cell(current, kColId).isEmpty()) return;
  QVector<int> rows;
  for (const QModelIndex& i : StringGrid4->selectionModel()->selectedRows()) rows << i.row();
  if (rows.isEmpty()) rows << current;
  // Sorted so that first() is the topmost row: its subject goes to the question and its place is
  // used again after the refill.
  std::sort(rows.begin(), rows.end());
  const QString question = deleteQuestion(int(rows.size()), letterModel->cell(rows.first(), kColSubject));
  if (tv::Ui::ask(question, QStringLiteral("Предупреждение!"), tv::UiIcon::Warning, tv::UiYes | tv::UiNo,
                  tv::UiNo, this) != tv::UiYes)
    return;
  // The ids are collected before the refill, which empties the model they are read from.
  QVector<qint64> ids;
  for (int r : rows) ids << letterModel->cell(r, kColId).toLongLong();
  QSqlDatabase db = settDb();
  markDeleted(db, mailPosts(), ids);
  ReadMailTema(currentDirectoryId());
  // If rows 4 and 5 of ten are gone, row 4 now holds the letter that followed them and becomes
  // current. When the list has become too short for that row, no row is chosen.
  if (rows.first() < letterModel->rowCount())
    StringGrid4->setCurrentIndex(letterModel->index(rows.first(), kColSubject));
}

namespace {

// The chosen file with what the opening handlers need of its letter. The other fields count only
// when ok is true.
struct ChosenAttachment {
  bool ok = false;
  bool posts = false;
  QString path, fileName, owner, dateMail;
  qint64 id = 0;
};

// Joins the current attachment row with the current letter row; either one missing gives ok as
// false. The path is only worked out here, so callers check that the file exists.
ChosenAttachment chosenAttachment(TFormInst* w) {
  ChosenAttachment a;
  const int frow = w->StringGrid5->currentRow();
  a.fileName = gridText(w->StringGrid5, frow, 1);
  const int lrow = w->StringGrid4->currentIndex().row();
  const LetterListRow* l = w->letterModel->rowAt(lrow);
  if (a.fileName.isEmpty() || !l) return a;
  a.posts = w->mailPosts();
  a.owner = l->owner;
  a.dateMail = l->dateMail;
  a.id = gridText(w->StringGrid5, frow, 3).toLongLong();
  // A letter outside the posts with no owner belongs to no client and gets the kind Other, which
  // goes into the path along with owner, date and file name.
  const LetterKind kind =
      a.posts ? LetterKind::Post : (l->owner.isEmpty() ? LetterKind::Other : LetterKind::Client);
  a.path = attachmentPath(mailDataFolder(), kind, l->owner, l->dateMail, a.fileName);
  a.ok = true;
  return a;
}

}  // namespace

void TFormInst::StringGrid5Click() {
  if (gridText(StringGrid5, StringGrid5->currentRow(), 1).isEmpty()) return;
  SpeedButton20->setEnabled(true);
  SpeedButton21->setEnabled(true);
}

// Opens only workbooks that exist on disk; other files are passed over without a message. The
// message about Excel appears when opening fails.
void TFormInst::SpeedButton20Click() {
  const ChosenAttachment a = chosenAttachment(this);
  if (!a.ok || !isExcelAttachment(a.fileName) || !QFileInfo::exists(a.path)) return;
  PanInfo->setText(QStringLiteral("Загрузка Excel: ") + a.path);
  if (!tv::Ui::openFile(a.path)) tv::Ui::inform(QStringLiteral("Не установлен MicroSoft Excel"));
}

// A workbook from a post goes to the request matching, one from a client to the invoices, and any
// other client file to its own program. Other files from posts are not opened.
void TFormInst::SpeedButton21Click() {
  const ChosenAttachment a = chosenAttachment(this);
  if (!a.ok || !QFileInfo::exists(a.path)) return;
  TFormMain* main = tv::windows().FormMain;
  const QString dirName = gridText(PostAndClientGrid, std::max(PostAndClientGrid->currentRow(), 0), 1);
  if (isExcelAttachment(a.fileName) && a.posts) {
    // The shared request state is filled before NewReadShablon runs, so the file, its attachment
    // id and the post are in place when reading begins.
    auto& r = tv::requests();
    r.true_read_file = true;
    r.open_mail_file = QString::number(a.id);
    r.silent_mode = 0;
    r.file_open_for_post = a.path;
    r.idpost_date = a.dateMail;
    r.idpost_global = a.owner;
    r.post_name = dirName;
    if (main) {
      // A workbook the matching cannot read is reported, never thrown into the event loop.
      try {
        main->NewReadShablon(a.path);
      } catch (const std::exception& e) {
        tv::Ui::error(QString::fromUtf8(e.what()), this);
        // Leaves before hide(), so after a failed read this window stays open and the main window
        // keeps its page.
        return;
      }
      if (main->MainPage && main->TabSheet5) main->MainPage->setCurrentWidget(main->TabSheet5);
      for (const char* name : {"ButtWork", "ButtCloseSh"})
        if (auto* b = main->findChild<QWidget*>(QString::fromLatin1(name))) b->setEnabled(true);
    }
    hide();
  } else if (isExcelAttachment(a.fileName)) {
    auto& inv = tv::inv();
    // The client and the file are set before OpenClientFile, which is called without arguments.
    inv.idclient_global = a.owner;
    inv.client_name = dirName;
    inv.file_excel = a.path;
    if (main) {
      if (main->MainPage && main->TabSheet4) main->MainPage->setCurrentWidget(main->TabSheet4);
      main->OpenClientFile();
    }
    hide();
  } else if (!a.posts) {
    tv::Ui::openFile(a.path);
  }
}

// Covers only client files that are not workbooks, so this menu item never bypasses the matching
// or the invoices.
void TFormInst::N7Click() {
  const ChosenAttachment a = chosenAttachment(this);
  if (!a.ok || a.posts || isExcelAttachment(a.fileName) || !QFileInfo::exists(a.path)) return;
  tv::Ui::openFile(a.path);
}

// Only marks the letter in the database; no fetch is started here. A row with neither subject nor
// id is an empty one and is skipped.
void TFormInst::N11Click() {
  const int row = StringGrid4->currentIndex().row();
  if (letterModel->cell(row, kColSubject).isEmpty() && letterModel->cell(row, kColId).isEmpty()) return;
  QSqlDatabase db = settDb();
  markForRefetch(db, mailPosts(), letterModel->cell(row, kColId).toLongLong());
}

// Opens the client editor for a new client with the sender's address already entered. It works for
// client letters only.
void TFormInst::N6Click() {
  TFormChangeClient* ed = tv::windows().FormChangeClient;
  if (!ed || mailPosts() || !StringGrid4) return;
  const QString email = letterModel->cell(StringGrid4->currentIndex().row(), kColEmail);
  // The editor is shared, so the id and fields of a client edited earlier are cleared before it
  // opens.
  tv::dirs().id_client_ed.clear();
  ed->setWindowTitle(QStringLiteral("Добавить"));
  ed->Edit1->setText(QStringLiteral("Новый клиент"));
  ed->Edit2->clear();
  ed->Edit3->clear();
  ed->Edit5->clear();
  ed->Edit4->setText(email);
  ed->resetAddresses(false);
  ed->exec();
}
