/*
 * Builds a dialog with two grids and a text box and fills it for one commodity code. ReadTnved
 * asks the service for the code's records, parseIts cuts the reply into fields, and the records go
 * into StringGrid1 below its heading row; the local nomenclature then supplies the texts of Memo1.
 * A click on a record hands its code and country to ReadTnvedRsk. The filter lists are filled
 * separately, through a shared refill hook that serves the window made last.
 */
#include "nomenclature/FormViewTnved.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableWidget>

#include "app/Db.h"
#include "app/FitCaptions.h"
#include "app/PostClientLists.h"
#include "app/ShellGlobals.h"
#include "app/Widgets.h"
#include "common/myfunc.h"
#include "prices/ItsEdit.h"
#include "service/ServiceRequest.h"
#include "service/Tags.h"

namespace {

// The headings are ordinary cells of row 0, as the real headers are hidden, so data starts at row
// 1. There may be more columns than headings: StringGrid1 has 8 columns and 7 headings, the last
// column holding the id.
QTableWidget* headedGrid(QWidget* parent, const char* name, const QStringList& heads, int columns) {
  auto* g = new QTableWidget(1, columns, parent);
  g->setObjectName(QString::fromLatin1(name));
  g->horizontalHeader()->hide();
  g->verticalHeader()->hide();
  g->setEditTriggers(QAbstractItemView::NoEditTriggers);
  g->setSelectionBehavior(QAbstractItemView::SelectRows);
  for (int c = 0; c < heads.size(); ++c) g->setItem(0, c, new QTableWidgetItem(heads[c]));
  return g;
}

}  // namespace

TFormViewTnved::TFormViewTnved(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormViewTnved"));
  setWindowTitle(QStringLiteral("Просмотр тн вэд кода"));
  resize(897, 638);
  auto* outer = new QVBoxLayout(this);

  GroupBox1 = tv::named<QGroupBox>(this, "GroupBox1", QStringLiteral("Фильтра"));
  auto* fl = new QHBoxLayout(GroupBox1);
  ComboBox1 = tv::named<QComboBox>(GroupBox1, "ComboBox1");
  ComboBox2 = tv::named<QComboBox>(GroupBox1, "ComboBox2");
  DateTimePicker1 = tv::named<QDateEdit>(GroupBox1, "DateTimePicker1");
  DateTimePicker2 = tv::named<QDateEdit>(GroupBox1, "DateTimePicker2");
  for (QDateEdit* d : {DateTimePicker1, DateTimePicker2}) {
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
  }
  fl->addWidget(ComboBox1);
  fl->addWidget(ComboBox2);
  fl->addWidget(DateTimePicker1);
  fl->addWidget(DateTimePicker2);
  GroupBox1->setVisible(false);
  outer->addWidget(GroupBox1);

  StringGrid1 = headedGrid(
      this, "StringGrid1",
      {QStringLiteral("Код ТН ВЭД"), QStringLiteral("Описание"), QStringLiteral("ИТС"),
       QStringLiteral("Пост"), QStringLiteral("Дата"), QStringLiteral("Страна"), QStringLiteral("Валюта")},
      8);
  StringGrid1->setColumnHidden(7, true);  // the record's id
  outer->addWidget(StringGrid1, 3);
  StringGrid2 =
      headedGrid(this, "StringGrid2",
                 {QStringLiteral("Приказ"), QStringLiteral("Страна"), QStringLiteral("Брэнд"),
                  QStringLiteral("Ставка"), QStringLiteral("Ед. изм."), QStringLiteral("Уточнение")},
                 6);
  outer->addWidget(StringGrid2, 1);
  Memo1 = tv::named<QPlainTextEdit>(this, "Memo1");
  Memo1->setReadOnly(true);
  outer->addWidget(Memo1, 1);
  Button1 = tv::named<QPushButton>(this, "Button1", QStringLiteral("Закрыть"));
  outer->addWidget(Button1, 0, Qt::AlignRight);
  connect(Button1, &QPushButton::clicked, this, &QDialog::close);
  connect(StringGrid1, &QTableWidget::cellClicked, this, [this](int row, int) {
    // Row 0 is the heading row and names no record.
    if (row < 1) return;
    // item() returns null for a cell that was never filled, which is passed on as an empty string.
    const QTableWidgetItem* code = StringGrid1->item(row, 0);
    const QTableWidgetItem* country = StringGrid1->item(row, 5);
    ReadTnvedRsk(code ? code->text() : QString(), country ? country->text() : QString());
  });

  // The filter lists follow the directories: the newest window of this kind is refilled
  // whenever they change.
  static QPointer<TFormViewTnved> current;
  // A QPointer becomes null when its window is destroyed, so the hook below can outlive the window
  // and simply do nothing.
  current = this;
  // The hook is installed only once. It captures nothing and reads the static pointer, so a later
  // window takes over just by the assignment above.
  if (!tv::listsRefills().LoadPreCombo)
    tv::listsRefills().LoadPreCombo = [] {
      if (!current) return;
      const tv::IdentityGlobals& id = tv::shell().identity;
      current->LoadPreCombo(id.cntr_nmru, id.cntr_buk2, tv::lists().name_post_combo);
    };
  tv::fitCaptions(this);
}

