/*
 * Shows one client's templates in a modal dialog and leaves the user's decision in the shared
 * globals of tv::inv(). ReadListClient fills the grid from the Sett database for idclient_global,
 * which has to be set before the call. A choice or a new template ends in accept() with
 * client_vubor true, the close button in reject() with it false. Deleting keeps the dialog open
 * and reads the list again. The row's ids travel in hidden grid columns, from which the handlers
 * read them back.
 */
#include "invoices/FormListShablonClient.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/Db.h"
#include "app/FitCaptions.h"
#include "app/Guard.h"
#include "app/ServiceWait.h"
#include "app/ShellGlobals.h"
#include "app/Ui.h"
#include "app/Widgets.h"
#include "invoices/ClientTemplates.h"
#include "invoices/InvoiceGlobals.h"

namespace {

QToolButton* button(QWidget* parent, const char* name, const QString& caption) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setText(caption);
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  return b;
}

}  // namespace

TFormListShablonClient::TFormListShablonClient(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormListShablonClient"));
  setWindowTitle(QStringLiteral("Список шаблонов"));
  setModal(true);
  resize(420, 320);
  auto* l = new QVBoxLayout(this);
  Label1 = tv::named<QLabel>(this, "Label1", QStringLiteral("Клиенты"));
  l->addWidget(Label1);

  // The grid starts with one blank row, the same look ReadListClient gives an empty list.
  StringGrid3 = new QTableWidget(1, 5, this);
  StringGrid3->setObjectName(QStringLiteral("StringGrid3"));
  StringGrid3->horizontalHeader()->setVisible(false);
  StringGrid3->verticalHeader()->setVisible(false);
  StringGrid3->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGrid3->setSelectionMode(QAbstractItemView::SingleSelection);
  StringGrid3->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid3->setColumnWidth(0, 32);
  StringGrid3->setColumnWidth(1, 300);
  // Hidden, not dropped: SpeedButton5Click and SpeedButton2Click take the template's two ids from
  // these cells.
  StringGrid3->setColumnHidden(3, true);
  StringGrid3->setColumnHidden(4, true);
  StringGrid3->horizontalHeader()->setStretchLastSection(false);
  l->addWidget(StringGrid3, 1);

  auto* row = new QHBoxLayout;
  SpeedButton5 = button(this, "SpeedButton5", QStringLiteral("Выбрать"));
  SpeedButton1 = button(this, "SpeedButton1", QStringLiteral("Новый"));
  SpeedButton2 = button(this, "SpeedButton2", QStringLiteral("Удалить"));
  ButtClose = tv::named<QPushButton>(this, "ButtClose", QStringLiteral("Закрыть"));
  // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then press
  // this one and close the list.
  ButtClose->setAutoDefault(false);
  for (QWidget* w : std::initializer_list<QWidget*>{SpeedButton5, SpeedButton1, SpeedButton2})
    row->addWidget(w);
  row->addStretch();
  row->addWidget(ButtClose);
  l->addLayout(row);
  // These two need a named row; StringGrid3Click enables them once there is one.
  SpeedButton5->setEnabled(false);
  SpeedButton2->setEnabled(false);

  // Turns a member function into a slot that runs inside tv::runGuarded. The slot takes no
  // parameters, so Qt drops the row and column that the grid's signals carry, and the handlers ask
  // the grid for its current row instead.
  auto guarded = [this](void (TFormListShablonClient::*f)()) {
    return [this, f] { tv::runGuarded(this, [this, f] { (this->*f)(); }); };
  };
  connect(StringGrid3, &QTableWidget::cellClicked, this, guarded(&TFormListShablonClient::StringGrid3Click));
  // Moving by keyboard changes the current cell without a click, while a click on the cell that is
  // already current changes nothing; with both signals connected the buttons follow either way.
  connect(StringGrid3, &QTableWidget::currentCellChanged, this,
          guarded(&TFormListShablonClient::StringGrid3Click));
  connect(StringGrid3, &QTableWidget::cellDoubleClicked, this,
          guarded(&TFormListShablonClient::StringGrid3DblClick));
  connect(SpeedButton5, &QToolButton::clicked, this, guarded(&TFormListShablonClient::SpeedButton5Click));
  connect(SpeedButton1, &QToolButton::clicked, this, guarded(&TFormListShablonClient::SpeedButton1Click));
  connect(SpeedButton2, &QToolButton::clicked, this, guarded(&TFormListShablonClient::SpeedButton2Click));
  connect(ButtClose, &QPushButton::clicked, this, guarded(&TFormListShablonClient::ButtCloseClick));
  tv::fitCaptions(this);
}

// A cell that was never filled has no item and reads as empty text, which the handlers treat as a
// row without a template.
QString TFormListShablonClient::cellText(int row, int col) const {
  const QTableWidgetItem* item = StringGrid3->item(row, col);
  return item ? item->text() : QString();
}

int TFormListShablonClient::currentRow() const { return StringGrid3->currentRow(); }

