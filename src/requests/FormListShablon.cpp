/*
 * Lets the user pick, create or delete a template of the post named by idpost_global. The result
 * is not returned but left in the shared RequestsGlobals: post_vubor is true with a name and id
 * for a chosen template, true with both empty for a new one, and false when ButtClose is used. The
 * constructor only builds the controls, so ReadList has to be called once the post is set. The
 * handlers then take names and ids back from the grid's cells, two of whose columns are hidden.
 * Deleting goes through the database, the service and the workbook file, then reloads the list.
 */
#include "requests/FormListShablon.h"

#include <QBoxLayout>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QTableWidget>
#include <QToolButton>

#include "app/Db.h"
#include "app/EventHooks.h"
#include "app/FitCaptions.h"
#include "app/GridCells.h"
#include "app/Guard.h"
#include "app/Messages.h"
#include "app/ShellGlobals.h"
#include "app/Ui.h"
#include "app/Widgets.h"
#include "common/Seams.h"
#include "requests/PostLists.h"
#include "requests/PostTemplates.h"
#include "requests/RequestsGlobals.h"
#include "requests/WhilePainting.h"
#include "service/ServiceRequest.h"

using namespace tv;

namespace {

// Grows the list as needed before writing. With one entry and i = 3, three blanks are appended and
// the last of them receives the value. A negative index, meaning no place to write, is ignored.
void setAt(QStringList& list, int i, const QString& value) {
  if (i < 0) return;
  while (list.size() <= i) list << QString();
  list[i] = value;
}

// The current template forgotten: its name, id and the book's workbook name.
void forgetTemplate() {
  RequestsGlobals& g = requests();
  g.shablon_post_name.clear();
  g.idshabpost_global.clear();
  setAt(g.fileexcel_global, g.Tab_index, QString());
}

void notice(const QString& text) { sendMessage(Target::Main, kMsgShowMess, text); }

}  // namespace

TFormListShablon::TFormListShablon(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormListShablon"));
  setWindowTitle(QStringLiteral("Список шаблонов"));
  // Frameless, so there is no title bar with a close button; ButtClose takes its place.
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  auto* l = new QVBoxLayout(this);
  Panel1 = named<QLabel>(this, "Panel1", QStringLiteral("Пост"));
  l->addWidget(Panel1);
  StringGrid3 = named<QTableWidget>(this, "StringGrid3");
  StringGrid3->setColumnCount(5);
  StringGrid3->setRowCount(1);
  StringGrid3->horizontalHeader()->hide();
  StringGrid3->verticalHeader()->hide();
  StringGrid3->setColumnWidth(0, 35);
  StringGrid3->setColumnWidth(1, 200);
  StringGrid3->setColumnWidth(2, 120);
  // Column 3 holds the local row id and column 4 the global id. They are hidden but needed by the
  // handlers for choosing and deleting.
  StringGrid3->setColumnHidden(3, true);
  StringGrid3->setColumnHidden(4, true);
  StringGrid3->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGrid3->setSelectionMode(QAbstractItemView::SingleSelection);
  StringGrid3->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Delete starts the same removal as the button, with the same question first; for any other key
  // the hook returns false.
  onKey(StringGrid3, this, [this](QKeyEvent* k) {
    if (k->key() != Qt::Key_Delete) return false;
    StringGrid3KeyDown(k->key());
    return true;
  });
  l->addWidget(StringGrid3, 1);
  auto* buttons = new QHBoxLayout;
  SpeedButton1 = named<QToolButton>(this, "SpeedButton1", QStringLiteral("Новый"));
  // Choosing and deleting stay disabled until StringGrid3Click sees a row that has a name.
  SpeedButton5 = named<QToolButton>(this, "SpeedButton5", QStringLiteral("Выбрать")) | enabled(false);
  SpeedButton2 = named<QToolButton>(this, "SpeedButton2", QStringLiteral("Удалить")) | enabled(false);
  ButtClose = named<QToolButton>(this, "ButtClose", QStringLiteral("Закрыть"));
  for (QToolButton* b : {SpeedButton1, SpeedButton5, SpeedButton2, ButtClose}) buttons->addWidget(b);
  l->addLayout(buttons);
  auto guarded = [this](void (TFormListShablon::*handler)()) {
    return [this, handler] { runGuarded(this, [this, handler] { (this->*handler)(); }); };
  };
  connect(SpeedButton1, &QToolButton::clicked, this, guarded(&TFormListShablon::SpeedButton1Click));
  connect(SpeedButton5, &QToolButton::clicked, this, guarded(&TFormListShablon::SpeedButton5Click));
  connect(SpeedButton2, &QToolButton::clicked, this, guarded(&TFormListShablon::SpeedButton2Click));
  connect(ButtClose, &QToolButton::clicked, this, guarded(&TFormListShablon::ButtCloseClick));
  connect(StringGrid3, &QTableWidget::cellClicked, this, guarded(&TFormListShablon::StringGrid3Click));
  connect(StringGrid3, &QTableWidget::cellDoubleClicked, this,
          guarded(&TFormListShablon::StringGrid3DblClick));
  // Comes last because it works on the dialog's controls, which must all exist by then.
  tv::fitCaptions(this);
}

// Undoes the key hook set in the constructor, whose lambda holds this dialog's pointer.
TFormListShablon::~TFormListShablon() { detachHooks(this); }