void TFormViewTnved::LoadPreCombo(const QStringList& countryNames, const QStringList& countryCodes,
                                  const QStringList& posts) {
  ComboBox1->clear();
  ComboBox1->addItem(QStringLiteral("Все страны"));
  // Entry 0 of the names is skipped, its place being taken by the item for all countries. A name
  // "X" with the code "YY" becomes "X(YY)"; when the code list is shorter, value() gives an empty
  // code and the item reads "X()".
  for (int i = 1; i < countryNames.size(); ++i)
    ComboBox1->addItem(countryNames[i] + u'(' + countryCodes.value(i) + u')');
  ComboBox2->clear();
  ComboBox2->addItem(QStringLiteral("Все"));
  ComboBox2->addItems(posts);
  // clear() has dropped the earlier choice, so each refill puts both filters back to their first
  // item.
  ComboBox1->setCurrentIndex(0);
  ComboBox2->setCurrentIndex(0);
}

QVector<TViewTnvedIts> TFormViewTnved::parseIts(const QString& reply) {
  QVector<TViewTnvedIts> out;
  // Builds both marks from the bare name, "TN" giving "<TN>" and "</TN>". The currency cannot use
  // it, because its closing mark has another name.
  auto tag = [](const char* name, const QString& r) {
    const QString n = QString::fromLatin1(name);
    return myfunc::FindTag2(u'<' + n + u'>', QStringLiteral("</") + n + u'>', r);
  };
  for (const QString& r : myfunc::SplitRecords(reply)) {
    TViewTnvedIts i;
    i.tn = tag("TN", r);
    i.nt = tag("NT", r);
    i.its = tag("ITS", r);
    i.dbg = tag("DBG", r);
    i.id = tag("ID", r);
    i.dbe = tag("DBE", r);
    i.izm = tag("IZM", r);
    i.ips = tag("IPS", r);
    i.cnr = tag("CNR", r);
    i.val = myfunc::FindTag2(QStringLiteral("<VAL>"), QStringLiteral("</AC>"), r);
    out << i;
  }
  return out;
}

// The result tells only whether the request succeeded; a code unknown to the local nomenclature
// still gives true, with Memo1 empty.
bool TFormViewTnved::ReadTnved(const QString& code) {
  tv::service::Request request;
  request.fields << QStringLiteral("FNDGL=") + tv::shell().identity.global_ident
                 << QStringLiteral("TNITS=") + code;
  request.readTimeoutMs = 8000;
  // Off the window thread: the window keeps painting and takes no input until the reply.
  const tv::service::Result result = tv::its::awaitRequest(request);
  // Left before anything is touched, so Memo1 also keeps its earlier text.
  if (!result.ok) return false;
  const QVector<TViewTnvedIts> records = parseIts(result.body);
  // One row more than the records, for the headings: 3 records make rows 0 to 3, and none leaves
  // just row 0. Surplus rows of an earlier reply are dropped.
  StringGrid1->setRowCount(1 + int(records.size()));
  for (int i = 0; i < records.size(); ++i) {
    const TViewTnvedIts& r = records[i];
    // The order has to match the headings. The click handler reads the code from column 0 and the
    // country from column 5, and column 7 is the hidden id.
    const QStringList cells{myfunc::FormatTnv(r.tn),
                            r.nt,
                            r.its + u' ' + r.izm,
                            r.ips,
                            r.dbg + QStringLiteral(" - ") + r.dbe,
                            r.cnr,
                            r.val,
                            r.id};
    // setItem takes ownership of the new item and deletes the one it replaces.
    for (int c = 0; c < cells.size(); ++c) StringGrid1->setItem(i + 1, c, new QTableWidgetItem(cells[c]));
  }

  // The code's texts from the local nomenclature, the code compared as a value.
  Memo1->clear();
  QSqlQuery q(tv::Db::connection(tv::DbFile::Base));
  // The left join keeps a code that has no group, its group text then being null. If a code occurs
  // more than once, the row with the lowest Id is used.
  q.prepare(QStringLiteral(
      "SELECT c.infotnved, c.edizm, c.stavka, g.infogroups, c.notes FROM codstnved c "
      "LEFT JOIN tnvedgroups g ON g.Id = c.IdGroup WHERE c.codtnved = ? ORDER BY c.Id LIMIT 1"));
  QString bare = code;
  // The query compares the whole value, so the spaces of a formatted code must go first.
  bare.remove(u' ');
  q.addBindValue(bare);
  if (q.exec() && q.next()) {
    Memo1->appendPlainText(QStringLiteral("Описание кода:") + q.value(0).toString());
    Memo1->appendPlainText(QStringLiteral("Ед. измерения:") + q.value(1).toString());
    Memo1->appendPlainText(QStringLiteral("Пошлина ставка:") + q.value(2).toString());
    Memo1->appendPlainText(q.value(3).toString());
    Memo1->appendPlainText(QStringLiteral("Коментарий:") + q.value(4).toString());
  }
  return true;
}

// The risk profiles of a row: the risk request of the agreed-price tab serves it; this
// window is never shown, so the grid stays as it is.

