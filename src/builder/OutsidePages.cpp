/*
 * Fills the nomenclature tables from two sites by scanning fetched HTML line by line for fixed tag
 * strings. loadNetTnvd fetches one tariff page and hands its lines to ParsWeb; loadAndPars walks a
 * list page and calls LoadAndPars2 for the page behind each group link. Values gathered from a row
 * sit in a shared HandOver until the row is complete, then a NomenRecords call writes them.
 * PageWrites brackets those writes in transactions, which are closed before further network
 * access, so a run that fails keeps what was committed earlier. Progress, status and stop requests
 * pass through the callbacks of PagesReport, and an unset callback is skipped.
 */
#include "builder/OutsidePages.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>

#include "builder/WebFetch.h"
#include "common/SafeFile.h"
#include "service/Tags.h"

namespace tv::build {

namespace {

constexpr int kIdleMs = 5000;

// The writes of one page land together; a page that fetches in the middle closes its
// transaction first, so that no write waits on the network.
class PageWrites {
 public:
  // QSqlDatabase is a handle, so this copy and the caller's object act on the same connection, and
  // the transaction covers what the record writers do on it. open_ remembers whether the begin
  // succeeded; when it did not, commit() has nothing to close and returns true.
  explicit PageWrites(QSqlDatabase db) : db_(std::move(db)) { open_ = db_.transaction(); }
  // Runs on early returns too: leaving a function on an error drops the writes made since the last
  // commit().
  ~PageWrites() {
    if (open_) db_.rollback();
  }
  bool commit(QString& error) {
    if (open_ && !db_.commit()) {
      error = db_.lastError().text();
      // The error text is read before the rollback, which could replace it. Clearing open_
      // afterwards keeps the destructor from rolling back a second time.
      db_.rollback();
      open_ = false;
      return false;
    }
    open_ = false;
    return true;
  }
  void reopen() {
    // Does nothing while a transaction is open, so it never begins one inside another.
    if (!open_) open_ = db_.transaction();
  }

