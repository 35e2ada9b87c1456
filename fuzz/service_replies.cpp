// libFuzzer target: what the service answers. The input's first byte chooses the reply
// (0 any tagged list, 1 statistics, scrambled here unless the byte is 128 or more, 2 agreed prices, 3 the update folder's listing,
// 4 template lists and details, 5 the mail address lists); the rest is the reply's text.
// What must hold: records are the reply's own text, each ended by its "<br>"; a tag's
// value is what stands between the tags; rows have their fixed number of fields; every
// file name taken from a reply is a plain name in its folder (no folder part, no "..");
// a date taken from a reply is a real one in the stored form.
#include <QDateTime>

#include "FuzzSupport.h"
#include "analysis/StatSearch.h"
#include "common/FieldScrambler.h"
#include "mail/MailFetch.h"
#include "prices/ItsSearch.h"
#include "requests/PostTemplates.h"
#include "service/Tags.h"
#include "sync/Provisioning.h"
#include "sync/TemplateDownload.h"

namespace {

const QString kEnd = QStringLiteral("<br>");

void recordsOf(const QString& text, const QStringList& records) {
  QString joined;
  for (const QString& r : records) {
    tv::fuzz::check(r.endsWith(kEnd), "a record without its end", r);
    joined += r;
  }
  const qsizetype last = text.lastIndexOf(kEnd);
  tv::fuzz::check(joined == (last < 0 ? QString() : text.left(last + kEnd.size())), "records that are not the reply");
}

void plainName(const QString& name) {
  tv::fuzz::check(!name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\') && !name.contains(QChar(0)) &&
                      name != QLatin1String(".") && name != QLatin1String(".."),
                  "a file name from a reply that is not plain", name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  tv::fuzz::ensureApp();
  const QString text = tv::fuzz::bytesText(data + 1, size - 1);
  switch (data[0] % 6) {
    case 0: {
      recordsOf(text, myfunc::SplitRecords(text));
      for (const char* tag : {"ID", "SN", "DN"}) {
        const QString open = QStringLiteral("<%1>").arg(QLatin1String(tag)),
                      close = QStringLiteral("</%1>").arg(QLatin1String(tag));
        const QString v = myfunc::FindTag2(open, close, text);
        tv::fuzz::check(v.isEmpty() || text.contains(open + v + close), "a tag value not between its tags", v);
        const QString old = myfunc::FindTag(open, close, text);
        tv::fuzz::check(old.isEmpty() || old == v, "the two tag readers disagree", old);
      }
      break;
    }
    case 1: {
      // Scrambled as the service sends it (a fixed message key keeps the run repeatable),
      // or taken as it came when the choosing byte says so.
      const QString reply =
          data[0] >= 128 ? text : tv::WriteCodeOpenKey16(text, [](quint32 bound) { return bound / 2; });
      const tv::stat::Reply r = tv::stat::readReply(reply, false, QString());
      for (const QString& rec : r.records) {
        tv::fuzz::check(rec.endsWith(kEnd), "a statistics record without its end", rec);
        tv::fuzz::check(tv::stat::recordRow(rec, 1, {}, {}).size() == 16, "a statistics row without its 16 columns");
      }
      (void)tv::stat::readReply(text, true, QStringLiteral("нет связи"));
      break;
    }
    case 2: {
      const QStringList records = myfunc::SplitRecords(text);
      for (const QString& rec : records.mid(0, 200))
        tv::fuzz::check(tv::its::rowFields(rec).size() == 22, "an agreed-price row without its 22 fields");
      tv::fuzz::check(tv::its::recordNumber(text) >= -1, "a record number below -1");
      break;
    }
    case 3: {
      for (bool skip : {false, true}) {
        QStringList rejected;
        for (const QString& name : tv::provision::parseUpdateListing(text, skip, &rejected)) {
          plainName(name);
          if (skip)
            tv::fuzz::check(name != QLatin1String("update.new") && name != QLatin1String("Tarvelin.new"),
                            "a program file in the listing", name);
        }
      }
      break;
    }
    case 4: {
      for (const QString& rec : myfunc::SplitRecords(text).mid(0, 200)) {
        const QString fl = myfunc::FindTag2(QStringLiteral("<FL>"), QStringLiteral("</FL>"), rec);
        const QString id = myfunc::FindTag2(QStringLiteral("<ID>"), QStringLiteral("</ID>"), rec);
        const QString name = tv::tpldown::workbookFileName(fl, id);
        if (!name.isEmpty()) {
          plainName(name);
          tv::fuzz::check(tv::posttpl::isBareName(name), "a template workbook name that is not bare", name);
        }
        const std::optional<QString> date =
            tv::tpldown::storedDate(myfunc::FindTag2(QStringLiteral("<DN>"), QStringLiteral("</DN>"), rec));
        if (date)
          tv::fuzz::check(QDateTime::fromString(*date, QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid(),
                          "a template date that is none", *date);
      }
      break;
    }
    default: {
      const qsizetype records = myfunc::SplitRecords(text).size();
      for (bool posts : {true, false})
        // A record gives its main address and its extra one at most.
        tv::fuzz::check(tv::mail::parseAddressReply(text, posts).size() <= 2 * records,
                        "more addresses than records hold");
      break;
    }
  }
  return 0;
}
