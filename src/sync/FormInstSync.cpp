// Tools window members of the template exchange: the page "Шаблоны" with the local post
// templates beside those the service holds for this workstation. The page's tab stays
// hidden; its lists are filled at every opening of the window.
#include <QApplication>
#include <QBrush>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMetaObject>
#include <QPainter>
#include <QPointer>
#include <QSqlError>
#include <QSqlQuery>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/Db.h"
#include "app/EventHooks.h"
#include "app/FormInst.h"
#include "app/GridCells.h"
#include "app/ShellGlobals.h"
#include "app/Ui.h"
#include "app/WindowThread.h"
#include "app/Worker.h"
#include "common/Seams.h"
#include "common/myfunc.h"
#include "requests/PostTemplates.h"
#include "service/ServiceRequest.h"
#include "service/Tags.h"
#include "sync/ShablonListDelegate.h"

using tv::cellText;
using tv::setCell;

namespace {

// The newest server list asked for; an older reply is dropped.
int latestServerList = 0;

// Fetches the service's list for one opening of the window and hands it to the window
// thread; it never touches a widget.
class TMyThreadShablonList : public tv::TMyThreadBase {
 public:
  TMyThreadShablonList(TFormInst* window, int request) : window_(window), request_(request) {}

 protected:
  // Runs on the worker: one blocking exchange, then a queued call that carries the outcome to the
  // window thread. Failures are passed on too, so that ApplyShablonListServer can report them.
  void Execute() override {
    tv::service::Request req;
    req.fields = {QStringLiteral("ZAPSBL=") + tv::shell().identity.global_ident};
    req.acceptCharset = QStringLiteral("utf8");
    req.readTimeoutMs = 5000;
    req.decoding = tv::service::ReplyDecoding::Text;
    const tv::service::Result r = tv::service::serviceRequest(req);
    if (Terminated()) return;
    // Copied into locals so that the queued call does not depend on this worker still existing.
    // The QPointer turns null if the window is destroyed first, and the reply is then dropped.
    QPointer<TFormInst> w = window_;
    const int request = request_;
    QMetaObject::invokeMethod(
        qApp,
        [w, request, r] {
          if (w) w->ApplyShablonListServer(request, r.ok, r.body);
        },
        Qt::QueuedConnection);
  }

 private:
  QPointer<TFormInst> window_;
  int request_;
};

// Builds a read-only list that selects whole rows. `widths` covers the leading visible columns and
// must not hold more entries than `columns`; the columns after them are hidden and carry data that
// the handlers look up by row.
QTableWidget* makeGrid(QWidget* parent, const char* name, std::initializer_list<int> widths, int columns) {
  auto* g = new QTableWidget(parent);
  g->setObjectName(QString::fromLatin1(name));
  g->setColumnCount(columns);
  g->setRowCount(2);
  g->horizontalHeader()->setVisible(false);
  g->verticalHeader()->setVisible(false);
  g->setSelectionBehavior(QAbstractItemView::SelectRows);
  g->setSelectionMode(QAbstractItemView::SingleSelection);
  g->setEditTriggers(QAbstractItemView::NoEditTriggers);
  int c = 0;
  for (int w : widths) g->setColumnWidth(c++, w);
  // Continues from where the widths ended: four widths with seven columns hide columns 4, 5 and 6.
  for (; c < columns; ++c) g->setColumnHidden(c, true);
  return g;
}

}  // namespace

// Deleted templates in red with white text, the selected row in light blue; the text
// 2 pixels in from the cell's corner.
void tv::ShablonListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
  // Column 6 is hidden and holds "True" or "False" as ReadShablonList writes it. Each cell looks
  // it up through its own row, so the whole row gets one colour.
  const bool deleted = index.sibling(index.row(), 6).data().toString() == QLatin1String("True");
  QColor back = deleted ? QColor(255, 91, 91) : option.palette.color(QPalette::Base);
  const QColor text = deleted ? QColor(Qt::white) : QColor(Qt::black);
  // Replaces only the background: a selected deleted row keeps its white text.
  if (option.state & QStyle::State_Selected) back = QColor(151, 209, 249);
  painter->save();
  painter->fillRect(option.rect, back);
  painter->setPen(text);
  painter->setFont(option.font);
  const QRect r = option.rect.adjusted(2, 2, 0, 0);
  painter->drawText(r, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, index.data().toString());
  painter->restore();
}