// The old rows are removed before the post is checked, so without a post the grid is left blank
// rather than showing another post's templates. Each load for a post also forgets the current
// template, including the reloads after a deletion.
void TFormListShablon::ReadList() {
  StringGrid3->clearContents();
  StringGrid3->setRowCount(1);
  RequestsGlobals& g = requests();
  if (g.idpost_global.isEmpty()) {
    Ui::inform(QStringLiteral("Не выбран пост"), QString(), UiIcon::Information, this);
    return;
  }
  forgetTemplate();
  const QVector<postlists::TemplateRow> rows =
      postlists::postTemplates(Db::connection(DbFile::Sett), g.idpost_global, true);
  // An empty result still leaves one blank row, which has no name and so cannot be chosen or
  // deleted.
  StringGrid3->setRowCount(std::max<int>(1, rows.size()));
  for (int n = 0; n < rows.size(); ++n) {
    const QString cells[5] = {QString::number(n + 1), rows[n].name, rows[n].fileExcel, rows[n].id,
                              rows[n].idGlobal};
    for (int c = 0; c < 5; ++c) StringGrid3->setItem(n, c, new QTableWidgetItem(cells[c]));
  }
}

// Runs on mouse clicks only, so the handlers check the row's cells again instead of relying on the
// button state.
void TFormListShablon::StringGrid3Click() {
  const bool named = !cellText(StringGrid3, StringGrid3->currentRow(), 1).isEmpty();
  SpeedButton5->setEnabled(named);
  SpeedButton2->setEnabled(named);
}

void TFormListShablon::StringGrid3DblClick() {
  if (!cellText(StringGrid3, StringGrid3->currentRow(), 1).isEmpty()) SpeedButton5Click();
}

void TFormListShablon::StringGrid3KeyDown(int key) {
  if (key == Qt::Key_Delete) SpeedButton2Click();
}

// A new template is reported as a choice with no name or id: post_vubor is true while the template
// fields are empty.
void TFormListShablon::SpeedButton1Click() {
  forgetTemplate();
  requests().post_vubor = true;
  close();
}

// Differs from "new" only in post_vubor, which is the field a caller must test to tell the two
// apart.
void TFormListShablon::ButtCloseClick() {
  forgetTemplate();
  requests().post_vubor = false;
  close();
}

// Accepts the selected template only after its workbook has been checked. An entry without a
// workbook name, or whose workbook is missing, is dropped from the database and the dialog stays
// open for another choice.
void TFormListShablon::SpeedButton5Click() {
  const int row = StringGrid3->currentRow();
  // Copied before anything else because ReadList empties the grid, and the name is still needed
  // for the notice after it.
  const QString name = cellText(StringGrid3, row, 1), file = cellText(StringGrid3, row, 2),
                id = cellText(StringGrid3, row, 3);
  if (name.isEmpty() || id.isEmpty()) return;
  RequestsGlobals& g = requests();
  setAt(g.fileexcel_global, g.Tab_index, file);
  if (file.isEmpty()) {
    postlists::deleteTemplateRow(Db::connection(DbFile::Sett), id);
    ReadList();
    notice(QStringLiteral("Не верный шаблон:[") + name + u']');
    return;
  }
  QString path;
  switch (postlists::workbookState(posttpl::templateFolder(), file, &path)) {
    case postlists::WorkbookState::Usable:
      // Name and id are published only for a usable workbook, and before the dialog closes, so the
      // caller finds them complete.
      g.shablon_post_name = name;
      g.idshabpost_global = id;
      g.post_vubor = true;
      close();
      return;
    case postlists::WorkbookState::Missing:
      postlists::deleteTemplateRow(Db::connection(DbFile::Sett), id);
      ReadList();
      notice(QStringLiteral("Не верный размер файла ексель шаблон:[") + name + u']');
      return;
    case postlists::WorkbookState::Unreadable:
      // A lock or a permission problem is no reason to destroy a valid template.
      notice(QStringLiteral("Не верный размер файла ексель шаблон:[") + name + u']');
      return;
  }
}

// Asks the service to delete the template in the current row. It reads the grid, so it must run
// before the list is reloaded; when offline it does nothing and the local removal still goes on.
void TFormListShablon::DelShablonPostOwn() {
  if (!Connectivity::online()) return;
  service::Request r;
  r.readTimeoutMs = 5000;
  r.fields << QStringLiteral("ShabloDelPost=") + cellText(StringGrid3, StringGrid3->currentRow(), 4)
           << QStringLiteral("glident=") + shell().identity.global_ident;
  // Off the window thread; the reply is not examined and a failure is ignored.
  runWhilePainting<int>([r] {
    service::serviceRequest(r);
    return 0;
  });
}

// Removes the template for the service, the database and the disk in turn. The values are copied
// first, and an empty id, as in the blank row, ends it before the user is asked.
void TFormListShablon::SpeedButton2Click() {
  const int row = StringGrid3->currentRow();
  const QString name = cellText(StringGrid3, row, 1), file = cellText(StringGrid3, row, 2),
                id = cellText(StringGrid3, row, 3), idGlobal = cellText(StringGrid3, row, 4);
  if (id.isEmpty()) return;
  // "No" is the preset answer and anything but "Yes" cancels, so a stray Delete followed by Enter
  // removes nothing.
  if (Ui::ask(QStringLiteral("Удалить шаблон:") + name + u'?', QStringLiteral("Предупреждение!"),
              UiIcon::Warning, UiYes | UiNo, UiNo, this) != UiYes)
    return;
  // A template without a global id is removed locally only, with no request sent.
  if (!idGlobal.isEmpty()) DelShablonPostOwn();
  postlists::markTemplateRemoved(Db::connection(DbFile::Sett), id);
  // Only a bare name of the template folder is ever deleted.
  if (!file.isEmpty()) {
    const QString path = posttpl::resolveWorkbook(posttpl::templateFolder(), file);
    if (!path.isEmpty()) QFile::remove(path);
  }
  // The reload leaves no freshly clicked row, so both buttons wait for the next click.
  SpeedButton5->setEnabled(false);
  SpeedButton2->setEnabled(false);
  ReadList();
}
