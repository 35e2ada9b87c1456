/*
 * Runs one agreed-price search off the window thread and passes its outcome to the main window as
 * messages. Execute picks the code or name entry point, and runSearch checks the connection, sends
 * the request, and then delivers status, records and progress in order. Cancellation is polled
 * before each message, and a refused send ends the run.
 */
#include "prices/ItsSearchWorker.h"

#include "app/FormInst.h"
#include "app/Messages.h"
#include "service/Gate.h"
#include "service/Tags.h"

namespace tv {

void TMyTread8::Execute() {
  if (Terminated()) return;
  const auto cancelled = [this] { return Terminated(); };
  if (params_.byCode)
    TFormInst::FindItsDate(params_, cancelled);
  else
    TFormInst::FindItsDate2(params_, cancelled);
}

namespace its {

void runSearch(const SearchParams& p, const std::function<bool()>& cancelled) {
  const auto send = [&](int number, const QString& text, qint64 value) {
    // False means cancelled before sending; a cancel during the wait is caught by the next call.
    if (cancelled()) return false;
    sendMessageWhile(Target::Main, number, text, value, [&] { return !cancelled(); });
    return true;
  };
  if (!myfunc::InetTrue()) {
    send(kMsgShowMainInfo,
         p.byCode ? QStringLiteral("Нет соединения с интернетом!")
                  : QStringLiteral("Нет соединения с интернетом"),
         0);
    return;
  }
  const service::Result res = service::serviceRequest(searchRequest(p));
  QStringList records;
  if (res.offline) {
    send(kMsgShowMainInfo,
         p.byCode ? QStringLiteral("Нет соединения с интернетом!")
                  : QStringLiteral("Нет соединения с интернетом"),
         0);
    return;
  }
  if (!res.ok) {
    // a failed request is not an empty result: the failure stays the last word
    send(kMsgShowMainInfo, QStringLiteral("Не удалось получить данные!") + res.error, 0);
    return;
  }
  records = myfunc::SplitRecords(res.body);
  const qint64 n = records.size();
  if (n > 0) {
    if (!send(kMsgShowMainInfo, QStringLiteral("Загрузка данных"), 0)) return;
    if (!send(kMsgSetProgressMax2, QString(), n)) return;
    for (qint64 i = 1; i <= n; ++i) {
      // The number is appended for recordNumber to read back. It starts at 1 because row 0 of the
      // grid holds the header.
      if (!send(kMsgItsGrid,
                records[i - 1] + QStringLiteral("<NN>") + QString::number(i) + QStringLiteral("</NN>"), 0))
        return;
      if (!send(kMsgSetProgressPos2, QString(), i - 1)) return;
    }
  } else {
    // Number 0 with no record tells the grid that the result is empty.
    if (!send(kMsgItsGrid, QStringLiteral("<NN>0</NN>"), 0)) return;
    if (!send(kMsgSetProgressMax2, QString(), 1)) return;
    if (!send(kMsgSetProgressStop2, QString(), 1)) return;
  }
  if (!send(kMsgSetProgressStop2, QString(), n)) return;
  send(kMsgShowMainInfo,
       n > 0 ? QStringLiteral("Показано записей: ") + QString::number(n)
             : QStringLiteral("Ни чего не найдено :("),
       0);
}

}  // namespace its
}  // namespace tv
