/*
 * Builds the editor for one agreed price, fills its lists from the shared identity and post data,
 * and shows the risk records for a code and country. The constructor only creates and connects the
 * widgets; FillCombos() has to run once the shared lists are loaded. Saving goes to
 * TFormInst::SaveIts(), which reads the fields back and turns combo positions into ids, so the
 * order of the lists here matters there.
 */
#include "prices/FormIts.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/FitCaptions.h"
#include "app/FormInst.h"
#include "app/Guard.h"
#include "app/IdentityGlobals.h"
#include "app/PostClientLists.h"
#include "app/ShellGlobals.h"
#include "app/Widgets.h"
#include "common/Seams.h"
#include "prices/ItsEdit.h"
#include "prices/PricesGlobals.h"
#include "service/Gate.h"
#include "service/Tags.h"

using tv::named;

namespace {

// A memo that keeps at most 255 characters.
QPlainTextEdit* memo(QWidget* parent, const char* name) {
  auto* m = named<QPlainTextEdit>(parent, name);
  m->setFixedHeight(60);
  // setPlainText() fires textChanged again, but the second pass finds 255 characters and stops. A
  // paste of 300 keeps the first 255; the cursor is then moved to the end because replacing the
  // text puts it at the start.
  QObject::connect(m, &QPlainTextEdit::textChanged, m, [m] {
    const QString t = m->toPlainText();
    if (t.size() > 255) {
      m->setPlainText(t.left(255));
      m->moveCursor(QTextCursor::End);
    }
  });
  return m;
}

}  // namespace

