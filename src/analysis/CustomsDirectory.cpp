/*
 * Builds the customs office directory from reply texts, links its levels, and turns check lists
 * into the texts that requests and settings carry. The two parsers each return a new directory,
 * and merge moves its filled levels into the one in use and derives the links again. The text
 * builders pair checked rows with offices by identifier, and savedIds reads back what stateText
 * wrote. The arrays of a level run in parallel and must grow together, because an index found in
 * one is used in the others.
 */
#include "analysis/CustomsDirectory.h"

#include "service/Tags.h"

namespace tv::customs {

namespace {

QString tag(const QString& name, const QString& text) {
  return myfunc::FindTag2(QLatin1Char('<') + name + QLatin1Char('>'),
                          QStringLiteral("</") + name + QLatin1Char('>'), text);
}

// 1-based characters from..to of the code.
QString chars(const QString& code, int from, int to) { return code.mid(from - 1, to - from + 1); }

// The directory arrays of one level, as pointers, so one routine serves all three.
struct LevelView {
  // These point into the caller's directory, so a view must not outlive it.
  const QStringList* id;
  const QStringList* name;
  const QStringList* cod;
};

LevelView view(const CustomsDirectory& d, Level level) {
  switch (level) {
    case Level::Directorate:
      return {&d.cusupr_id, &d.cusupr_name, &d.cusupr_cod};
    case Level::Area:
      return {&d.cusobl_id, &d.cusobl_name, &d.cusobl_cod};
    case Level::Post:
      break;
  }
  return {&d.cus_id, &d.cus_name, &d.cus_cod};
}

// Calls f(office index) for each office of the level, in directory order, once per
// checked list item (k >= 1) that shows it.
template <class F>
void forCheckedOffices(const LevelView& v, const CheckLevel& c, F f) {
  // Having the directory in the outer loop is what gives directory order, whatever the order of
  // the rows. A checked row without an identifier is skipped.
  for (int o = 0; o < v.id->size(); ++o)
    for (int k = 1; k < c.checked.size(); ++k)
      if (c.checked[k] && k - 1 < c.ids.size() && c.ids[k - 1] == v.id->at(o)) f(o);
}

}  // namespace

Level levelOf(const QString& code) {
  // The directorate test comes first because its codes pass the area test too. "10100000" is a
  // directorate, "10105000" has "05000" at 4..8 and "000" at 6..8 and so is an area, and
  // "10105020" is a post.
  if (code.size() >= 8 && chars(code, 4, 8) == QLatin1String("00000")) return Level::Directorate;
  if (code.size() >= 8 && chars(code, 6, 8) == QLatin1String("000")) return Level::Area;
  return Level::Post;
}

// "10100000" gives "101" and "10105020" gives "1010502", while "10000000" stops at "100" because
// the first three characters are kept.
QString codePrefix(const QString& code) {
  int end = code.size();
  while (end > 3 && code.at(end - 1) == QLatin1Char('0')) --end;
  return code.left(end);
}

CustomsDirectory parseAll(const QString& reply) {
  CustomsDirectory d;
  // A new directory starts with one empty area and one empty post; left in, they would stand
  // before the loaded offices and make empty levels look filled to merge.
  for (QStringList* l : {&d.cusobl_id, &d.cusobl_name, &d.cusobl_cod, &d.cusobl_cnr, &d.cusobl_id_upr,
                         &d.cus_id, &d.cus_name, &d.cus_cod, &d.cus_cnr, &d.cus_upr, &d.cus_obl})
    l->clear();
  for (const QString& record : myfunc::SplitRecords(reply)) {
    const QString cod = tag(QStringLiteral("COD"), record);
    const QString nam = tag(QStringLiteral("NAM"), record);
    const QString cnr = tag(QStringLiteral("CNR"), record);
    switch (levelOf(cod)) {
      case Level::Directorate:
        // The size before the append is the new office's index, so the third directorate gets "2".
        d.cusupr_id << QString::number(d.cusupr_id.size());
        d.cusupr_name << nam;
        d.cusupr_cod << cod;
        d.cusupr_cnr << cnr;
        break;
      case Level::Area:
        d.cusobl_id << QString::number(d.cusobl_id.size());
        d.cusobl_name << nam;
        d.cusobl_cod << cod;
        d.cusobl_cnr << cnr;
        d.cusobl_id_upr << QString();
        break;
      case Level::Post:
        d.cus_id << QString::number(d.cus_id.size());
        d.cus_name << nam;
        d.cus_cod << cod;
        d.cus_cnr << cnr;
        // The empty links keep the arrays equally long, and deriveLinks later assigns to them by
        // index.
        d.cus_upr << QString();
        d.cus_obl << QString();
        break;
    }
  }
  return d;
}

CustomsDirectory parseSections(const QString& reply, bool filled[3]) {
  CustomsDirectory d;
  for (QStringList* l : {&d.cusobl_id, &d.cusobl_name, &d.cusobl_cod, &d.cusobl_cnr, &d.cusobl_id_upr,
                         &d.cus_id, &d.cus_name, &d.cus_cod, &d.cus_cnr, &d.cus_upr, &d.cus_obl})
    l->clear();
  // the text after the last end of one section is where the next one starts
  auto rest = [](const QString& text, const QString& end) {
    // In "P1<br>P2<br>A1<br2>U1<br3>" the rest after the last "<br>" is "A1<br2>U1<br3>". The
    // search does not stop at "<br2>", and when the mark is absent the whole text is passed on, so
    // later sections can still be read.
    const int at = text.lastIndexOf(end);
    return at < 0 ? text : text.mid(at + end.size());
  };
  for (const QString& r : myfunc::SplitRecords(reply, QStringLiteral("<br>"))) {
    d.cus_id << tag(QStringLiteral("ID"), r);
    d.cus_cod << tag(QStringLiteral("COD"), r);
    d.cus_name << tag(QStringLiteral("NAM"), r);
    d.cus_upr << tag(QStringLiteral("IDU"), r);
    d.cus_obl << tag(QStringLiteral("IDO"), r);
    // Posts come without a country here. In deriveLinks the empty entry equals only another empty
    // country, so the links sent with the posts stay when the upper levels do have one.
    d.cus_cnr << QString();
  }
  const QString areas = rest(reply, QStringLiteral("<br>"));
  for (const QString& r : myfunc::SplitRecords(areas, QStringLiteral("<br2>"))) {
    d.cusobl_id << tag(QStringLiteral("IDO"), r);
    d.cusobl_name << tag(QStringLiteral("NAMO"), r);
    d.cusobl_cnr << tag(QStringLiteral("CNRO"), r);
    d.cusobl_id_upr << tag(QStringLiteral("IDCU"), r);
    d.cusobl_cod << tag(QStringLiteral("CODO"), r);
  }
  const QString directorates = rest(areas, QStringLiteral("<br2>"));
  for (const QString& r : myfunc::SplitRecords(directorates, QStringLiteral("<br3>"))) {
    d.cusupr_id << tag(QStringLiteral("IDU"), r);
    d.cusupr_name << tag(QStringLiteral("NAMU"), r);
    d.cusupr_cnr << tag(QStringLiteral("CNRU"), r);
    d.cusupr_cod << tag(QStringLiteral("CODU"), r);
  }
  filled[0] = !d.cusupr_id.isEmpty();
  filled[1] = !d.cusobl_id.isEmpty();
  filled[2] = !d.cus_id.isEmpty();
  return d;
}

// Offices are linked by the start of their codes and by equal country: post "10105020" belongs to
// area "10105000" through "10105" and to directorate "10100000" through "101". Codes too short for
// the comparison match nothing, and an office without a match keeps the link it had. The arrays
// are indexed without range checks, so those of a level must be equally long.
void deriveLinks(CustomsDirectory& d) {
  const auto sameStart = [](const QString& a, const QString& b, int n) {
    return a.size() >= n && b.size() >= n && a.left(n) == b.left(n);
  };
  for (int p = 0; p < d.cus_id.size(); ++p) {
    for (int u = 0; u < d.cusupr_id.size(); ++u)
      if (sameStart(d.cus_cod[p], d.cusupr_cod[u], 3) && d.cus_cnr[p] == d.cusupr_cnr[u])
        d.cus_upr[p] = d.cusupr_id[u];
  }
  for (int p = 0; p < d.cus_id.size(); ++p) {
    for (int a = 0; a < d.cusobl_id.size(); ++a)
      if (d.cus_cod[p].size() >= 8 && d.cusobl_cod[a].size() >= 8 &&
          sameStart(d.cus_cod[p], d.cusobl_cod[a], 5) && d.cus_cnr[p] == d.cusobl_cnr[a])
        d.cus_obl[p] = d.cusobl_id[a];
  }
  for (int a = 0; a < d.cusobl_id.size(); ++a) {
    for (int u = 0; u < d.cusupr_id.size(); ++u)
      if (sameStart(d.cusobl_cod[a], d.cusupr_cod[u], 3) && d.cusobl_cnr[a] == d.cusupr_cnr[u])
        d.cusobl_id_upr[a] = d.cusupr_id[u];
  }
}

void merge(CustomsDirectory& into, const CustomsDirectory& loaded) {
  // The identifiers decide for the whole level, and its arrays are replaced as a group so that
  // they stay parallel.
  if (!loaded.cusupr_id.isEmpty()) {
    into.cusupr_id = loaded.cusupr_id;
    into.cusupr_name = loaded.cusupr_name;
    into.cusupr_cod = loaded.cusupr_cod;
    into.cusupr_cnr = loaded.cusupr_cnr;
  }
  if (!loaded.cusobl_id.isEmpty()) {
    into.cusobl_id = loaded.cusobl_id;
    into.cusobl_name = loaded.cusobl_name;
    into.cusobl_cod = loaded.cusobl_cod;
    into.cusobl_cnr = loaded.cusobl_cnr;
    into.cusobl_id_upr = loaded.cusobl_id_upr;
  }
  if (!loaded.cus_id.isEmpty()) {
    into.cus_id = loaded.cus_id;
    into.cus_name = loaded.cus_name;
    into.cus_cod = loaded.cus_cod;
    into.cus_cnr = loaded.cus_cnr;
    into.cus_upr = loaded.cus_upr;
    into.cus_obl = loaded.cus_obl;
  }
  // A level that was kept may still point at identifiers of a level just replaced, so the links
  // are matched over the combined directory.
  deriveLinks(into);
}

QString fncust(const CustomsDirectory& d, const CheckLevel& upr, const CheckLevel& obl,
               const CheckLevel& post, const QString& base) {
  const CheckLevel* level = nullptr;
  Level which = Level::Post;
  // The most detailed level with a choice wins: posts before areas before directorates. A level
  // counts when its list has rows and "Все" is unchecked; if none does, the value stays empty.
  if (!post.checked.isEmpty() && !post.allChecked()) {
    level = &post;
  } else if (!obl.checked.isEmpty() && !obl.allChecked()) {
    level = &obl;
    which = Level::Area;
  } else if (!upr.checked.isEmpty() && !upr.allChecked()) {
    level = &upr;
    which = Level::Directorate;
  }
  QString value;
  if (!level) return value;
  const LevelView v = view(d, which);
  const bool by = base == QLatin1String("BY");
  forCheckedOffices(v, *level, [&](int o) {
    // Checked areas "10105000" and "10110000" give "10105#1011#".
    value += codePrefix(v.cod->value(o)) + QLatin1Char('#');
    // For BY a choice of directorates ends as an empty value, the same as no choice at all.
    if (which == Level::Directorate && by) value.clear();
  });
  // For BY the prefix "11206" goes out as "06".
  if (by) value.remove(QStringLiteral("112"));
  return value;
}

QString stateText(const CustomsDirectory& d, const CheckLevel& upr, const CheckLevel& obl,
                  const CheckLevel& post) {
  // Every level is written, not only the most detailed one, because restoring the lists needs the
  // checks of each.
  auto list = [&d](Level which, const CheckLevel& c) {
    const LevelView v = view(d, which);
    QString texts, prefixes, ids;
    forCheckedOffices(v, c, [&](int o) {
      texts += v.cod->value(o) + QLatin1Char(' ') + v.name->value(o) + QLatin1Char('#');
      prefixes += codePrefix(v.cod->value(o)) + QLatin1Char('#');
      ids += v.id->at(o) + QLatin1Char('#');
    });
    return QStringLiteral("<NAME>") + texts + QStringLiteral("</NAME><CODS>") + prefixes +
           QStringLiteral("</CODS><ID>") + ids + QStringLiteral("</ID>");
  };
  return QStringLiteral("<CHK><PST>") + list(Level::Post, post) + QStringLiteral("</PST><OBL>") +
         list(Level::Area, obl) + QStringLiteral("</OBL><UPR>") + list(Level::Directorate, upr) +
         QStringLiteral("</UPR></CHK>");
}

void chosenOffices(const CustomsDirectory& d, const CheckLevel& upr, const CheckLevel& obl,
                   const CheckLevel& post, QString* names, QString* prefixes) {
  // Clearing first means that having no choice gives two empty texts, whatever the caller passed
  // in.
  names->clear();
  prefixes->clear();
  const CheckLevel* level = nullptr;
  Level which = Level::Post;
  // The level is chosen in the same order as in fncust, but the base plays no part here.
  if (!post.checked.isEmpty() && !post.allChecked()) {
    level = &post;
  } else if (!obl.checked.isEmpty() && !obl.allChecked()) {
    level = &obl;
    which = Level::Area;
  } else if (!upr.checked.isEmpty() && !upr.allChecked()) {
    level = &upr;
    which = Level::Directorate;
  }
  if (!level) return;
  const LevelView v = view(d, which);
  // Both texts grow in the same call, so names and prefixes stay in the same order.
  forCheckedOffices(v, *level, [&](int o) {
    *names += v.name->value(o) + QLatin1Char('#');
    *prefixes += codePrefix(v.cod->value(o)) + QLatin1Char('#');
  });
}

bool savedIds(const QString& line, const QString& level, QStringList* ids) {
  const QString chk = tag(QStringLiteral("CHK"), line);
  if (chk.isEmpty()) return false;
  // The level is cut out first because each level has an ID tag of its own. As stateText ends each
  // identifier with "#", "3#7#" splits into "3", "7" and an empty entry.
  const QString t = tag(QStringLiteral("ID"), tag(level, chk));
  // On false the caller's list is left as it was.
  if (t.isEmpty()) return false;
  *ids = t.split(QLatin1Char('#'));
  return true;
}

}  // namespace tv::customs
