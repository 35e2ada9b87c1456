/*
 * Runs one code selection on its own thread: it sends the query, checks the reply and passes a
 * good one to the main window, with status texts before and after.
 */
#include "nomenclature/CodeSelectionWorker.h"

#include "app/Messages.h"
#include "service/Gate.h"

namespace tv {

namespace {
void status(const QString& text) { sendMessage(Target::Main, kMsgShowMainInfo, text); }
}  // namespace

void TMyThread4::Execute() {
  if (Terminated()) return;
  FindKodStat();
  Terminate();
}

void TMyThread4::FindKodStat() {
  // Without a connection nothing is sent and nothing is shown.
  if (!myfunc::InetTrue()) return;
  status(QStringLiteral("Идет анализ данных. Ожидайте!"));
  const CodeSelectionOutcome out =
      checkCodeSelectionReply(service::serviceRequest(codeSelectionRequest(query_)));
  if (out.offline) return;
  if (!out.ok) {
    status(out.status);
    Terminate();
    return;
  }
  // The query stays published only while this message is handled, so the handler must call queryOf
  // before it returns.
  handOverReply(query_, out.reply, [&] { sendMessage(Target::Main, kMsgGridInfo, out.reply); });
  status(QStringLiteral("Анализ данных завершен!"));
}

}  // namespace tv