void TFormListShablonClient::ReadListClient() {
  auto& g = tv::inv();
  // The old rows go and the buttons are disabled before the checks below, so an early return
  // leaves no earlier client's templates to pick.
  StringGrid3->clearContents();
  StringGrid3->setRowCount(1);
  SpeedButton5->setEnabled(false);
  SpeedButton2->setEnabled(false);
  if (g.idclient_global.isEmpty()) {
    tv::Ui::inform(QStringLiteral("Не выбран клиент"), QString(), tv::UiIcon::None, this);
    return;
  }
  g.shablon_name.clear();
  g.idshabclient_global.clear();
  QVector<tv::clienttpl::ListRow> rows;
  QString error;
  if (!tv::clienttpl::listTemplates(tv::Db::connection(tv::DbFile::Sett), g.idclient_global, &rows, &error)) {
    tv::Ui::error(QStringLiteral("Ошибка чтения шаблонов клиента: ") + error, this);
    return;
  }
  // With no templates one row remains. Its cells have no items after clearContents, so its name
  // reads as empty and the buttons stay disabled.
  StringGrid3->setRowCount(qMax(1, int(rows.size())));
  for (int i = 0; i < rows.size(); ++i) {
    // The order here is the column order that other methods rely on: 1 is the name, 3 the id, 4
    // the service id.
    const QStringList texts{QString::number(i + 1), rows[i].name, QString(), rows[i].id,
                            QString::number(rows[i].globalId)};
    for (int c = 0; c < texts.size(); ++c) StringGrid3->setItem(i, c, new QTableWidgetItem(texts[c]));
  }
  // Leaves no current cell: currentRow() is then -1 and the user has to pick a template before
  // choosing or deleting.
  StringGrid3->setCurrentCell(-1, -1);
}

void TFormListShablonClient::StringGrid3Click() {
  const bool named = currentRow() >= 0 && !cellText(currentRow(), 1).isEmpty();
  SpeedButton5->setEnabled(named);
  SpeedButton2->setEnabled(named);
}

void TFormListShablonClient::StringGrid3DblClick() {
  // Goes through the button's click(), which does nothing while the button is disabled, so a
  // double click obeys the same rule as the button.
  if (currentRow() >= 0 && !cellText(currentRow(), 1).isEmpty()) SpeedButton5->click();
}

void TFormListShablonClient::SpeedButton5Click() {
  const int row = currentRow();
  if (row < 0) return;
  const QString name = cellText(row, 1), id = cellText(row, 3);
  // Both texts are checked before the globals are touched, so a blank row neither changes them nor
  // closes the dialog.
  if (name.isEmpty() || id.isEmpty()) return;
  auto& g = tv::inv();
  g.shablon_name = name;
  g.idshabclient_global = id;
  g.client_vubor = true;
  accept();
}

void TFormListShablonClient::SpeedButton1Click() {
  auto& g = tv::inv();
  // An empty id together with client_vubor true is what tells a new template from a chosen one;
  // ButtCloseClick leaves the same empty texts but sets the flag to false.
  g.shablon_name.clear();
  g.idshabclient_global.clear();
  g.client_vubor = true;
  accept();
}

void TFormListShablonClient::ButtCloseClick() {
  auto& g = tv::inv();
  g.shablon_name.clear();
  g.idshabclient_global.clear();
  g.client_vubor = false;
  reject();
}

void TFormListShablonClient::SpeedButton2Click() {
  if (tv::waitingOnWorker()) return;  // a deletion notice is on its way
  const int row = currentRow();
  if (row < 0) return;
  const QString id = cellText(row, 3);
  if (id.isEmpty()) return;
  const int answer = tv::Ui::ask(QStringLiteral("Удалить шаблон:") + cellText(row, 1) + QStringLiteral("?"),
                                 QStringLiteral("Предупреждение!"), tv::UiIcon::Warning, tv::UiYes | tv::UiNo,
                                 tv::UiNo, this);
  // An answer other than Yes leaves the template, the list and the selection as they were.
  if (answer != tv::UiYes) return;
  // The service id is read while the row still exists, since ReadListClient below replaces the
  // cells. The notice goes out before the local mark, and its outcome is not looked at here.
  const QString globalId = cellText(row, 4);
  if (!globalId.isEmpty()) DelShablonClient(globalId);
  QString error;
  if (!tv::clienttpl::markDeleted(tv::Db::connection(tv::DbFile::Sett), id, &error)) {
    tv::Ui::error(QStringLiteral("Не удалось удалить шаблон: ") + error, this);
    // When the mark fails the list is not read again, so the row and its selection stay.
    return;
  }
  SpeedButton5->setEnabled(false);
  SpeedButton2->setEnabled(false);
  // Reading again renumbers the remaining rows and also empties shablon_name and
  // idshabclient_global.
  ReadListClient();
}

void TFormListShablonClient::DelShablonClient(const QString& globalId) {
  // The notice carries the template's service id and this program's own global_ident.
  tv::clienttpl::sendDeletionNotice(globalId, tv::shell().identity.global_ident);
}