 private:
  QSqlDatabase db_;
  bool open_ = false;
};

void say(const PagesReport& r, const QString& text) {
  if (r.status) r.status(text);
}
void memo2(const PagesReport& r, const QString& text) {
  if (r.memo2) r.memo2(text);
}
void bar(const PagesReport& r, int which, qint64 value, qint64 maximum) {
  if (r.progress) r.progress(which, value, maximum);
}
bool stopped(const PagesReport& r) { return r.stopRequested && r.stopRequested(); }

PageFetch fetchReported(const QString& url, const PagesReport& report) {
  PageFetch page = fetchPage(url, kIdleMs, [&report](qint64 received, qint64 total) {
    // An unknown total must not go through as a negative number, because a maximum below 0 hides
    // the bar; 0 is passed instead.
    bar(report, 1, received, total > 0 ? total : 0);
  });
  // A failed fetch is reported here and not raised as an error: the callers go on with an empty
  // line list, so their outcome stays ok.
  say(report, page.ok ? QStringLiteral("Данные с сайта загружены!") : QStringLiteral("не удалось загрузить"));
  if (!page.ok && report.log)
    report.log(QStringLiteral("не удалось загрузить: ") + url + QStringLiteral(" ") + page.error);
  return page;
}

// Keeps a group's linked file in NetLoad under its last path segment, unless a file of
// that name lies there already.
bool keepGroupFile(const QString& link, const QString& name, const QString& pageUrl, const QString& netLoad,
                   const PagesReport& report, QString& error) {
  const QString address = resolveLink(pageUrl, link);
  // The name becomes a file name under netLoad, so it is checked before the path is built. A
  // rejected link is logged and still returns true, which lets ParsWeb write the group's record.
  if (address.isEmpty() || !isPlainSegment(name)) {
    if (report.log) report.log(QStringLiteral("Ссылка на файл группы пропущена: [") + link + u']');
    return true;
  }
  const QString path = QDir(netLoad).filePath(name);
  // An existing file is neither fetched again nor compared with the site; to refresh it, it has to
  // be removed from the folder first.
  if (QFileInfo::exists(path)) return true;
  // Shows what follows the last colon: "a:b.doc" gives "b.doc". Without a colon lastIndexOf gives
  // -1, the start becomes 0 and the whole link is shown.
  say(report, QStringLiteral("Загружаю файл: ") + link.mid(link.lastIndexOf(u':') + 1));
  const PageFetch file = fetchPage(address, kIdleMs, [&report](qint64 received, qint64 total) {
    bar(report, 2, received, total > 0 ? total : 0);
  });
  // Hidden before the result is looked at, so that the bar goes away after a failed download as
  // well.
  bar(report, 2, 0, -1);
  if (!file.ok) {
    error = QStringLiteral("не удалось загрузить файл группы: ") + address + QStringLiteral(" (") +
            file.error + u')';
    return false;
  }
  QString why;
  if (!safefile::writeAtomic(path, file.bytes, safefile::kSharedFile, &why)) {
    error = QStringLiteral("Не удалось сохранить файл группы: ") + path + QStringLiteral(" (") + why + u')';
    return false;
  }
  return true;
}

}  // namespace

PagesOutcome ParsWeb(const QStringList& lRes, const QString& pageUrl, QSqlDatabase db, const QString& netLoad,
                     const PagesReport& report) {
  PagesOutcome out;
  if (lRes.isEmpty()) return out;
  NomenRecords records(db, report.status);
  HandOver h;
  PageWrites writes(db);
  // Returns a copy of the outcome; when the caller returns it, the destructor of `writes` rolls
  // back whatever is still uncommitted.
  auto failed = [&](const QString& error) {
    out.ok = false;
    out.error = error;
    return out;
  };
  QString sectName, sectText, groupI, groupText, link;
  bool sectionWaiting = false, rowOpen = false;
  for (int i = 0; i < lRes.size(); ++i) {
    // A stop only leaves the loop. The commit below still runs, so the items written so far are
    // kept and the outcome is ok.
    if (stopped(report)) break;
    const QString& line = lRes[i];
    bar(report, 0, i, lRes.size());

    // a section: its name on one line, its text on a later one
    const bool gaveName = keepTag(QStringLiteral("<tr style=\"text-align:left\">"),
                                  QStringLiteral("</strong></p>"), line, sectName);
    const qsizetype del = sectName.indexOf(QStringLiteral("ДЕЛ"));
    if (gaveName && del >= 0 && !sectionWaiting) {
      // Starts three characters before "ДЕЛ" to take in the "РАЗ" in front of it: with "ДЕЛ" at
      // index 5 the name starts at index 2. The clamp covers a match nearer to the start than
      // that.
      h.fnd_raz = sectName.mid(qMax<qsizetype>(0, del - 3));
      // While this is set, a further section title is ignored, and the section is written only
      // once its text turns up on a later line.
      sectionWaiting = true;
    } else if (sectionWaiting && (del < 0 || !gaveName) &&
               keepTag(QStringLiteral("<p class=\"Noeeu1\"><strong>"), QStringLiteral("</strong></p></td>"),
                       line, sectText)) {
      h.fnd_razinfo = sectText;
      if (!records.FindBaseRazdel(h)) return failed(records.lastError());
      sectionWaiting = false;
    }

    // a group row, which may span several lines
    const bool gaveI = keepTag(QStringLiteral("<i>"), QStringLiteral("</i>"), line, groupI);
    if (!rowOpen && gaveI && groupI.contains(QStringLiteral("Группа"))) {
      h.find_grp = groupI;
      // Emptied at the start of a row so that a group without its own description is not written
      // with that of the previous group.
      h.new_info.clear();
      h.new_url.clear();
      memo2(report, QStringLiteral("Группа: ") + groupI);
      rowOpen = true;
    }
    if (rowOpen) {
      if (keepTag(QStringLiteral("f\">"), QStringLiteral("</a>"), line, groupText) && !groupText.isEmpty()) {
        QString t = groupText;
        for (const char* s : {"<span>", "</span>", "&quot;", "<strong>", "</strong>"})
          t.remove(QLatin1String(s));
        h.new_info = t;
        memo2(report, QStringLiteral("Описание группы: ") + t);
      }
      // The link is what triggers the write, so a description has to stand on the same line or an
      // earlier one of the row; a row that yields no link is not written.
      if (keepTag(QStringLiteral("<a href=\""), QStringLiteral("\">"), line, link) && !link.isEmpty()) {
        h.new_url = GetFileName(link);
        memo2(report, QStringLiteral("Url: ") + h.new_url);
        QString error;
        // The download may take long, so the writes so far are committed before it and a new
        // transaction is opened after it. If the download fails, those earlier writes stay.
        if (!writes.commit(error)) return failed(error);
        if (!keepGroupFile(link, h.new_url, pageUrl, netLoad, report, error)) return failed(error);
        writes.reopen();
        if (!records.FindBaseGroup(h)) return failed(records.lastError());
      }
      // Tested after the reads above, so a row that lies wholly on one line is opened, written and
      // closed in a single pass.
      if (line.contains(QLatin1String("</td></tr>"))) rowOpen = false;
    }
  }
  bar(report, 1, 0, -1);
  QString error;
  if (!writes.commit(error)) return failed(error);
  return out;
}

PagesOutcome loadNetTnvd(const QString& base, QSqlDatabase db, const QString& netLoad,
                         const PagesReport& report) {
  // Comes before the fetch: without the folder no group file could be kept, so the run ends before
  // it touches the network.
  if (!safefile::makeFolder(netLoad, safefile::kPrivateFolder)) {
    PagesOutcome out;
    out.ok = false;
    out.error = QStringLiteral("Не удалось создать папку ") + netLoad;
    return out;
  }
  const QString url = base + kTariffPagePath;
  const PageFetch page = fetchReported(url, report);
  return ParsWeb(page.ok ? pageLines(page.text) : QStringList(), url, db, netLoad, report);
}

PagesOutcome LoadAndPars2(const QString& url_find2, NomenRecords& records, HandOver& h, QSqlDatabase db,
                          const PagesReport& report) {
  PagesOutcome out;
  const PageFetch page = fetchReported(url_find2, report);
  const QStringList lines = page.ok ? pageLines(page.text) : QStringList();
  // Opened only after the fetch, so that no transaction waits on the site. The caller must have
  // committed its own transaction on this connection by now.
  PageWrites writes(db);
  // Only the code fields are emptied; the group fields of `h` stay as the caller left them.
  h.kod.clear();
  h.kod_info.clear();
  h.kod_ed.clear();
  h.kod_val.clear();
  h.kod_add.clear();
  h.kod_kom.clear();
  for (const QString& line : lines) {
    if (stopped(report)) break;
    keepTag(QStringLiteral("tnvdcode\"><b>"), QStringLiteral("</b>"), line, h.kod);
    keepTag(QStringLiteral("<td>"), QStringLiteral("</td><td class=\"measure\">"), line, h.kod_info);
    // A row may be spread over lines, so its parts are collected in order: the unit is read only
    // once a description is held, and the price cell below counts only once a unit is held.
    if (!h.kod_info.isEmpty())
      keepTag(QStringLiteral("<td class=\"measure\">"), QStringLiteral("</td><td class=\"money\">"), line,
              h.kod_ed);
    const QString money = QStringLiteral("<td class=\"money\">");
    if (!h.kod_ed.isEmpty() && line.contains(money)) {
      h.kod_info.remove(QStringLiteral("<i>"));
      // The money cell completes the row. Everything after its opening tag is taken and the
      // closing tags dropped, so a cell holding 5% gives "5%".
      h.kod_val = line.mid(line.indexOf(money) + money.size()).remove(QStringLiteral("</td>"));
      if (!records.FindBaseKod(h)) {
        out.ok = false;
        out.error = records.lastError();
        return out;
      }
      // Without this the next row's price cell could be written with the code, description or unit
      // of this row.
      h.kod.clear();
      h.kod_info.clear();
      h.kod_ed.clear();
      h.kod_val.clear();
    }
  }
  QString error;
  if (!writes.commit(error)) {
    out.ok = false;
    out.error = error;
    return out;
  }
  say(report, QStringLiteral("Загрузка данных окончена!"));
  return out;
}

PagesOutcome loadAndPars(const QString& base, QSqlDatabase db, const PagesReport& report) {
  PagesOutcome out;
  const QString listUrl = base + kListPagePath;
  const PageFetch page = fetchReported(listUrl, report);
  const QStringList lRes = page.ok ? pageLines(page.text) : QStringList();
  NomenRecords records(db, report.status);
  HandOver h;
  PageWrites writes(db);
  auto failed = [&](const QString& error) {
    out.ok = false;
    out.error = error;
    return out;
  };
  QString section, sectionName, groupName;
  const QString linkOpen = QStringLiteral("<td id='tn'><a href='/tnvd/");
  for (int i = 0; i < lRes.size(); ++i) {
    // A stop during a group page ends that page's loop first; control then comes back here and the
    // next line ends this one.
    if (stopped(report)) break;
    const QString& line = lRes[i];
    // Bar 1 also shows the bytes of each group page while it loads, so this call sets it back to
    // the position in the list.
    bar(report, 1, i, lRes.size());
    if (keepTag(QStringLiteral("sptnvd"), QStringLiteral("<a class="), line, section))
      sectionName = section.mid(2).remove(u'.');
    if (line.contains(QLatin1String("</div>"))) {
      const QString text = myfunc::FindTag(QStringLiteral("</div>"), QStringLiteral("<br></td>"), line);
      if (!text.isEmpty()) {
        h.fnd_raz = sectionName;
        h.fnd_razinfo = text;
        if (!records.FindBaseRazdel(h)) return failed(records.lastError());
        section.clear();
        sectionName.clear();
        h.fnd_raz.clear();
        h.fnd_razinfo.clear();
      }
    }
    if (keepTag(QStringLiteral("<td><b>"), QStringLiteral("&nbsp"), line, groupName))
      h.find_grp = QStringLiteral("Группа ") + groupName;
    if (line.contains(linkOpen)) {
      const QString pageName = myfunc::FindTag(linkOpen, QStringLiteral("'>"), line);
      // Without a page name there is no address to fetch, so the group is neither written nor
      // followed.
      if (pageName.isEmpty()) continue;
      h.new_url = pageName;
      h.new_info = myfunc::FindTag(QStringLiteral("html'>"), QStringLiteral("</a>"), line);
      if (!records.FindBaseGroup(h)) return failed(records.lastError());
      QString error;
      // LoadAndPars2 fetches and then opens a transaction of its own on the same connection, so
      // this one must be closed first; it is reopened once the group page is done.
      if (!writes.commit(error)) return failed(error);
      const PagesOutcome group = LoadAndPars2(listUrl + u'/' + pageName, records, h, db, report);
      if (!group.ok) return group;
      writes.reopen();
    }
  }
  bar(report, 1, 0, -1);
  QString error;
  if (!writes.commit(error)) return failed(error);
  return out;
}

}  // namespace tv::build