// Creates the page's widgets on first use. Both list readers call it before they touch a grid, so
// either may come first.
void TFormInst::BuildShablonPage() {
  // StringGrid8 doubles as the mark that the page is built, which keeps repeated openings from
  // adding a second set of widgets.
  if (StringGrid8 || !TabSheet6) return;
  auto* outer = qobject_cast<QVBoxLayout*>(TabSheet6->layout());
  if (!outer) outer = new QVBoxLayout(TabSheet6);
  GroupBox9 = new QGroupBox(QStringLiteral("Посты"), TabSheet6);
  GroupBox9->setObjectName(QStringLiteral("GroupBox9"));
  auto* lists = new QHBoxLayout(GroupBox9);
  auto* left = new QVBoxLayout;
  Panel47 = new QLabel(QStringLiteral("Локально"), GroupBox9);
  Panel47->setObjectName(QStringLiteral("Panel47"));
  Panel47->setAlignment(Qt::AlignCenter);
  StringGrid8 = makeGrid(GroupBox9, "StringGrid8", {35, 158, 106, 175}, 7);
  // A view does not take ownership of its delegate, so the grid is made its parent and deletes it.
  // The server grid keeps the default painting, as it has no deletion mark.
  StringGrid8->setItemDelegate(new tv::ShablonListDelegate(StringGrid8));
  tv::onKey(StringGrid8, this, [this](QKeyEvent* k) {
    const QString text = k->text();
    // Only a single '.' or Escape (character 27) is handled here; other keys return false.
    if (text.size() != 1 || (text[0] != u'.' && text[0] != QChar(27))) return false;
    StringGrid8KeyPress(text[0]);
    return true;
  });
  connect(StringGrid8, &QTableWidget::cellDoubleClicked, this, [this] { StringGrid8DblClick(); });
  left->addWidget(Panel47);
  left->addWidget(StringGrid8, 1);
  auto* right = new QVBoxLayout;
  Panel48 = new QLabel(QStringLiteral("Сервер"), GroupBox9);
  Panel48->setObjectName(QStringLiteral("Panel48"));
  Panel48->setAlignment(Qt::AlignCenter);
  StringGrid9 = makeGrid(GroupBox9, "StringGrid9", {35, 146, 106, 173}, 6);
  right->addWidget(Panel48);
  right->addWidget(StringGrid9, 1);
  lists->addLayout(left, 1);
  lists->addLayout(right, 1);
  outer->addWidget(GroupBox9, 1);
  SpeedButton13 = new QToolButton(TabSheet6);
  SpeedButton13->setObjectName(QStringLiteral("SpeedButton13"));
  SpeedButton13->setText(QStringLiteral("Синхронизация"));
  outer->addWidget(SpeedButton13, 0, Qt::AlignLeft);
}

// Refills the local list from the settings database. The rows are read into memory first, because
// the grid needs its row count before the cells are set. If the query fails, the error is shown
// and the list ends up like an empty one.
void TFormInst::ReadShablonList() {
  TV_WINDOW_THREAD();
  BuildShablonPage();
  myfunc::ClearTableGrid(StringGrid8);
  struct Row {
    QString id, post, name, file;
    bool deleted;
  };
  QVector<Row> rows;
  QSqlQuery q(tv::Db::connection(tv::DbFile::Sett));
  if (q.exec(QStringLiteral(
          "SELECT Id, IdPost, ShablonNames, FileExcel, DelTrue FROM ShablonsPost ORDER BY Id"))) {
    while (q.next())
      rows.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                   q.value(4).toInt() != 0});
  } else {
    ShowMainInfo2(QStringLiteral("Ошибка чтения шаблонов: ") + q.lastError().text());
  }
  // An empty list still has two rows, as makeGrid sets up.
  StringGrid8->setRowCount(rows.isEmpty() ? 2 : int(rows.size()));
  for (int i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    QString postName;
    // Post names come from the main post grid, with the id in column 6 and the name in column 1.
    // Without that grid, or without a match, the name cell stays empty.
    if (SGPost)
      for (int p = 0; p < SGPost->rowCount(); ++p)
        if (cellText(SGPost, p, 6) == r.post) postName = cellText(SGPost, p, 1);  // the last match wins
    setCell(StringGrid8, i, 0, QString::number(i + 1));
    setCell(StringGrid8, i, 1, postName);
    setCell(StringGrid8, i, 2, r.name);
    setCell(StringGrid8, i, 3, r.file);
    // Columns 4 to 6 are hidden: the post id, the template's Id that deletion needs, and the
    // deletion mark the delegate reads.
    setCell(StringGrid8, i, 4, r.post);
    setCell(StringGrid8, i, 5, r.id);
    setCell(StringGrid8, i, 6, r.deleted ? QStringLiteral("True") : QStringLiteral("False"));
  }
  StringGrid8->viewport()->update();
}

// The list is fetched off the window thread, so the window opens at once; the right
// list fills when the reply arrives.
void TFormInst::ReadShablonListServer() {
  TV_WINDOW_THREAD();
  BuildShablonPage();
  myfunc::ClearTableGrid(StringGrid9);
  // Raised before the connection check, so even an opening without a connection makes a reply
  // still under way outdated.
  const int request = ++latestServerList;
  if (!tv::Connectivity::online()) {
    ShowMainInfo2(QStringLiteral("Нет соединения с интернетом"));
    return;
  }
  (new TMyThreadShablonList(this, request))->startDetached();
}

