/*
 * Builds the compose dialog and passes the finished letter to the tools window for sending.
 * Recipients are suggested from the settings database, the attachment path is kept in flattach,
 * and the send button hands over all fields together. The dialog is accepted only when the send
 * reports success. The two progress methods feed the bar with byte counts.
 */
#include "mail/FormEmail.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSqlQuery>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/Db.h"
#include "app/EventHooks.h"
#include "app/FitCaptions.h"
#include "app/FormInst.h"
#include "app/Ui.h"
#include "app/Widgets.h"
#include "app/Windows.h"
#include "common/Seams.h"

using tv::named;

TFormEmail::TFormEmail(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormEmail"));
  setWindowTitle(QStringLiteral("Новое письмо"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  auto* v = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  ComboMail = named<QComboBox>(this, "ComboMail");
  ComboMail->setEditable(true);
  // Typed addresses stay out of the list, which LoadAddresMail alone fills.
  ComboMail->setInsertPolicy(QComboBox::NoInsert);
  EditSub = named<QLineEdit>(this, "EditSub");
  form->addRow(QStringLiteral("Кому:"), ComboMail);
  form->addRow(QStringLiteral("Тема письма:"), EditSub);
  v->addLayout(form);
  MemoBody = named<QPlainTextEdit>(this, "MemoBody");
  MemoBody->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  v->addWidget(MemoBody, 1);
  auto* row = new QHBoxLayout;
  SpeedButton1 = named<QToolButton>(this, "SpeedButton1", QStringLiteral("Оправить"));
  SpeedButton2 = named<QToolButton>(this, "SpeedButton2", QStringLiteral("Вложение"));
  Label1 = named<QLabel>(this, "Label1", QStringLiteral("Идет отправка письма")) | tv::visible(false);
  ProgressBar1 = named<QProgressBar>(this, "ProgressBar1") | tv::visible(false);
  row->addWidget(SpeedButton1);
  row->addWidget(SpeedButton2);
  row->addWidget(Label1);
  row->addWidget(ProgressBar1, 1);
  v->addLayout(row);
  resize(560, 420);
  // Enter in "Кому:" goes on to the subject.
  const auto enterToSubject = [this](QKeyEvent* k) {
    // Key_Return is the main key, Key_Enter the one on the number pad.
    if (k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter) return false;
    if (QLineEdit* e = ComboMail->lineEdit()) e->deselect();
    EditSub->setFocus();
    return true;
  };
  // Hooked on both the combo and its inner line edit, as an editable combo shares its key input
  // between the two.
  tv::onKey(ComboMail, this, enterToSubject);
  if (ComboMail->lineEdit()) tv::onKey(ComboMail->lineEdit(), this, enterToSubject);
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
  connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
  tv::fitCaptions(this);
}

// The child widgets still exist at this point; the base class destructor deletes them after this
// body.
TFormEmail::~TFormEmail() { tv::detachHooks(this); }

void TFormEmail::LoadAddresMail() {
  // Clearing first keeps a second call from doubling the addresses. If the query fails, the list
  // stays empty and no message appears.
  ComboMail->clear();
  QSqlQuery q(tv::Db::connection(tv::DbFile::Sett));
  if (!q.exec(
          QStringLiteral("SELECT DISTINCT Email FROM ReadMailClient WHERE Email IS NOT NULL ORDER BY Email")))
    return;
  while (q.next()) ComboMail->addItem(q.value(0).toString());
  // An editable combo takes the first added item as its text; blanking it keeps a letter from
  // going to that address unchosen.
  ComboMail->setEditText(QString());
}

void TFormEmail::SpeedButton1Click() {
  const QString to = ComboMail->currentText();
  // The one check on the address is the "@"; without it the click does nothing and the dialog
  // stays open.
  if (!to.contains(QLatin1Char('@'))) return;
  TFormInst* inst = tv::windows().FormInst;
  if (!inst) return;
  // The window stays open with the letter when the send fails, so nothing typed is lost.
  if (inst->SendEmail(to, EditSub->text(), MemoBody->toPlainText(), flattach)) accept();
}

void TFormEmail::SpeedButton2Click() {
  const QString filter = QStringLiteral(
      "Text file (*.txt);;Excel (*.xlsx *.xls *.xls*);;PDF (*.pdf);;Word (*.doc*);;All files (*)");
  // The Excel entry is offered first, then the others.
  const QString path = tv::Ui::chooseOpenFile(QStringLiteral("Вложение"), tv::DataRoot::documentsFolder(),
                                              QStringLiteral("Excel (*.xlsx *.xls *.xls*);;") + filter, this);
  // Cancelling keeps the earlier attachment, and a new choice replaces it, since there is room for
  // one path.
  if (!path.isEmpty()) flattach = path;
}

void TFormEmail::ButtCloseClick() { close(); }

void TFormEmail::IdSMTP1WorkBegin(qint64 total) {
  // The bar counts in int, so a total of 3000000000 bytes is cut to 2147483647 instead of wrapping
  // to a negative number. A total of 0 makes Qt show a busy bar.
  ProgressBar1->setMaximum(static_cast<int>(std::min<qint64>(total, INT_MAX)));
}

void TFormEmail::IdSMTP1Work(qint64 done) {
  // Cut at the same limit as the maximum, so the value cannot pass the end of the bar for a cut
  // total.
  ProgressBar1->setValue(static_cast<int>(std::min<qint64>(done, INT_MAX)));
}
