/*
 * Edits one settlement of a post in a dialog and exchanges it with the service. The working values
 * live in compPost(), which the dialog shares with its callers: they set or clear id_comp_post
 * there first, and an empty id makes SaveCompPost add a settlement while a filled one makes it
 * change that settlement. ReadCompPost fills the values from the reply and ShowValues copies them
 * into the boxes. The boxes work with a decimal comma, held by the comppost rules while typing;
 * toSent turns it into a dot on saving. Requests go through awaitRequest, so the windows keep
 * reacting during one.
 */
#include "requests/FormCompPost.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/Directories.h"
#include "app/EventHooks.h"
#include "app/FitCaptions.h"
#include "app/FormInst.h"
#include "app/Guard.h"
#include "app/Messages.h"
#include "app/ServiceWait.h"
#include "app/ShellGlobals.h"
#include "app/Ui.h"
#include "app/Widgets.h"
#include "app/Windows.h"
#include "common/myfunc.h"
#include "requests/RequestBooks.h"
#include "service/Gate.h"
#include "service/ServiceRequest.h"
#include "service/Tags.h"

using tv::named;

namespace tv {

CompPostGlobals& compPost() {
  static CompPostGlobals g;
  return g;
}

namespace comppost {

QChar filterKey(QChar key, bool boxHasComma) {
  // Changed before the comma test, so a dot is refused too once the box holds a comma: in "1,5"
  // both keys give a null QChar.
  if (key == u'.') key = u',';
  if (key == u',') return boxHasComma ? QChar() : key;
  if ((key >= u'0' && key <= u'9') || key == QChar(8) || key == QChar(13) || key == QChar(127)) return key;
  return QChar();
}

QString afterChange(const QString& text) { return text.startsWith(u',') ? QStringLiteral("0,") : text; }

QString afterExit(const QString& text) {
  // indexOf gives -1 without a comma, which cannot equal the last index of a filled text, so "12"
  // stays. In "12," both are 2 and the text becomes "0"; "12,5" has 2 against 3 and stays.
  const qsizetype comma = text.indexOf(u',');
  return text.isEmpty() || comma == text.size() - 1 ? QStringLiteral("0") : text;
}

bool toSent(const QString& text, QString* sent) {
  // Takes "12", "12,", "12,5" and ",5", sent as "12", "12.", "12.5" and ".5". A sign, a dot, inner
  // blanks or an empty text fail, and *sent is then left untouched.
  static const QRegularExpression number(QStringLiteral("^(\\d+(,\\d*)?|,\\d+)$"));
  if (!number.match(text.trimmed()).hasMatch()) return false;
  *sent = text.trimmed().replace(u',', u'.');
  return true;
}

}  // namespace comppost
}  // namespace tv

namespace {

// A request from the window thread runs on a pool thread while the windows stay live
// (app/ServiceWait.h); the dialog's "Сохранить" does nothing meanwhile.
tv::service::Result awaitRequest(const tv::service::Request& request) {
  return tv::waitOnWorker([request] { return tv::service::serviceRequest(request); });
}

void panInfo(const QString& text) { tv::sendMessage(tv::Target::Tools, tv::kMsgShowMainInfo2, text); }

QString tag(const QString& name, const QString& text) {
  return myfunc::FindTag2(u'<' + name + u'>', QStringLiteral("</") + name + u'>', text);
}

// A key of a number box through the box rule: true when the key is swallowed (refused,
// or put in the box in its changed form).
bool numberKey(QLineEdit* box, const QKeyEvent* ke) {
  if (ke->text().isEmpty() || ke->key() == Qt::Key_Backspace || ke->key() == Qt::Key_Delete ||
      ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter)
    return false;  // moves, edits and Enter go on
  const QChar c = tv::comppost::filterKey(ke->text().at(0), box->text().contains(u','));
  if (c.isNull()) return true;
  // Only a dot comes back changed. The comma is inserted by hand at the cursor and the key
  // swallowed, or the dot would be entered as well.
  if (c != ke->text().at(0)) {
    box->insert(QString(c));
    return true;
  }
  return false;
}

}  // namespace

