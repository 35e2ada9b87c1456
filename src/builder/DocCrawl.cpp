/*
 * Walks a tariff document page by page: runDocCrawl fetches a page, feeds its lines to a
 * DocPageReader, commits what they wrote and goes on while a next block was linked. The reader is
 * a state machine over raw HTML lines: it gathers a table row in h_ and stores it at the row's end
 * tag, so lines must come in document order. One reader serves the whole crawl, so the group, the
 * previous code and a waiting footnote outlast a page. CrawlState outlasts the crawl itself. A
 * writer's false travels up through line and readPage and rolls the page back.
 */
#include "builder/DocCrawl.h"

#include <QDir>
#include <QRegularExpression>
#include <QSqlError>

#include "builder/FullText.h"
#include "builder/Reading.h"
#include "builder/WebFetch.h"
#include "common/Seams.h"
#include "common/myfunc.h"
#include "service/Tags.h"

namespace tv::build {

namespace {

const QString kFormatText = QStringLiteral("class=\"formattext\"");
const QString kDashes(60, u'-');

// An inline image known by its exact data URI and the text that stands for it. An entry with
// nameOnly counts in the name cell alone; elsewhere the image is dropped.
struct Superscript {
  const char* uri;
  const char* text;
  bool nameOnly;
};

// The match is on the whole URI, so two encodings of one picture need two entries, as the two that
// give "2".
const Superscript kSuperscripts[] = {
    {"data:image/jpeg;base64,R0lGODlhCwAXAIABAAAAAP///"
     "yH5BAEAAAEALAAAAAALABcAAAIajI+py30AF3huNsuw0okj60GiQ5bmiaZqUgAAOw==",
     "2", false},
    {"data:image/jpeg;base64,R0lGODdhCwAXAIABAAAAAP///"
     "ywAAAAACwAXAAACGoyPqct9ABd4bjbLsNKJI+tBokOW5ommalIAADs=",
     "2", false},
    {"data:image/jpeg;base64,R0lGODlhCwAXAIABAAAAAP///"
     "yH5BAEAAAEALAAAAAALABcAAAIZjI+py20AFzizVWkv04onD0XOSJbmiaZKAQA",
     "3", false},
    {"data:image/jpeg;base64,R0lGODlhDQAXAIABAAAAAP///"
     "yH5BAEAAAEALAAAAAANABcAAAIgjI+py+1g4AIy1FQvujru+SkceHSU1ImOtbbuC8dyWwAAOw==",
     "*1", true},
};

// Finds a value in double quotes only; a missing attribute gives a null string, which the callers
// treat like an empty one.
QString attribute(const QString& element, const QString& name) {
  const QRegularExpression re(QStringLiteral("\\b") + name + QStringLiteral("\\s*=\\s*\"([^\"]*)\""),
                              QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = re.match(element);
  return m.hasMatch() ? m.captured(1) : QString();
}

// Text cut out right after the formattext class still starts with the rest of the opening tag;
// this takes off the two alignments together with their ">".
QString withoutAlignment(QString s) {
  s.remove(QStringLiteral(" align=\"justify\">"));
  s.remove(QStringLiteral(" align=\"center\">"));
  return s;
}

QString withoutTags(QString s) {
  static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
  return s.remove(tag);
}

// Takes the link tags away but keeps the words between them.
QString withoutLinkTags(QString s) {
  static const QRegularExpression open(QStringLiteral("<a\\b[^>]*>"),
                                       QRegularExpression::CaseInsensitiveOption);
  s.remove(open);
  s.remove(QStringLiteral("</a>"), Qt::CaseInsensitive);
  return s;
}

// The paragraph of a cell once its end has arrived: the text between the formattext
// class and "</p>", or nothing yet.
bool paragraph(const QString& buffer, QString& text) {
  const qsizetype at = buffer.indexOf(kFormatText);
  // The end tag is looked for after the class, so a "</p>" left from an earlier paragraph does not
  // count. Until both are there, text stays untouched and the caller goes on buffering.
  if (at < 0 || buffer.indexOf(QStringLiteral("</p>"), at) < 0) return false;
  text = myfunc::FindTag2(kFormatText, QStringLiteral("</p>"), buffer);
  return true;
}

// The unit's superscript, when the line draws one.
QString unitSuperscript(const QString& line) {
  // Looks through the whole line, because the unit's own text is cut at the first "<" and the
  // image behind it would be lost.
  for (const Superscript& s : kSuperscripts)
    if (!s.nameOnly && line.contains(QLatin1String(s.uri))) return QLatin1String(s.text);
  return QString();
}

}  // namespace

// Copies the text between images and puts the known superscripts in their place, so "м" followed
// by the first image of the table becomes "м2". An *alt that is already filled is left alone.
QString replaceImages(const QString& text, bool nameCell, QString* alt) {
  static const QRegularExpression img(QStringLiteral("<img\\b[^>]*>"),
                                      QRegularExpression::CaseInsensitiveOption);
  QString out;
  qsizetype from = 0;
  QRegularExpressionMatchIterator it = img.globalMatch(text);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    out += text.mid(from, m.capturedStart() - from);
    const QString element = m.captured();
    const QString src = attribute(element, QStringLiteral("src"));
    for (const Superscript& s : kSuperscripts)
      if (src == QLatin1String(s.uri) && (nameCell || !s.nameOnly)) out += QLatin1String(s.text);
    const QString a = attribute(element, QStringLiteral("alt"));
    if (alt && alt->isEmpty() && !a.isEmpty()) *alt = a;
    from = m.capturedEnd();
  }
  out += text.mid(from);
  return out;
}

// Keeps references to all three arguments, the report included, so they must outlive the reader.
DocPageReader::DocPageReader(NomenRecords& records, CrawlState& state, const CrawlReport& report)
    : records_(records), state_(state), report_(report) {}

void DocPageReader::log(const QString& text) {
  // Nothing here empties log_pars, so the lines of earlier crawls stay in front of the new ones.
  state_.log_pars << text;
  if (report_.memo) report_.memo(text);
}

void DocPageReader::logBlock(const QString& url) {
  log(kDashes);
  log(QStringLiteral("Текущая группа: ") + h_.find_grp + QStringLiteral(" Id:") + h_.id_grp +
      QStringLiteral(" Url:") + url);
  log(QStringLiteral("счетчик: ") + QString::number(codeCount_));
  log(QStringLiteral("код: ") + h_.kod);
  log(QStringLiteral("инфо: ") + h_.kod_info);
  log(QStringLiteral("ед.из.: ") + h_.kod_ed);
  log(QStringLiteral("пошлина: ") + h_.kod_val + h_.kod_add);
  log(QStringLiteral("коментарии: ") + h_.kod_kom);
  log(kDashes);
}

bool DocPageReader::readPage(const QStringList& lines, const QString& url, bool& next) {
  next = false;
  for (int i = 0; i < lines.size(); ++i) {
    if (report_.progress) report_.progress(i, lines.size());
    // A false ends the page at once; the caller then has to undo the lines already written.
    if (!line(lines[i], url, next)) return false;
  }
  return true;
}

bool DocPageReader::readContents(const QString& text) {
  const QString list = myfunc::FindTag2(QStringLiteral("<ul class=\"soderjanie\">"),
                                        QStringLiteral("</a></span></li></ul></li></ul></li></ul>"), text);
  const QString section = QStringLiteral("Раздел"), group = QStringLiteral("Группа");
  qsizetype pos = 0;
  for (;;) {
    const qsizetype r = list.indexOf(section, pos), g = list.indexOf(group, pos);
    if (r < 0 && g < 0) break;
    // Takes whichever word comes first from pos, so sections and groups are stored in the order of
    // the page and a group follows its section.
    const bool isSection = r >= 0 && (g < 0 || r < g);
    const qsizetype at = isSection ? r : g;
    const qsizetype dot = list.indexOf(u'.', at);
    if (dot < 0) break;
    const QString name = list.mid(at, dot - at);
    // Skips the dot and the space after it: "Раздел I. Живые животные<" gives the name "Раздел I"
    // and the info "Живые животные". The search goes on from the "<", so the same words inside an
    // info text start no new item.
    const qsizetype lt = list.indexOf(u'<', dot + 2);
    const QString info = lt < 0 ? list.mid(dot + 2) : list.mid(dot + 2, lt - (dot + 2));
    pos = lt < 0 ? list.size() : lt;
    if (isSection) {
      if (at + section.size() >= list.size()) break;  // nothing after the word
      h_.fnd_raz = name;
      h_.fnd_razinfo = info;
      if (!records_.FindBaseRazdel(h_)) return false;
    } else {
      log(QStringLiteral("Группа: ") + name);
      log(QStringLiteral("Инфо группы: ") + info);
      h_.find_grp = name;
      h_.new_info = info;
      h_.new_url.clear();
      if (!records_.FindBaseGroup(h_)) return false;
    }
  }
  return true;
}

// Runs one raw line through the steps below, and their order matters: a heading opens the note
// text that step 3 gathers from the same line, and a cell is counted before its text is read.
// Returns false only when a writer failed.
bool DocPageReader::line(const QString& raw, const QString& url, bool& next) {
  const QString trimmed = trimText(raw);

  // 1. the table of contents, once per program run
  if (state_.soderjanie == 1 && raw.contains(QLatin1String("soderjanie"))) {
    if (!readContents(raw)) return false;
    // Cleared only after the contents were stored, so a database error leaves them to be read by
    // the next crawl.
    state_.soderjanie = 0;
  }

  // 2. a group heading
  if (raw.contains(QStringLiteral("Группа")) &&
      myfunc::FindTag2(QStringLiteral("<h4"), QStringLiteral("</h4>"), raw)
          .contains(QStringLiteral("Группа"))) {
    h_.find_grp = myfunc::FindTag2(QStringLiteral("\">"), QStringLiteral("."), raw);
    if (!records_.FindBaseGroupId(h_)) return false;
    groupText_ = true;
    groupNote_.clear();
    log(kDashes);
    log(QStringLiteral("Группа найдена: ") + h_.find_grp + QStringLiteral(" Id:") + h_.id_grp);
    log(kDashes);
  }

  // 3. the group's note text, up to its table
  if (groupText_) {
    if (raw.contains(QLatin1String("<table"))) {
      groupText_ = false;
      // Without a group id there is no record to write to, and the gathered note is left out.
      if (!h_.id_grp.isEmpty()) {
        const QString text = myfunc::DelTag(groupNote_);
        log(QStringLiteral("Описание [") + h_.find_grp + QStringLiteral("]: ") + text);
        if (!records_.setGroupText(h_.id_grp, text)) return false;
      }
    } else {
      static const QRegularExpression heading(QStringLiteral("<h4.*</h4>"));
      QString s = raw;
      // Paragraph ends become line breaks before DelTag gets the text, so the paragraphs do not
      // run together.
      s.replace(QStringLiteral("</p>"), QStringLiteral("\n\r"));
      // The heading line itself comes through here, as step 2 has just set groupText_; its title
      // is already held in find_grp and is cut from the note.
      s.remove(heading);
      if (s.contains(QStringLiteral("Группа ")) && s.contains(QStringLiteral("<br> ")))
        s.replace(QStringLiteral("<br>"), QStringLiteral("."));
      s.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
      groupNote_ += u' ' + s;
    }
  }

  // 4. rows and cells
  if (trimmed == u"<tr>") {
    inRow_ = true;
    cells_ = 0;
    nameBuffer_.clear();
    rateBuffer_.clear();
  }
  // Adds at most one per line, so the numbering relies on each cell opening on a line of its own.
  if (inRow_ && raw.contains(QLatin1String("<td"))) ++cells_;

  // 5. the cells' texts
  if (inRow_) {
    switch (cells_) {
      case 2:
        // A rate with "*" was seen earlier, so a "*" in the code cell starts its footnote. From
        // then until the row ends this cell's lines go to footText_ and not to the code.
        if (rateFootnote_ && !gatheringFoot_ && raw.contains(u'*')) gatheringFoot_ = true;
        if (gatheringFoot_) {
          const QString part = trimText(withoutTags(
              withoutLinkTags(QString(raw).replace(QStringLiteral("<br />"), QStringLiteral(" ")))));
          if (!part.isEmpty()) footText_ += (footText_.isEmpty() ? QString() : QStringLiteral(" ")) + part;
        } else if (raw.contains(QLatin1String("formattext"))) {
          QString s = myfunc::FindTag2(kFormatText, QStringLiteral("</p>"), raw);
          s.replace(QStringLiteral("<br />"), QStringLiteral(" "));
          s = withoutAlignment(s).remove(u'>');
          log(QStringLiteral("fnd_data:") + s);
          // Appended, as a code may be spread over several lines of the cell; endRow takes the
          // spaces out.
          h_.kod += s;
        }
        break;
      case 3: {
        // A name may span lines, so they are buffered until the paragraph is complete; clearing
        // the buffer then lets a further paragraph of the cell be read on its own.
        nameBuffer_ += raw;
        QString p;
        if (paragraph(nameBuffer_, p)) {
          nameBuffer_.clear();
          log(QStringLiteral("str_fnd:") + p);
          p = withoutAlignment(p);
          p.replace(QStringLiteral("<br />"), QStringLiteral(" "));
          QString alt;
          // Images are replaced while their tags are still whole; the removal of ">" further down
          // would keep them from being recognised.
          p = withoutLinkTags(replaceImages(p, true, &alt));
          if (!alt.isEmpty()) h_.kod_kom = alt;
          p.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
          p.remove(QStringLiteral("<i>"));
          p.replace(QStringLiteral("</i>"), QStringLiteral(" "));
          p.remove(u'>');
          // Searched without its bracket, because the line before has removed every ">".
          p.remove(QStringLiteral("</td"));
          p = trimText(p);
          log(QStringLiteral("find_text: ") + p);
          if (!p.isEmpty() && p != lastNamePart_) h_.kod_info += u' ' + p;
          lastNamePart_ = p;
        }
        break;
      }
      case 4:
        if (raw.contains(QLatin1String("formattext"))) {
          // Reads up to the first tag only; a superscript image after the text is added back by
          // unitSuperscript.
          QString s = withoutAlignment(myfunc::FindTag2(kFormatText, QStringLiteral("<"), raw)).remove(u'>');
          if (s.startsWith(u' ')) s.remove(0, 1);
          h_.kod_ed = s + unitSuperscript(raw);
        }
        break;
      case 5:
        if (raw.contains(QLatin1String("formattext")) || raw.contains(QLatin1String("</p>"))) {
          rateBuffer_ += raw;
          QString p;
          if (paragraph(rateBuffer_, p)) {
            rateBuffer_.clear();
            // The inverted greediness makes ".*" stop at the first "</a>", so two links in a rate
            // are not taken as one.
            static const QRegularExpression link(
                QStringLiteral("<a\\b[^>]*>(.*)</a>"),
                QRegularExpression::CaseInsensitiveOption | QRegularExpression::InvertedGreedinessOption);
            const QRegularExpressionMatch m = link.match(p);
            if (m.hasMatch()) {
              h_.kod_add = trimText(withoutTags(m.captured(1)));
              // Uses positions found in p, so it must come before p is changed in any other way.
              p.remove(m.capturedStart(), m.capturedLength());
            }
            // Called without nameCell, so a "*1" image leaves no "*" in the rate and is not taken
            // for a footnote mark below.
            p = withoutTags(replaceImages(withoutAlignment(p), false));
            p.remove(QStringLiteral("&quot;"));
            for (const QChar c : {u'(', u')', u'"', u'>', u'<'}) p.remove(c);
            h_.kod_val = trimText(p);
            log(QStringLiteral("kod_val:") + h_.kod_val);
            if (h_.kod_val.contains(u'*')) {
              rateFootnote_ = true;
              log(QStringLiteral("Значение пошлины имеет сноску:") + h_.kod_val);
            }
            if (m.hasMatch())
              log(QStringLiteral("Значение имеет Дату пошлины:") + h_.kod_val + u' ' + h_.kod_add);
          }
        }
        break;
      default:
        break;
    }
  }

  // 6. the end of a row
  if (trimmed == u"</tr>" && inRow_) {
    if (!endRow(url)) return false;
  }

  // 7. the link to the next block
  if (raw.contains(QLatin1String("next_block"))) {
    const qsizetype at = raw.indexOf(kDocumentPath);
    if (at >= 0) {
      // Takes the address from behind the document path up to a quote, ">" or a space; this suffix
      // is what the next page's URL is built from. Without such a link url_plus keeps its value,
      // so a later crawl begins at the page that ended this one.
      const qsizetype from = at + kDocumentPath.size();
      qsizetype end = from;
      while (end < raw.size() && raw[end] != u'"' && raw[end] != u'\'' && raw[end] != u'>' &&
             !raw[end].isSpace())
        ++end;
      state_.url_plus = raw.mid(from, end - from);
      next = true;
    }
  }
  return true;
}

// Closes a row: stores a waiting footnote, decides whether the row is a text row, a code, a
// continuation or nothing to store, and clears the row's fields for the next one.
bool DocPageReader::endRow(const QString& url) {
  inRow_ = false;
  if (!footText_.isEmpty()) {
    // Stands before the row's own FindBaseKod, so the note goes to the id_kod held from an earlier
    // row.
    if (!records_.setCodeNotes(h_.id_kod, footText_)) return false;
    log(QStringLiteral("ID кода: ") + h_.id_kod);
    log(QStringLiteral("* сноска: ") + footText_);
    log(QStringLiteral("Обновлены данные"));
    footText_.clear();
    rateFootnote_ = false;
  }
  gatheringFoot_ = false;

  // Name parts are joined with a space in front, so " - лошади" gives " - л"; looking at four
  // characters still finds the dash.
  const QString head = h_.kod_info.left(4);
  if (cells_ > 4) {
    // A name with a dash near its start and no code, unit or rate is a heading inside the table;
    // it is stored with an empty code and not counted.
    const bool textRow = !h_.kod_info.isEmpty() && h_.kod.isEmpty() && h_.kod_ed.isEmpty() &&
                         h_.kod_val.isEmpty() && head.contains(u'-');
    if (textRow) {
      groups_with_ = true;
      if (report_.status) report_.status(QStringLiteral("группа без кода: ") + h_.kod_info);
      logBlock(url);
      if (!records_.FindBaseKod(h_)) return false;
    } else {
      groups_with_ = false;
      // A row with only a name continues the row above it.
      if (h_.kod.isEmpty() && !h_.kod_info.isEmpty() && h_.kod_ed.isEmpty() && h_.kod_val.isEmpty())
        h_.kod = kod_pr_;
      // The length is checked with the spaces still in: "0101 21 000 0" has 13 characters, passes,
      // and becomes "0101210000" below. Longer texts, a "[" or the word "Код" mark rows that hold
      // no code.
      if (h_.kod.size() < 15 && !h_.kod_info.isEmpty() && !h_.kod.contains(u'[') &&
          !h_.kod.contains(QStringLiteral("Код"))) {
        ++codeCount_;
        // The linked second value moves into the comment, in front of what was there, and a " [+]"
        // takes its place, so a rate of 5 is logged as "5 [+]".
        if (!h_.kod_add.isEmpty()) {
          h_.kod_kom = QStringLiteral("Пошлина имеет второе значение [") + h_.kod_add + QStringLiteral("] ") +
                       h_.kod_kom;
          h_.kod_add = QStringLiteral(" [+]");
        }
        h_.kod.remove(u' ');
        if (report_.status)
          report_.status(QStringLiteral("Счетчик найденых кодов: ") + QString::number(codeCount_));
        logBlock(url);
        if (!records_.FindBaseKod(h_)) return false;
        h_.kod_add.clear();
      } else if (!h_.kod.isEmpty() || !h_.kod_info.isEmpty()) {
        // A header row and other rows that are no code.
        log(QStringLiteral("пропущенен код:[") + h_.kod + QStringLiteral("] инфо: [") + h_.kod_info +
            QStringLiteral("] в блоке:") + state_.url_plus);
      }
    }
  } else if (cells_ == 3 || cells_ == 4) {
    log(QStringLiteral("пропущенен код:[") + h_.kod + QStringLiteral("] инфо: [") + h_.kod_info +
        QStringLiteral("] в блоке:") + state_.url_plus);
  }
  // Saved before the fields are cleared and without spaces. A continuation row has taken over the
  // code itself, so several of them in a row keep the same one.
  kod_pr_ = h_.kod;
  h_.kod.clear();
  h_.kod_info.clear();
  h_.kod_ed.clear();
  h_.kod_val.clear();
  h_.kod_kom.clear();
  h_.kod_add.clear();
  return true;
}

CrawlOutcome runDocCrawl(const QString& base, QSqlDatabase db, CrawlState& state, const CrawlReport& report,
                         const QString& dataFolder) {
  // The records and the transactions below share one connection, since a copied QSqlDatabase
  // refers to the same one; that is what lets a rollback undo the reader's writes.
  CrawlOutcome out;
  NomenRecords records(db, report.status);
  DocPageReader reader(records, state, report);
  auto log = [&](const QString& text) {
    state.log_pars << text;
    if (report.memo) report.memo(text);
  };
  // The bound of 5001 pages ends a crawl whose links run in a circle. A stop is noticed between
  // pages, so a page that was begun is finished first.
  for (int round = 0; round <= 5000; ++round) {
    if (report.stopRequested && report.stopRequested()) break;
    HandOver& h = reader.handOver();
    const QString url = base + kDocumentPath + state.url_plus;
    log(QStringLiteral("Текущая группа: ") + h.find_grp + QStringLiteral(" Id:") + h.id_grp);
    log(QStringLiteral("URL = ") + url);
    out.lastUrl = url;
    const PageFetch page = fetchPage(url, 15000);
    ++out.pages;
    out.lastFetchFailed = !page.ok;
    // Stays empty when the fetch failed: readPage then reports no next block and the loop ends,
    // with url_plus still naming the page for another try.
    QStringList lines;
    if (page.ok) {
      if (report.logStatus) report.logStatus(QStringLiteral("Данные с сайта загружены!"));
      lines = pageLines(page.text);
    } else {
      if (report.logStatus) report.logStatus(QStringLiteral("не удалось загрузить"));
      log(QStringLiteral("не удалось загрузить: ") + page.error);
    }
    // Each page's writes land together; a database error keeps the pages before it.
    const bool tx = db.transaction();
    bool next = false;
    if (!reader.readPage(lines, url, next)) {
      if (tx) db.rollback();
      out.ok = false;
      out.error = records.lastError();
      log(QStringLiteral("Ошибка базы данных: ") + out.error);
      break;
    }
    if (tx && !db.commit()) {
      out.ok = false;
      // Read before the rollback, which may replace the connection's last error.
      out.error = db.lastError().text();
      db.rollback();
      break;
    }
    if (!next) {
      if (report.status) report.status(QStringLiteral("Загрузка завершена!"));
      break;
    }
  }
  // Reached from every way out of the loop, so the log is saved after an error too. A failed save
  // goes to logError and leaves ok as it is.
  const QString path =
      QDir(dataFolder)
          .filePath(QStringLiteral("new_log") + Clock::today().toString(QStringLiteral("dd.MM.yyyy")) +
                    QStringLiteral(".txt"));
  QString error;
  if (!saveLog(path, state.log_pars, &error)) out.logError = error;
  out.closeLogWindow = out.lastFetchFailed && !out.lastUrl.contains(QLatin1String("170"));
  return out;
}

}  // namespace tv::build