// Fills the right list from a reply, on the window thread. Its `request` must still be the newest
// one: if the window is opened twice quickly, requests 1 and 2 run side by side and only the reply
// to 2 is shown, whichever arrives first.
void TFormInst::ApplyShablonListServer(int request, bool ok, const QString& reply) {
  TV_WINDOW_THREAD();
  if (request != latestServerList || !StringGrid9) return;  // an earlier opening's answer
  if (!ok) {
    ShowMainInfo2(QStringLiteral("Ошибка чтения list шаблонов!"));
    return;
  }
  // An empty reply is no error: the list stays as ReadShablonListServer cleared it.
  if (reply.isEmpty()) return;
  const QStringList records = myfunc::SplitRecords(reply);
  // A reply without any "<br>" has no records and leaves one row.
  StringGrid9->setRowCount(qMax(1, int(records.size())));
  // The order is the column order: tags[t] fills column t + 1, so "NMP" goes to column 1 and "IDS"
  // to the hidden column 5.
  static const char* const tags[] = {"NMP", "SBN", "FLS", "IDP", "IDS"};
  for (int i = 0; i < records.size(); ++i) {
    setCell(StringGrid9, i, 0, QString::number(i + 1));
    for (int t = 0; t < 5; ++t) {
      const QString tag = QString::fromLatin1(tags[t]);
      // For t = 0 this reads between "<NMP>" and "</NMP>" within this record only, so a missing
      // tag leaves an empty cell and cannot pick up the next record's value.
      setCell(StringGrid9, i, t + 1,
              myfunc::FindTag2(u'<' + tag + u'>', QStringLiteral("</") + tag + u'>', records[i]));
    }
  }
}

// Opens the row's workbook in the desktop's spreadsheet program: an Excel name (the
// extension holds "xls", letter case counting), a plain file name, and the file there.
void TFormInst::StringGrid8DblClick() {
  TV_WINDOW_THREAD();
  if (!StringGrid8) return;
  const QString file = cellText(StringGrid8, StringGrid8->currentRow(), 3);
  // A substring test, so "xlsx" and "xlsm" pass as well as "xls", while "XLS" does not.
  if (file.isEmpty() || !myfunc::ExtFile(file).contains(QLatin1String("xls"))) return;
  // Checked before the name is joined to the folder, since the path is meant to name a file
  // directly in the template folder.
  if (!tv::posttpl::isBareName(file)) return;
  const QString path = tv::posttpl::templateFolder() + u'/' + file;
  if (!QFile::exists(path)) return;
  tv::Ui::openFile(path);
}

// Escape only shows a box; '.' asks whether to delete the selected template. Deleting marks the
// database row first, then removes the workbook, and the list is read again at the end.
void TFormInst::StringGrid8KeyPress(QChar key) {
  TV_WINDOW_THREAD();
  if (!StringGrid8) return;
  if (key == QChar(27)) {
    tv::Ui::inform(QStringLiteral("ESC"), QString(), tv::UiIcon::None, this);
    return;
  }
  if (key != u'.') return;
  const int row = StringGrid8->currentRow();
  const QString id = cellText(StringGrid8, row, 5);
  // A row without an id, such as the blank ones of an empty list, has nothing to delete.
  if (id.isEmpty()) return;
  // No is the preset answer.
  const int answer = tv::Ui::ask(QStringLiteral("Удалить шаблон поста:") + cellText(StringGrid8, row, 2) + u'?',
                                 QStringLiteral("Предупреждение!"), tv::UiIcon::Warning, tv::UiYes | tv::UiNo,
                                 tv::UiNo, this);
  if (answer == tv::UiYes) {
    // Local only: the service keeps its copy and the field rows stay.
    QSqlQuery q(tv::Db::connection(tv::DbFile::Sett));
    // The row is marked, not removed, so the template comes back in the next reading with DelTrue
    // set and is painted red.
    q.prepare(QStringLiteral("UPDATE ShablonsPost SET DelTrue = 1 WHERE Id = ?"));
    q.addBindValue(id.toLongLong());
    // The workbook goes only once the row is marked: a template that stays in the list
    // keeps its workbook.
    if (!q.exec() || q.numRowsAffected() < 1) {
      // Also reached when the statement ran but matched no row, for example because the Id is gone
      // from the table; the error text can then be empty.
      qWarning("templates: marking %s failed: %s", qPrintable(id), qPrintable(q.lastError().text()));
      tv::Ui::inform(QStringLiteral("Не удалось удалить шаблон поста: запись в базе данных не изменена."),
                     QStringLiteral("Ошибка"), tv::UiIcon::Error, this);
    } else {
      setCell(StringGrid8, row, 6, QStringLiteral("True"));
      // Taken from the grid before ReadShablonList below refills it.
      const QString file = cellText(StringGrid8, row, 3);
      if (tv::posttpl::isBareName(file)) {
        const QString path = tv::posttpl::templateFolder() + u'/' + file;
        // The workbook may already be missing, for instance when the template was deleted before;
        // the mark stands either way.
        if (QFile::exists(path)) QFile::remove(path);
      }
    }
  }
  StringGrid8->viewport()->update();
  // Runs after a No and after a failed update too, so the list again shows what the database
  // holds.
  ReadShablonList();
}