QLineEdit* TFormCompPost::numberBox(const char* name) {
  auto* box = named<QLineEdit>(this, name, QStringLiteral("0"));
  tv::onKey(box, this, [box](QKeyEvent* ke) { return numberKey(box, ke); });
  // setText emits textChanged again, so this handler runs nested; the second pass sees "0,", which
  // no longer begins with a comma, and stops there. Cursor position 2 is just behind the comma,
  // where the decimals are typed next.
  connect(box, &QLineEdit::textChanged, this, [box](const QString& t) {
    const QString fixed = tv::comppost::afterChange(t);
    if (fixed != t) {
      box->setText(fixed);
      box->setCursorPosition(2);
    }
  });
  // editingFinished comes on Enter or when the focus leaves, not from setText, so values put in by
  // code do not pass this rule.
  connect(box, &QLineEdit::editingFinished, this, [box] {
    const QString fixed = tv::comppost::afterExit(box->text());
    if (fixed != box->text()) {
      box->setText(fixed);
      box->setCursorPosition(0);
    }
  });
  return box;
}

TFormCompPost::TFormCompPost(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormCompPost"));
  setWindowTitle(QStringLiteral("Расчет поста"));
  auto* outer = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  EditName = named<QLineEdit>(this, "EditName", QStringLiteral("Новый"));
  EditCost = numberBox("EditCost");
  Edit1 = numberBox("Edit1");
  Edit2 = numberBox("Edit2");
  CBBank = named<QCheckBox>(this, "CBBank", QStringLiteral("перевод"));
  Edit3 = numberBox("Edit3");
  Edit4 = numberBox("Edit4");
  Edit5 = numberBox("Edit5");
  form->addRow(QStringLiteral("Наименование расчета:"), EditName);
  form->addRow(QStringLiteral("Скидка на стоимость %:"), EditCost);
  form->addRow(QStringLiteral("СВХ услуги:"), Edit1);
  auto* bank = new QHBoxLayout;
  bank->addWidget(Edit2);
  bank->addWidget(CBBank);
  form->addRow(QStringLiteral("БАНК услуги %:"), bank);
  form->addRow(QStringLiteral("Транспорт для НДС:"), Edit3);
  form->addRow(QStringLiteral("Доп. расходы:"), Edit4);
  form->addRow(QStringLiteral("Наличные:"), Edit5);
  outer->addLayout(form);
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
  tv::fitCaptions(this);
}

TFormCompPost::~TFormCompPost() { tv::detachHooks(this); }

bool TFormCompPost::ReadCompPost() {
  tv::CompPostGlobals& g = tv::compPost();
  if (g.id_comp_post.isEmpty()) return false;
  if (!myfunc::InetTrue()) {
    panInfo(QStringLiteral("Нет соединения с интернетом"));
    return false;
  }
  tv::service::Request r;
  r.readTimeoutMs = 5000;
  r.acceptCharset = QStringLiteral("utf-8");
  r.decoding = tv::service::ReplyDecoding::Text;
  // Built while id_comp_post is still set; the reset below clears it before the request is sent.
  r.fields << QStringLiteral("CompPostRead=") + tv::shell().identity.global_ident
           << QStringLiteral("id_comp_post=") + g.id_comp_post;
  // A read that fails leaves the settlement as it was, id included: the dialog is then
  // not opened with zeros that a save would write over the settlement.
  const tv::CompPostGlobals before = g;
  // Zeros first, since a field missing or empty in the reply keeps what stands here; otherwise the
  // charges of the settlement opened before would show through.
  for (QString* t : {&g.cost_txt_post, &g.svh_txt_post, &g.bank_txt_post, &g.trn_txt_post,
                     &g.addprice_txt_post, &g.nalmoney_txt_post})
    *t = QStringLiteral("0");
  g.name_txt_post.clear();
  g.bank_chek_txt_post = QStringLiteral("0");
  g.id_comp_post.clear();
  const tv::service::Result res = awaitRequest(r);
  if (!res.ok) {
    g = before;
    panInfo(res.offline ? QStringLiteral("Нет соединения с интернетом")
                        : QStringLiteral("Ошибка чтения расчета поста:") + res.error);
    return false;
  }
  if (res.body.isEmpty()) {
    g = before;
    panInfo(QStringLiteral("Ошибка чтения расчета поста:пустой ответ сервиса"));
    return false;
  }
  const std::pair<const char*, QString*> fields[] = {
      {"CSL", &g.cost_txt_post}, {"SVH", &g.svh_txt_post},      {"BNK", &g.bank_txt_post},
      {"TRS", &g.trn_txt_post},  {"ADS", &g.addprice_txt_post}, {"NLM", &g.nalmoney_txt_post},
      {"NAM", &g.name_txt_post}, {"BNC", &g.bank_chek_txt_post}};
  for (auto [name, target] : fields) {
    const QString v = tag(QString::fromLatin1(name), res.body);
    if (!v.isEmpty()) *target = v;
  }
  // Taken from the reply, not from the request; SaveCompPost later looks at it to choose between a
  // change and an addition.
  g.id_comp_post = tag(QStringLiteral("IDC"), res.body);
  return true;
}

