// The chat view and the composer of the messenger tab.
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QListWidget>
#include <QMutexLocker>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolButton>
#include <QUrl>

#include "app/EventHooks.h"
#include "app/FormMain.h"
#include "app/Guard.h"
#include "app/ShellGlobals.h"
#include "app/Ui.h"
#include "app/WorkstationIdentity.h"
#include "common/Seams.h"
#include "messenger/ChatPage.h"
#include "messenger/ChatReader.h"
#include "messenger/ChatView.h"
#include "messenger/MessageStore.h"
#include "messenger/MessengerGlobals.h"
#include "service/Tags.h"

namespace {

QString cellText(QTableWidget* grid, int row, int column) {
  if (row < 0) return QString();
  QTableWidgetItem* it = grid->item(row, column);
  return it ? it->text() : QString();
}

}  // namespace

void TFormMain::connectMessengerTab() {
  // The composer's keys and the file list's focus, handed to the window's handlers.
  tv::onKey(REWorkEdit, this, [this](QKeyEvent* k) {
    if ((k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter) || k->modifiers() != Qt::ControlModifier)
      return false;
    REWorkEditKeyDown(k->key(), k->modifiers());
    return true;  // the send emptied the editor: no line break is left behind in it
  });
  tv::onKey(LBMessFile, this, [this](QKeyEvent* k) {
    if (k->key() != Qt::Key_Delete) return false;
    LBMessFileKeyDown(k->key());
    return true;
  });
  tv::onFocusOut(LBMessFile, this, [this] { LBMessFileExit(); });
  connect(SGListUsr, &QTableWidget::currentCellChanged, this, [this](int, int, int previousRow, int) {
    tv::runGuarded(this, [this, previousRow] {
      // The row selected before the change, as the grid's select event saw it.
      QMutexLocker lock(&tv::chatLock());
      tv::messenger().mess_active = cellText(SGListUsr, previousRow, 3);
    });
  });
  connect(SGListUsr, &QTableWidget::cellClicked, this,
          [this] { tv::runGuarded(this, [this] { SGListUsrClick(); }); });
  connect(MainPage, &QTabWidget::currentChanged, this, [this](int index) {
    if (index == 9) tv::runGuarded(this, [this] { TabSheet13Show(); });
  });
  connect(WebChat, &tv::TChatView::linkClicked, this, [this](const QString& address) {
    tv::runGuarded(this, [this, address] { WebChatBeforeNavigate2(address); });
  });
  connect(REWorkEdit, &QTextEdit::textChanged, this,
          [this] { tv::runGuarded(this, [this] { REWorkEditChange(); }); });
  connect(SBAttachFileMess, &QToolButton::clicked, this,
          [this] { tv::runGuarded(this, [this] { SBAttachFileMessClick(); }); });
  connect(SBMessFile, &QToolButton::clicked, this,
          [this] { tv::runGuarded(this, [this] { SBMessFileClick(); }); });
  connect(SBSendMess, &QToolButton::clicked, this,
          [this] { tv::runGuarded(this, [this] { SBSendMessClick(); }); });
  // The toolbar's support buttons belong here too.
  connect(SBHelpNet, &QToolButton::clicked, this,
          [this] { tv::runGuarded(this, [this] { SBHelpNetClick(); }); });
  connect(SpeedButton3, &QToolButton::clicked, this,
          [this] { tv::runGuarded(this, [this] { SpeedButton3Click(); }); });
}

namespace {

// "Загрузка чата..." in the view and a fresh page head (window thread).
void resetView(TFormMain* w) {
  w->WebChat->setHtml(QStringLiteral("<div class=\"contentdata\">Загрузка чата...</div>"));
  w->WebChat->pageShown = false;
  auto& m = tv::messenger();
  QMutexLocker lock(&tv::chatLock());
  m.comp_mess_html = tv::mess::pageHead(m.styleweb);
  m.last_date.clear();
}

// Stops and forgets a registered reader.
void dropReader() {
  auto& m = tv::messenger();
  if (m.MyReadMess) {
    if (auto* r = qobject_cast<tv::TMyThreadBase*>(m.MyReadMess.data())) r->Terminate();
  }
  m.MyReadMess = nullptr;
  m.MyReadMess_set = false;
}

void startReader(const QString& peer) {
  auto& m = tv::messenger();
  if (peer.isEmpty() || m.MyReadMess_set) return;
  auto* reader = new TMyReadMess;
  m.MyReadMess = reader;
  m.MyReadMess_set = true;
  reader->startDetached();
}

// The chosen row's peer: the conversation is reset when it is another one, and a reader
// loads it unless one is registered already.
void openConversation(TFormMain* w, bool markNew) {
  auto& m = tv::messenger();
  const QString id = cellText(w->SGListUsr, w->SGListUsr->currentRow(), 3);
  QString shown;
  {
    QMutexLocker lock(&tv::chatLock());
    m.mess_active = id;
    shown = m.outmess_innmess;
  }
  if (!id.isEmpty() && id != shown) {
    if (markNew) m.new_read_mess = 1;
    resetView(w);
  }
  if (shown != id && m.MyReadMess_set) dropReader();
  {
    QMutexLocker lock(&tv::chatLock());
    m.outmess_innmess = id;
  }
  startReader(id);
  w->REWorkEditChange();
}

void showPageEnd(TFormMain* w, const QString& page) {
  // The style sheet also styles what is appended later without rewriting the page.
  w->WebChat->document()->setDefaultStyleSheet(tv::messenger().styleweb);
  w->WebChat->setHtml(page);
  w->WebChat->pageShown = true;
  QScrollBar* bar = w->WebChat->verticalScrollBar();
  bar->setValue(bar->maximum());
}

}  // namespace

