// The risk rows of the code-view window: the profiles of a code for the asked country.
#include <QTableWidget>

#include "app/ShellGlobals.h"
#include "nomenclature/FormViewTnved.h"
#include "prices/ItsEdit.h"
#include "service/Gate.h"
#include "service/Tags.h"

// Without a connection the grid keeps what it showed. Past that check the cells are emptied first,
// so a failed or empty reply leaves blank cells and the old row count.
void TFormViewTnved::ReadTnvedRsk(const QString& code, const QString& country) {
  if (!myfunc::InetTrue()) return;
  StringGrid2->clearContents();
  StringGrid2->setColumnCount(7);
  // The country goes before the code here, the reverse of this method's own parameters; all are
  // strings, so the compiler would not catch a swap.
  const tv::service::Result res =
      tv::its::awaitRequest(tv::its::rskfnRequest(tv::shell().identity.global_ident, country, code));
  const QStringList records = res.ok ? tv::its::riskRecords(res.body) : QStringList();
  if (records.isEmpty()) return;
  StringGrid2->setRowCount(int(records.size()));
  for (int i = 0; i < records.size(); ++i) {
    const QString& r = records[i];
    const auto tag = [&r](const char* name) {
      const QString n = QString::fromLatin1(name);
      return myfunc::FindTag2(u'<' + n + u'>', QStringLiteral("</") + n + u'>', r);
    };
    // Seven cells, matching setColumnCount and the loop below; change the three together.
    const QString cells[] = {
        QString::number(i + 1), tag("NM"), country, tag("BD"), tag("ZN"), tag("EDIZ"), tag("UT")};
    for (int c = 0; c < 7; ++c) StringGrid2->setItem(i, c, new QTableWidgetItem(cells[c]));
  }
}