void TFormCompPost::ShowValues() {
  const tv::CompPostGlobals& g = tv::compPost();
  EditName->setText(g.name_txt_post.trimmed());
  const std::pair<QLineEdit*, QString> boxes[] = {{EditCost, g.cost_txt_post},  {Edit1, g.svh_txt_post},
                                                  {Edit2, g.bank_txt_post},     {Edit3, g.trn_txt_post},
                                                  {Edit4, g.addprice_txt_post}, {Edit5, g.nalmoney_txt_post}};
  // A value such as "12.5" must show as "12,5", because toSent refuses a dot. The replacement
  // works on a copy, so the working values keep their form.
  for (auto [box, text] : boxes) box->setText(QString(text).replace(u'.', u','));
  CBBank->setChecked(g.bank_chek_txt_post == u"1");
}

void TFormCompPost::SaveCompPost() {
  tv::CompPostGlobals& g = tv::compPost();
  const std::pair<QLineEdit*, const char*> boxes[] = {
      {EditCost, "Скидка на стоимость %"}, {Edit1, "СВХ услуги"},   {Edit2, "БАНК услуги %"},
      {Edit3, "Транспорт для НДС"},        {Edit4, "Доп. расходы"}, {Edit5, "Наличные"}};
  QStringList sent;
  // All six boxes are checked before any working value is touched: the first bad one reports its
  // label and ends the save with compPost() unchanged. The order of this list fixes the indexes of
  // sent used below, 0 for the cost discount up to 5 for cash.
  for (auto [box, label] : boxes) {
    QString v;
    if (!tv::comppost::toSent(box->text(), &v)) {
      tv::Ui::error(
          QStringLiteral("Неверное число в поле «") + QString::fromUtf8(label) + QStringLiteral("»"), this);
      return;
    }
    sent << v;
  }
  // The working values keep the comma form of the boxes while sent holds the dot form, "12,5"
  // against "12.5". ShowValues copes with both.
  g.cost_txt_post = EditCost->text();
  g.svh_txt_post = Edit1->text();
  g.bank_txt_post = Edit2->text();
  g.trn_txt_post = Edit3->text();
  g.addprice_txt_post = Edit4->text();
  g.nalmoney_txt_post = Edit5->text();
  g.name_txt_post = EditName->text().trimmed();
  g.bank_chek_txt_post = CBBank->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
  if (!myfunc::InetTrue()) {
    panInfo(QStringLiteral("Нет соединения с интернетом"));
    return;
  }
  tv::service::Request r;
  r.readTimeoutMs = 5000;
  r.decoding = tv::service::ReplyDecoding::Text;
  const QString& ident = tv::shell().identity.global_ident;
  const bool change = !g.id_comp_post.isEmpty();
  if (change)
    r.fields << QStringLiteral("CompPostUp=") + ident << QStringLiteral("IDC=") + g.id_comp_post;
  else
    r.fields << QStringLiteral("CompPostAdd=") + ident;
  r.fields << QStringLiteral("cost=") + sent[0] << QStringLiteral("svh=") + sent[1]
           << QStringLiteral("bank=") + sent[2] << QStringLiteral("trns=") + sent[3]
           << QStringLiteral("addcost=") + sent[4] << QStringLiteral("nalmon=") + sent[5];
  // Only an addition names the post, taken from id_post_ed, which the posts page sets before
  // opening the dialog; a change sends the IDC instead.
  if (!change) r.fields << QStringLiteral("idpost=") + tv::dirs().id_post_ed;
  r.fields << QStringLiteral("namecomp=") + g.name_txt_post
           << QStringLiteral("bnkchekcomp=") + g.bank_chek_txt_post;
  const tv::service::Result res = awaitRequest(r);
  if (res.offline) {
    panInfo(QStringLiteral("Нет соединения с интернетом"));
    return;
  }
  if (change) {
    if (!res.ok) {
      panInfo(QStringLiteral("Ошибка обновления расчета поста:") + res.error);
      return;
    }
    if (res.body.contains(QStringLiteral("<err>")))
      tv::Ui::inform(tag(QStringLiteral("err"), res.body), QString(), tv::UiIcon::Warning, this);
    panInfo(QStringLiteral("Расчет поста обновлен!"));
  } else {
    if (!res.ok) {
      panInfo(QStringLiteral("Ошибка добавления расчета поста:[") + res.error + u']');
      return;
    }
    if (!res.body.isEmpty()) {
      const QString idc = tag(QStringLiteral("IDC"), res.body);
      if (!idc.isEmpty() && myfunc::JustDigitsSpace(idc)) {
        // With the id kept, a further save in the same open dialog changes this settlement and
        // does not add a second one.
        g.id_comp_post = idc;
        panInfo(QStringLiteral("Добавлен новый расчет!"));
      } else {
        panInfo(QStringLiteral("Ошибка:[") + res.body + u']');
      }
    }
  }
  if (TFormInst* inst = tv::windows().FormInst)
    inst->ReadAllComp();
  else
    tv::requestbooks::readAllComp();
  tv::Ui::inform(QStringLiteral("Данные сохранены!"), QString(), tv::UiIcon::Information, this);
}