void TFormMain::SGListUsrClick() {
  tv::messenger().read_count_mess_user = 1;
  openConversation(this, true);
}

void TFormMain::SGListUsrSelectCell() {
  QMutexLocker lock(&tv::chatLock());
  tv::messenger().mess_active = cellText(SGListUsr, SGListUsr->currentRow(), 3);
}

void TFormMain::TabSheet13Show() {
  auto& m = tv::messenger();
  bool empty;
  {
    QMutexLocker lock(&tv::chatLock());
    empty = m.comp_mess_html.isEmpty();
  }
  if (empty) resetView(this);
  if (SGListUsr->rowCount() == 0 || cellText(SGListUsr, 0, 3).isEmpty()) {
    // no one to talk to and no service to list them: nothing is loading
    if (!tv::Connectivity::online())
      WebChat->setHtml(QStringLiteral("<div class=\"contentdata\">Не удалось связаться с сервисом: список "
                                      "собеседников и чат не загружены. Проверьте соединение с интернетом.</div>"));
    return;
  }
  if (PCMess->currentIndex() != 0 || SGListUsr->currentRow() != 0) return;
  m.read_count_mess_user = 1;
  openConversation(this, false);
}

void TFormMain::LoadStyleWebChat() {
  auto& m = tv::messenger();
  QFile f(tv::dataFolder(tv::shell().start.pathuser) + QStringLiteral("/webchat.css"));
  if (!f.open(QIODevice::ReadOnly)) return;
  const QString style = QString::fromUtf8(f.readAll());
  QMutexLocker lock(&tv::chatLock());
  m.styleweb = style;
  m.comp_mess_html = tv::mess::pageHead(style);
}

void TFormMain::LoadUserMess() { tv::mess::LoadUserMess(nullptr); }

void TFormMain::WebBrowserLoad() {
  QString page;
  {
    QMutexLocker lock(&tv::chatLock());
    page = tv::messenger().comp_mess_html;
  }
  if (page.trimmed().isEmpty()) return;
  // The page text stays without its closing tag, so that appends go inside the body.
  showPageEnd(this, page + QStringLiteral("</body>"));
}

void TFormMain::SendNewMess(const QString& text, const QString& id) {
  if (text.trimmed().isEmpty()) return;
  auto& m = tv::messenger();
  QString page, added;
  {
    QMutexLocker lock(&tv::chatLock());
    if (m.new_read_mess) {
      added += tv::mess::newDivider();
      m.new_read_mess = 0;
    }
    added += tv::mess::renderMessage(text, id, tv::shell().identity.global_mess, tv::mess::messFolder());
    m.comp_mess_html += added;
    page = m.comp_mess_html + QStringLiteral("</body>");
  }
  if (WebChat->pageShown) {
    // The page is on view: only the new message is laid out, not the whole page again.
    QTextCursor end(WebChat->document());
    end.movePosition(QTextCursor::End);
    end.insertHtml(added);
    QScrollBar* bar = WebChat->verticalScrollBar();
    bar->setValue(bar->maximum());
  } else {
    showPageEnd(this, page);
  }
  QScrollBar* bar = WebChat->verticalScrollBar();
  m.pos2 = bar->maximum() + bar->pageStep();
  m.pos1 = bar->value();
}

void TFormMain::MyLoadMessUser(const QString& record) {
  SendNewMess(record, myfunc::FindTag2(QStringLiteral("<IDM>"), QStringLiteral("</IDM>"), record));
}

void TFormMain::LoadAllMessUser(const QString& text) {
  if (text == QStringLiteral("LoadОк")) WebBrowserLoad();
}

