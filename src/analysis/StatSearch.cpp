/*
 * Turns search parameters into request fields and the scrambled reply into rows and texts for a
 * result window. readReply unscrambles the reply and cuts it into records, recordRow makes each
 * record a row of 16 values, and addPostEntries uses a row's post code to build the post filter.
 * The functions hold no shared state; they are tied together by the column order of recordRow,
 * which filterRows and gridHeaders also depend on.
 */
#include "analysis/StatSearch.h"

#include <QLocale>

#include "common/FieldScrambler.h"
#include "common/myfunc.h"
#include "service/Tags.h"

namespace tv::stat {

namespace {

QString tag(const QString& name, const QString& text) {
  return myfunc::FindTag2(QLatin1Char('<') + name + QLatin1Char('>'),
                          QStringLiteral("</") + name + QLatin1Char('>'), text);
}

// Takes its text by value, so the replacement works on a copy; it gives the figures a decimal
// comma.
QString commas(QString s) { return s.replace(QLatin1Char('.'), QLatin1Char(',')); }

}  // namespace

QStringList requestFields(const SearchParams& p, const QString& ident, const QString& fncust) {
  QStringList f;
  f << QStringLiteral("ANALIZ_ALL=") + ident << QStringLiteral("FNTNV=") + p.text_analiz_sql.toLower()
    << QStringLiteral("FNNUM=") + p.text_analiz_sql_dekl.toLower()
    << QStringLiteral("FNINFO=") + p.text_analiz_sql_info.toLower();
  // A limit of "0" is expressed by leaving the field out, whereas the country goes out even when
  // empty.
  if (p.text_analiz_top != QLatin1String("0")) f << QStringLiteral("topn=") + p.text_analiz_top;
  f << QStringLiteral("country=") + p.text_analiz_contry;
  if (!p.text_analiz_fact.isEmpty()) f << QStringLiteral("zavod=") + p.text_analiz_fact;
  if (!p.text_analiz_brend.isEmpty()) f << QStringLiteral("brend=") + p.text_analiz_brend;
  // Only the exact text "False" limits the period; any other value, an empty one included,
  // searches all dates.
  if (p.text_analiz_allperiod == QLatin1String("False")) {
    f << QStringLiteral("godn=") + myfunc::ConvertDateMss(p.text_analiz_dateot)
      << QStringLiteral("gode=") + myfunc::ConvertDateMss(p.text_analiz_datedo);
  }
  // The base name is sent scrambled. Any base other than these two, such as "KGZ", adds no
  // basestat field.
  if (p.text_analiz_base == QLatin1String("RUS"))
    f << QStringLiteral("basestat=") + WriteCodeOpenKey16(QStringLiteral("russtat"));
  else if (p.text_analiz_base == QLatin1String("BY"))
    f << QStringLiteral("basestat=") + WriteCodeOpenKey16(QStringLiteral("belstat"));
  if (!fncust.isEmpty()) f << QStringLiteral("FNCUST=") + fncust;
  return f;
}

Reply readReply(const QString& scrambled, bool postFailed, const QString& postError) {
  Reply r;
  if (postFailed) {
    // one failure, one message: there is no reply to find fault with as well
    r.messages << QStringLiteral("Ошибка запроса Статитстики:[") + postError + QLatin1Char(']');
    r.stop = true;
    r.failed = true;
    return r;
  }
  // Must come before any tag search, since the tags are looked up in the unscrambled text.
  const QString reply = ReadCodeOpenKey16(scrambled);
  if (!reply.contains(QLatin1String("<RESP>"))) {
    r.messages << QStringLiteral("Что то пошло не так. Повторите запрос!");
    r.stop = true;
    r.failed = true;
    return r;
  }
  // A reported error takes the place of the status check, so one reply does not give both
  // messages. Neither message sets stop or failed, and the records are still read below.
  const QString err = tag(QStringLiteral("err"), reply);
  if (!err.isEmpty())
    r.messages << QStringLiteral("Ошибка:") + err;
  else if (!(QStringLiteral("HEADERS:") + tag(QStringLiteral("HED2"), reply))
                .contains(QLatin1String("200 OK")))
    r.messages << QStringLiteral("Сервер2 недоступен!:[") + reply + QLatin1Char(']');
  if (reply.contains(QLatin1String("<CONFALSE>")))
    r.messages << QStringLiteral("Ошибка поключения к серверу.Повторите запрос.");
  r.records = myfunc::SplitRecords(reply);
  r.cntdek = tag(QStringLiteral("CNTDEK"), reply).trimmed();
  // Nothing found is reported only together with "<CONTRUE>", so an empty record list alone does
  // not produce this message.
  if (reply.contains(QLatin1String("<CONTRUE>")) && r.records.isEmpty())
    r.messages << QStringLiteral(
        "По вашему запросу ни чего не найдено.\n\r Попробуйте изменить запрос поиска.");
  return r;
}

QString postCode(const QString& numb) {
  // "123/45/6" gives "123"; a number without a slash is returned whole.
  const int slash = numb.indexOf(QLatin1Char('/'));
  return slash < 0 ? numb : numb.left(slash);
}

QStringList recordRow(const QString& record, int number, const QStringList& cntr_buk2,
                      const QStringList& cntr_nmru) {
  QStringList row;
  row.reserve(16);
  const QString numb = tag(QStringLiteral("NUMB"), record);
  QString cnr = tag(QStringLiteral("CNR"), record);
  // Index 0 is skipped because loadCountryLists puts its blank entry there. The emptiness test
  // keeps a record without a country from matching a blank code further on. An unknown code stays
  // as it came.
  for (int i = 1; i < cntr_buk2.size(); ++i)
    if (!cnr.isEmpty() && cntr_buk2[i] == cnr) {
      cnr = cntr_nmru.value(i) + QStringLiteral(" (") + cnr + QLatin1Char(')');
      break;
    }
  // The order is fixed: filterRows reads the mark from column 14 and the post code from column 15,
  // and gridHeaders names only columns 0 to 13. A new value in between would shift them all. Dots
  // in the date become hyphens, so "01.02.2020" is shown as "01-02-2020".
  row << QString::number(number)
      << tag(QStringLiteral("DTN"), record).replace(QLatin1Char('.'), QLatin1Char('-')) << numb
      << myfunc::FormatTnv(tag(QStringLiteral("TNV"), record)) << tag(QStringLiteral("INF"), record)
      << tag(QStringLiteral("BRN"), record) << tag(QStringLiteral("FAC"), record) << cnr
      << commas(tag(QStringLiteral("ITS"), record)) << commas(tag(QStringLiteral("PLT"), record))
      << commas(tag(QStringLiteral("BRT"), record)).trimmed()
      << commas(tag(QStringLiteral("VES"), record)).trimmed()
      << commas(tag(QStringLiteral("CAE"), record)).trimmed() << tag(QStringLiteral("AEZ"), record)
      << tag(QStringLiteral("KTS"), record) << postCode(numb);
  return row;
}

void addPostEntries(const QString& post, const CustomsDirectory& d, QVector<PostEntry>* entries,
                    QStringList* items) {
  auto has = [entries](const QString& code) {
    for (const PostEntry& e : *entries)
      if (e.code == code) return true;
    return false;
  };
  bool inDirectory = false;
  if (!post.isEmpty()) {
    for (int k = 0; k < d.cus_cod.size(); ++k) {
      // The match is by containment, so one post can bring several directory entries: "123" brings
      // both "12345" and "91234".
      if (!d.cus_cod[k].contains(post)) continue;
      // Set before the duplicate test, so that a post whose directory entries were added by an
      // earlier row does not also get a bare entry below.
      inDirectory = true;
      if (has(d.cus_cod[k])) continue;
      entries->append({d.cus_name.value(k), d.cus_cod[k], false});
      items->append(d.cus_cod[k] + QLatin1Char(' ') + d.cus_name.value(k));
    }
  }
  // A post the directory does not know is added once, with its code as its name. Entries and items
  // always grow together, which keeps their indexes equal for filterRows.
  if (inDirectory || post.isEmpty() || has(post)) return;
  entries->append({post, post, false});
  items->append(post);
}

QString queryLine(const SearchParams& p, int n, const QString& cntdek) {
  QString s = QStringLiteral("Примеры декларирования: запрос[") + p.text_analiz_sql + QStringLiteral("][") +
              p.text_analiz_sql_dekl + QStringLiteral("][") + p.text_analiz_sql_info + QStringLiteral("][") +
              p.text_analiz_contry + QStringLiteral("] База:[") + p.text_analiz_base +
              QStringLiteral("] Дата:[");
  // The same test as in requestFields, so the line shows the period that was really asked for.
  if (p.text_analiz_allperiod == QLatin1String("False"))
    s += p.text_analiz_dateot + QStringLiteral(" - ") + p.text_analiz_datedo;
  else
    s += QStringLiteral("За все время");
  return s + QStringLiteral("] Найдено: [") + QString::number(n) + QStringLiteral("] из [") + cntdek +
         QLatin1Char(']');
}

QStringList gridHeaders() {
  return {QString(),
          QStringLiteral("Дата"),
          QStringLiteral("№ ГТД"),
          QStringLiteral("КОД ТН ВЭД"),
          QStringLiteral("Описание"),
          QStringLiteral("Брэнд"),
          QStringLiteral("Производитель"),
          QStringLiteral("Страна"),
          QStringLiteral("ИТС"),
          QStringLiteral("Пл-ж $/кг"),
          QStringLiteral("% Бр/Нт"),
          QStringLiteral("Нетто"),
          QStringLiteral("Кол.доп."),
          QStringLiteral("Ед.из.доп.")};
}

}  // namespace tv::stat
