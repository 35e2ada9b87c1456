// Tools window members of the agreed prices: the search's request and delivery, the
// save and the exclusion of a price.
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "app/FormInst.h"
#include "app/FormMain.h"
#include "app/PostClientLists.h"
#include "app/ShellGlobals.h"
#include "app/Ui.h"
#include "app/Windows.h"
#include "prices/FormIts.h"
#include "prices/ItsEdit.h"
#include "prices/ItsSearch.h"
#include "prices/ItsSearchWorker.h"
#include "prices/PricesGlobals.h"
#include "service/Gate.h"
#include "service/Tags.h"

void TFormInst::FindItsDate(const tv::its::SearchParams& params, const std::function<bool()>& cancelled) {
  tv::its::runSearch(params, cancelled);
}

// Runs the same search as FindItsDate(); the two calls can differ only in the parameters and the
// cancel check they are given.
void TFormInst::FindItsDate2(const tv::its::SearchParams& params, const std::function<bool()>& cancelled) {
  tv::its::runSearch(params, cancelled);
}

namespace {

// Without a main window the text is dropped, so callers need no check of their own.
void mainStatus(const QString& text) {
  if (TFormMain* m = tv::windows().FormMain) m->PanelInfo->setText(text);
}

// The editor's values as they are sent.
tv::its::ItsValues editorValues(const TFormIts& f) {
  const auto& id = tv::shell().identity;
  const auto& l = tv::lists();
  tv::its::ItsValues v;
  // SaveIts() puts the id from a reply here, so saving again after a first save sends that id.
  v.id = tv::prices().id_update_its;
  v.code = f.Edit1->text();
  v.name = tv::its::memoLines(f.Memo1->toPlainText());
  v.brand = f.Edit3->text();
  v.group = f.Edit4->text();
  // Country goes by list position, not by typed text. FillCombos() leaves out entry 0 of the
  // country lists, so combo position 0 stands for cntr_id entry 1. The currency list below is
  // filled from 0 and needs no shift.
  const int k = f.ComboBox2->currentIndex();
  v.countryId = id.cntr_id.value(k + 1);
  const int cur = f.ComboBox1->currentIndex();
  v.currencyId = cur >= 0 ? id.val_id.value(cur) : QString();
  v.unit = f.Edit5->text();
  v.price = f.Edit6->text();
  v.season = f.ComboBox4->currentIndex() >= 0 ? f.ComboBox4->currentText() : QString();
  v.identity = id.global_ident;
  // The post is looked up by the text in the box, so a name typed by hand counts as well as a
  // chosen one.
  v.postIds = tv::its::postIdsNamed(f.ComboBox3->currentText(), l.id_post_combo, l.name_post_combo);
  v.date = f.DateTimePicker1->dateTime();
  v.maker = f.Edit2->text();
  v.comment = tv::its::memoLines(f.Memo2->toPlainText());
  return v;
}

}  // namespace

// Sends the open editor's values and reads the outcome from the reply text. It does nothing when
// the editor window does not exist, and leaves the shared id unchanged unless the reply carries a
// new one.
void TFormInst::SaveIts() {
  TFormIts* f = tv::windows().FormIts;
  if (!f) return;
  if (!myfunc::InetTrue()) {
    mainStatus(QStringLiteral("Нет соединения с интернетом"));
    return;
  }
  // Taken once before the request; the same values later go to ItsApplySaved(), so the main window
  // receives exactly what was sent.
  const tv::its::ItsValues v = editorValues(*f);
  const tv::service::Result res = tv::its::awaitRequest(tv::its::saveRequest(v));
  if (!res.ok) {
    // A failed save is shown on the status line, so that it never looks like success.
    if (!res.offline)
      mainStatus(QStringLiteral(" Попытка записи итс с ошибкой:") + res.error);
    else
      mainStatus(QStringLiteral("Нет соединения с интернетом"));
    return;
  }
  const QString reply = res.body;
  // An "<ID>" tag anywhere means a new record, exactly "Up" means an existing one was updated, and
  // other non-empty text is shown as an error. An empty reply gives no message.
  if (reply.contains(QStringLiteral("<ID>"))) {
    mainStatus(QStringLiteral(" Итс сохранен:Ok"));
    tv::prices().id_update_its = myfunc::FindTag2(QStringLiteral("<ID>"), QStringLiteral("</ID>"), reply);
    tv::Ui::inform(QStringLiteral("Данные успешно сохранены"), QString(), tv::UiIcon::Information, f);
  } else if (reply == u"Up") {
    mainStatus(QStringLiteral(" Итс обновлен:Ok"));
    tv::Ui::inform(QStringLiteral("Данные успешно обновлены"), QString(), tv::UiIcon::Information, f);
    if (TFormMain* m = tv::windows().FormMain) m->ItsApplySaved(v);
  } else if (!reply.isEmpty()) {
    mainStatus(QStringLiteral(" Попытка записи итс с ошибкой:") + reply);
    tv::Ui::inform(QStringLiteral("Ошибка записи ИТС"), QString(), tv::UiIcon::Error, f);
  }
}

// Works on the id and exclusion value held in the shared price globals, not on the editor's
// fields, so both have to be set before the call.
void TFormInst::DelIts() {
  TFormMain* m = tv::windows().FormMain;
  tv::PricesGlobals& p = tv::prices();
  if (!myfunc::InetTrue()) {
    mainStatus(QStringLiteral("Нет соединения с интернетом"));
    return;
  }
  const tv::service::Result res = tv::its::awaitRequest(
      tv::its::deleteRequest(p.id_update_its, p.del_update_its, tv::shell().identity.global_ident));
  if (!res.ok) {
    if (!res.offline)
      mainStatus(QStringLiteral(" Попытка записи итс с ошибкой:") + res.error);
    else
      mainStatus(QStringLiteral("Нет соединения с интернетом"));
    return;
  }
  // An exclusion is confirmed with the same "Up" as an update; the main window marks the price
  // only after that, so a refused request leaves its list as it was.
  if (res.body == u"Up") {
    mainStatus(QStringLiteral(" Итс обновлен:Ok"));
    if (m) m->ItsMarkExcluded(p.del_update_its);
  } else if (!res.body.isEmpty()) {
    mainStatus(QStringLiteral(" Попытка записи итс с ошибкой:") + res.body);
    tv::Ui::inform(QStringLiteral("Ошибка удаления ИТС"), QString(), tv::UiIcon::Error, m);
  }
}
