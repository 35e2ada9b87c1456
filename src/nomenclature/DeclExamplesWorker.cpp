/*
 * Fetches the examples and emits fetched on every outcome, since the waiting window is shown only
 * by that signal.
 */
#include "nomenclature/DeclExamplesWorker.h"

#include "app/Messages.h"
#include "nomenclature/DeclExamples.h"

namespace tv {

void TMyThreadDesc::Execute() {
  QString failure;
  const QString reply = fetchDeclExamples(
      code_, whr_, [](const QString& text) { sendMessage(Target::Main, kMsgShowMainInfo, text); }, &failure);
  emit fetched(reply, failure);
}

}  // namespace tv