TFormIts::TFormIts(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormIts"));
  setWindowTitle(QStringLiteral("Добавить согласованный уровень цен"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  resize(501, 601);
  auto* outer = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  Edit1 = named<QLineEdit>(this, "Edit1");
  Memo1 = memo(this, "Memo1");
  Edit3 = named<QLineEdit>(this, "Edit3");
  Edit2 = named<QLineEdit>(this, "Edit2");
  Edit4 = named<QLineEdit>(this, "Edit4");
  ComboBox1 = named<QComboBox>(this, "ComboBox1");
  ComboBox2 = named<QComboBox>(this, "ComboBox2");
  Edit5 = named<QLineEdit>(this, "Edit5");
  ComboBox4 = named<QComboBox>(this, "ComboBox4");
  ComboBox4->addItems({QStringLiteral("0"), QStringLiteral("1")});
  ComboBox4->setCurrentIndex(0);
  DateTimePicker1 = named<QDateTimeEdit>(this, "DateTimePicker1");
  DateTimePicker1->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
  DateTimePicker1->setDisplayFormat(QStringLiteral("d MMMM yyyy 'г.'"));
  DateTimePicker1->setCalendarPopup(true);
  // The display format shows no time, yet the save sends the whole date and time, including this
  // one second past midnight.
  DateTimePicker1->setDateTime(QDateTime(tv::Clock::today(), QTime(0, 0, 1)));
  Edit6 = named<QLineEdit>(this, "Edit6");
  ComboBox3 = named<QComboBox>(this, "ComboBox3");
  Memo2 = memo(this, "Memo2");
  // Users may type their own text, but NoInsert keeps it out of the lists; an added entry would
  // shift the positions that the save turns into ids.
  for (QComboBox* c : {ComboBox1, ComboBox2, ComboBox3, ComboBox4}) {
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
  }
  form->addRow(QStringLiteral("Код тн вэд"), Edit1);
  form->addRow(QStringLiteral("Наименование"), Memo1);
  form->addRow(QStringLiteral("Марка / Брэнд"), Edit3);
  form->addRow(QStringLiteral("Производитель"), Edit2);
  form->addRow(QStringLiteral("Описание группы"), Edit4);
  form->addRow(QStringLiteral("Валюта"), ComboBox1);
  form->addRow(QStringLiteral("Страна"), ComboBox2);
  form->addRow(QStringLiteral("Ед. измерения"), Edit5);
  form->addRow(QStringLiteral("Признак сезонности"), ComboBox4);
  form->addRow(QStringLiteral("Дата согласования"), DateTimePicker1);
  form->addRow(QStringLiteral("Цена"), Edit6);
  form->addRow(QStringLiteral("Пост"), ComboBox3);
  form->addRow(QStringLiteral("Коментарий"), Memo2);
  outer->addLayout(form);
  StringGrid2 = named<QTableWidget>(this, "StringGrid2");
  StringGrid2->setColumnCount(5);
  // Row 0 serves as the caption row and is filled by ReadTnvedRsk(), which is why both built-in
  // headers are hidden.
  StringGrid2->setRowCount(2);
  StringGrid2->verticalHeader()->setVisible(false);
  StringGrid2->horizontalHeader()->setVisible(false);
  StringGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
  const int widths[] = {20, 126, 63, 132, 131};
  for (int c = 0; c < 5; ++c) StringGrid2->setColumnWidth(c, widths[c]);
  outer->addWidget(StringGrid2, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  SpeedButton2 = named<QToolButton>(this, "SpeedButton2", QStringLiteral("Сохранить"));
  SpeedButton1 = named<QToolButton>(this, "SpeedButton1", QStringLiteral("Закрыть"));
  buttons->addWidget(SpeedButton2);
  buttons->addWidget(SpeedButton1);
  outer->addLayout(buttons);

  connect(SpeedButton2, &QToolButton::clicked, this,
          [this] { tv::runGuarded(this, [this] { SpeedButton2Click(); }); });
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
  connect(Edit6, &QLineEdit::textChanged, this, [this] { Edit6Change(); });
  connect(Edit6, &QLineEdit::editingFinished, this, [this] { Edit6Exit(); });
  tv::fitCaptions(this);
}

// Also resets the choices to the first entries and the date to today, so values of an existing
// price have to be set after this call. ComboBox4 keeps its fixed entries and its choice.
void TFormIts::FillCombos() {
  const auto& id = tv::shell().identity;
  ComboBox3->clear();
  ComboBox3->addItems(tv::lists().name_post_combo);
  ComboBox2->clear();
  // Starts at 1 because entry 0 is not offered; the save adds the 1 back. Stopping at the shorter
  // list keeps both lookups in range.
  for (int i = 1; i < id.cntr_nmru.size() && i < id.cntr_buk2.size(); ++i)
    ComboBox2->addItem(id.cntr_nmru[i] + u'(' + id.cntr_buk2[i] + u')');
  ComboBox1->clear();
  // Starts at 0, so a combo position is directly the position in val_id.
  for (int i = 0; i < id.val_buk.size() && i < id.val_id.size(); ++i)
    ComboBox1->addItem(id.val_buk[i] + u'(' + id.val_id[i] + u')');
  // An empty list gets -1, no choice, which the save sends as an empty currency.
  for (QComboBox* c : {ComboBox1, ComboBox2, ComboBox3}) c->setCurrentIndex(c->count() > 0 ? 0 : -1);
  DateTimePicker1->setDate(tv::Clock::today());
}

void TFormIts::SpeedButton2Click() { TFormInst::SaveIts(); }
void TFormIts::SpeedButton1Click() { close(); }
void TFormIts::ButtCloseClick() { close(); }

// Clearing the field runs this twice: the first pass stores "" and sets "0", which fires
// textChanged again, and the second pass stores "0". It ends there because "0" is not empty.
void TFormIts::Edit6Change() {
  tv::prices().its_input = Edit6->text();
  if (Edit6->text().isEmpty()) Edit6->setText(QStringLiteral("0"));
}

// A corrected price goes back through setText() and so through Edit6Change(), which keeps
// its_input in step. Unchanged text is left alone, so the cursor and undo history survive.
void TFormIts::Edit6Exit() {
  const QString t = tv::its::priceOnExit(Edit6->text());
  if (t != Edit6->text()) Edit6->setText(t);
}

// Fills the grid with the risk records for a code and country. Offline it returns before touching
// the grid, so earlier records stay; otherwise the grid is emptied before the request, so old
// records never stand under a new code.
void TFormIts::ReadTnvedRsk(const QString& code, const QString& country) {
  if (!myfunc::InetTrue()) return;
  StringGrid2->clearContents();
  StringGrid2->setRowCount(2);
  const QStringList header{QStringLiteral("№"), QStringLiteral("Приказ"), QStringLiteral("Уровень"),
                           QStringLiteral("Бренд"), QStringLiteral("Уточнение")};
  for (int c = 0; c < header.size(); ++c) StringGrid2->setItem(0, c, new QTableWidgetItem(header[c]));
  const tv::service::Result res =
      tv::its::awaitRequest(tv::its::rskfnRequest(tv::shell().identity.global_ident, country, code));
  // A failed request counts as no records: the captions stay over a blank row and no message
  // appears.
  const QStringList records = res.ok ? tv::its::riskRecords(res.body) : QStringList();
  // One row more than the records, for the captions, and at least two: no records give 2 rows,
  // three give 4. Resizing keeps the caption row already set.
  StringGrid2->setRowCount(qMax(2, int(records.size()) + 1));
  for (int i = 0; i < records.size(); ++i) {
    const QString& r = records[i];
    // The order has to match the captions above: number, then the NM, ZN, BD and UT tags.
    const QString cells[] = {QString::number(i + 1), myfunc::FindTag2("<NM>", "</NM>", r),
                             myfunc::FindTag2("<ZN>", "</ZN>", r), myfunc::FindTag2("<BD>", "</BD>", r),
                             myfunc::FindTag2("<UT>", "</UT>", r)};
    // Record i goes to row i + 1, below the captions; the table takes ownership of each item.
    for (int c = 0; c < 5; ++c) StringGrid2->setItem(i + 1, c, new QTableWidgetItem(cells[c]));
  }
}