void TFormMain::WebChatBeforeNavigate2(const QString& address) {
  if (address.isEmpty() || address == QStringLiteral("about:blank")) return;
  if (address.contains(QStringLiteral("filelink:"), Qt::CaseInsensitive)) {
    tv::Ui::openFile(tv::mess::fileLinkPath(address));
  } else if (address.contains(QStringLiteral("http"))) {
    tv::Ui::openUrl(address);
  } else if (address.contains(QStringLiteral("delmess:"))) {
    QString id = address;
    id.remove(QStringLiteral("delmess://")).remove(u'/');
    if (tv::Ui::ask(QStringLiteral("Хотите удалить сообщение?"), QStringLiteral("Предупреждение!"),
                    tv::UiIcon::Warning, tv::UiYes | tv::UiNo, tv::UiNo, this) != tv::UiYes)
      return;
    DeleteMessageBase(id);
    auto& m = tv::messenger();
    m.pos1 = WebChat->verticalScrollBar()->value() - 200;
    resetView(this);
    dropReader();
    const QString peer = cellText(SGListUsr, SGListUsr->currentRow(), 3);
    {
      QMutexLocker lock(&tv::chatLock());
      m.outmess_innmess = peer;
    }
    startReader(peer);
  }
  // "remm:" and anything else: nothing is followed.
}

// ---- composer -------------------------------------------------------------------------

namespace {

bool hasText(const TFormMain* w) { return !w->REWorkEdit->toPlainText().trimmed().isEmpty(); }
bool hasPeer() {
  QMutexLocker lock(&tv::chatLock());
  return !tv::messenger().outmess_innmess.isEmpty();
}
void showAttachments(TFormMain* w) {
  const QStringList& files = tv::messenger().mess_file_mass;
  w->LBMessFile->clear();
  for (const QString& p : files) w->LBMessFile->addItem(QFileInfo(p).fileName());
  w->SBMessFile->setText(files.isEmpty() ? QStringLiteral("...")
                                         : QStringLiteral("..[") + QString::number(files.size()) + u']');
}

}  // namespace

void TFormMain::REWorkEditChange() { SBSendMess->setEnabled(hasText(this) && hasPeer()); }

void TFormMain::REWorkEditKeyDown(int key, Qt::KeyboardModifiers modifiers) {
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && modifiers == Qt::ControlModifier) SBSendMessClick();
}

void TFormMain::SBAttachFileMessClick() {
  const QStringList chosen =
      tv::Ui::chooseOpenFiles(QStringLiteral("Прикрепить"), QString(), QString(), this);
  auto& files = tv::messenger().mess_file_mass;
  for (const QString& p : chosen) {
    if (files.contains(p)) continue;
    const QString name = QFileInfo(p).fileName();
    bool clash = false;
    for (const QString& have : files) clash = clash || QFileInfo(have).fileName() == name;
    if (clash) {
      // The archive holds bare names: two files of one name cannot travel together.
      tv::Ui::inform(QStringLiteral("Файл с таким именем уже прикреплен:[") + name + u']', QString(),
                     tv::UiIcon::Warning, this);
      continue;
    }
    files << p;
  }
  showAttachments(this);
  const bool a = !files.isEmpty(), e = hasText(this);
  if ((a || e) && hasPeer())
    SBSendMess->setEnabled(true);
  else if (!a && !e)
    SBSendMess->setEnabled(false);
}

void TFormMain::SBMessFileClick() {
  LBMessFile->setVisible(!LBMessFile->isVisible());
  if (LBMessFile->isVisible()) LBMessFile->setFocus();
  if (!tv::messenger().mess_file_mass.isEmpty()) {
    if (hasPeer()) SBSendMess->setEnabled(true);
  } else {
    SBSendMess->setEnabled(false);
  }
}

void TFormMain::LBMessFileExit() { LBMessFile->setVisible(false); }

void TFormMain::LBMessFileKeyDown(int key) {
  const int row = LBMessFile->currentRow();
  auto& files = tv::messenger().mess_file_mass;
  if (key != Qt::Key_Delete || row < 0 || row >= files.size()) return;
  files.removeAt(row);
  showAttachments(this);
  const bool a = !files.isEmpty(), e = hasText(this);
  if ((a && hasPeer()) || e)
    SBSendMess->setEnabled(true);
  else if (!a && !e)
    SBSendMess->setEnabled(false);
}

void TFormMain::SBSendMessClick() {
  auto& m = tv::messenger();
  if (m.MyTreadUsrLoad) {
    tv::Ui::inform(
        QStringLiteral("Подождите пожалуйста идет загрузка сообщений!\n\rПопробуйте чуть позднее!"),
        QString(), tv::UiIcon::None, this);
    return;
  }
  QString peer;
  {
    QMutexLocker lock(&tv::chatLock());
    peer = m.outmess_innmess;
  }
  // Without a peer, or with nothing to send, nothing happens and nothing is emptied.
  if (peer.isEmpty() || (!hasText(this) && m.mess_file_mass.isEmpty())) return;
  InsertOutMessLocal(peer, REWorkEdit->toPlainText());
  REWorkEdit->clear();
  m.mess_file_mass.clear();
  LBMessFile->clear();
  SBMessFile->setText(QStringLiteral("..."));
  SBSendMess->setEnabled(false);
}