// Works on id_comp_post, which the caller sets beforehand, and asks for no confirmation itself.
// The outcome goes only to the status panel, so the caller cannot tell success from failure and
// has to reload the list.
void TFormCompPost::DelCompPost(const QString& recv) {
  const tv::CompPostGlobals& g = tv::compPost();
  if (g.id_comp_post.isEmpty()) {
    panInfo(QStringLiteral("Не выбран расчет для удаления"));
    return;
  }
  if (!myfunc::InetTrue()) {
    panInfo(QStringLiteral("Нет соединения с интернетом"));
    return;
  }
  tv::service::Request r;
  r.readTimeoutMs = 5000;
  r.decoding = tv::service::ReplyDecoding::Text;
  r.fields << QStringLiteral("CompPostDel=") + g.id_comp_post
           << QStringLiteral("glident=") + tv::shell().identity.global_ident
           << QStringLiteral("recv=") + recv;
  const tv::service::Result res = awaitRequest(r);
  if (!res.ok) {
    panInfo(res.offline ? QStringLiteral("Нет соединения с интернетом")
                        : QStringLiteral("Ошибка удаления расчета поста:") + res.error);
    return;
  }
  // Success needs exactly Ok in the result field; any other reply is shown whole.
  if (tag(QStringLiteral("result"), res.body) != u"Ok")
    panInfo(QStringLiteral("Ошибка удаления:") + res.body);
  else
    panInfo(recv != u"0" ? QStringLiteral("Расчет удален") : QStringLiteral("Расчет восстановлен"));
}

void TFormCompPost::SpeedButton2Click() {
  if (!tv::waitingOnWorker()) SaveCompPost();
}
void TFormCompPost::SpeedButton1Click() {
  // The posts grid gets back the row last selected there.
  if (TFormInst* inst = tv::windows().FormInst; inst && inst->SGPost) {
    const int row = tv::dirs().s2_row;
    // s2_row is checked against the present row count, as the grid may have been refilled with
    // fewer rows. setCurrentCell emits no cellClicked, so SGPostClick is called by hand to load
    // that post's settlements and templates. When the row is current already, nothing is reloaded.
    if (row >= 0 && row < inst->SGPost->rowCount() && row != inst->SGPost->currentRow()) {
      inst->SGPost->setCurrentCell(row, 1);
      tv::runGuarded(inst, [inst] { inst->SGPostClick(); });
    }
  }
  close();
}
