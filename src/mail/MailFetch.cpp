/*
 * Reads a POP3 mailbox once and stores its new letters in the mail database. run() logs in and
 * passes the letters one by one to letter(), which looks at the headers, skips letters already
 * stored, matches the sender with the post and client lists and calls store() for each match. They
 * share one Impl, which holds the session, the database, the counters and the log. A Failure
 * thrown below run() ends the whole run there: it is reported and logged, and letters stored
 * before it stay stored.
 */
#include "mail/MailFetch.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include "common/Cp1251.h"
#include "common/SafeFile.h"
#include "mail/MailConnect.h"
#include "mail/MailList.h"
#include "mail/MailStore.h"
#include "mail/MimeLetter.h"
#include "requests/ReplyMatch.h"
#include "service/Tags.h"

namespace tv::mail {

// Posts and clients come as records of the same shape under different tag names, so one loop reads
// both. A record gives up to two entries with the same id and name, and none when both of its
// addresses are empty.
QVector<AddressEntry> parseAddressReply(const QString& reply, bool posts) {
  const QString mainTag = posts ? QStringLiteral("EPM") : QStringLiteral("ECM");
  const QString extraTag = posts ? QStringLiteral("EPA") : QStringLiteral("ECA");
  const QString idTag = posts ? QStringLiteral("IDP") : QStringLiteral("IDC");
  const QString nameTag = posts ? QStringLiteral("NPT") : QStringLiteral("NCT");
  const auto field = [](const QString& tag, const QString& rec) {
    return myfunc::FindTag2(QLatin1Char('<') + tag + QLatin1Char('>'),
                            QStringLiteral("</") + tag + QLatin1Char('>'), rec);
  };
  QVector<AddressEntry> out;
  for (const QString& rec : myfunc::SplitRecords(reply)) {
    const QString main = field(mainTag, rec).trimmed();
    const QString extra = field(extraTag, rec).trimmed();
    if (main.isEmpty() && extra.isEmpty()) continue;
    const QString id = field(idTag, rec), name = field(nameTag, rec);
    if (!main.isEmpty()) {
      // A main address is added only if no earlier entry has it, whether as a main or an extra
      // one, so its first owner keeps it: after a record with main A and extra B, a later record
      // with main B does not add B again. Extra addresses are added without this check and may
      // repeat.
      bool listed = false;
      for (const AddressEntry& e : out) listed = listed || sameAddress(main, e.address);
      if (!listed) out.append({main, id, name});
    }
    if (!extra.isEmpty()) out.append({extra, id, name});
  }
  return out;
}

namespace {

// The local part as its mailbox reads it: a quoted one ("post") without its quotes and
// the backslashes that quote inside them.
QString plainLocal(const QString& local) {
  // Text without a quote at both ends comes back unchanged. The size test keeps a single quote
  // character from counting as both the opening and the closing one.
  if (local.size() < 2 || !local.startsWith(QLatin1Char('"')) || !local.endsWith(QLatin1Char('"'))) return local;
  QString out;
  for (qsizetype i = 1; i + 1 < local.size(); ++i) {
    // The character after a backslash is taken as it stands, so "a\"b" becomes a"b. A backslash
    // right before the closing quote has nothing left to quote and is kept.
    if (local.at(i) == QLatin1Char('\\') && i + 2 < local.size()) ++i;
    out += local.at(i);
  }
  return out;
}

}  // namespace

// The split is at the last @, since a quoted local part may contain one itself. Local parts must
// agree in letter case and domains need not: Post and post differ, X.RU and x.ru are the same. If
// either side has no @, the two strings must be equal as they are.
bool sameAddress(const QString& sender, const QString& entry) {
  const qsizetype a = sender.lastIndexOf(QLatin1Char('@')), b = entry.lastIndexOf(QLatin1Char('@'));
  if (a < 0 || b < 0) return sender == entry;
  return plainLocal(sender.left(a)) == plainLocal(entry.left(b)) &&
         sender.mid(a).compare(entry.mid(b), Qt::CaseInsensitive) == 0;
}

QString cleanLetterText(const QString& body, const QStringList& textParts, const std::function<bool()>& stop) {
  QString t = body + textParts.join(QString());
  t.remove(QStringLiteral("This is a multi-part message in MIME format."), Qt::CaseInsensitive);
  const QLatin1String open("<img"), close("\">");
  // The stop hook is asked once in 4096 steps, counted over all passes, to keep its cost low.
  // After a stop the text is returned as the last finished pass left it, so the caller must ask
  // the hook again before using it.
  const auto stopped = [&stop](qsizetype& work) {
    if (++work % 4096 != 0 || !stop) return false;
    return stop();
  };
  qsizetype work = 0;
  // Each pass goes over the text twice, in a straight line. First the tags to remove:
  // from each "<img" (as written, in lower case) to the next closing mark after it, up to
  // the first "<img" that has no closing mark or nothing before it. Then every
  // occurrence of one of those tags, in any letter case, goes. A tag that the removals
  // join together is found by the next pass.
  for (;;) {
    QSet<QString> tags;  // the text between "<img" and the mark, in lower case
    for (qsizetype from = 0;;) {
      if (stopped(work)) return t;
      const qsizetype start = t.indexOf(open, from);
      if (start < 0) break;
      const qsizetype end = t.indexOf(close, start + 4);
      if (end < 0 || end == start + 4) break;
      // For a<img src="x">b the kept text is what lies between "<img" and the closing mark, here
      // src="x, and the second loop then leaves "ab". The set holds each such text once, however
      // often the tag occurs.
      tags.insert(QStringView(t).mid(start + 4, end - start - 4).toString().toLower());
      from = end + 2;
    }
    if (tags.isEmpty()) return t;
    QString out;
    out.reserve(t.size());
    qsizetype from = 0, copied = 0, end = -1;
    for (;;) {
      if (stopped(work)) return t;
      const qsizetype start = t.indexOf(open, from, Qt::CaseInsensitive);
      if (start < 0) break;
      // The next mark after this "<img" is the one found before while that lies ahead.
      if (end < start + 4) end = t.indexOf(close, start + 4);
      if (end < 0) break;
      if (end > start + 4 && tags.contains(QStringView(t).mid(start + 4, end - start - 4).toString().toLower())) {
        out += QStringView(t).mid(copied, start - copied);
        copied = from = end + 2;
      } else {
        from = start + 1;
      }
    }
    out += QStringView(t).mid(copied);
    // A pass that removed nothing ends the work. Otherwise the next pass gets a shorter text, so
    // the outer loop cannot run for ever.
    if (out.size() == t.size()) return t;
    t = std::move(out);
  }
}

namespace {

// A letter without a valid date gets a fixed date text, so its log line keeps the same form.
QString logDate(const QDateTime& d) {
  return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy H:mm:ss"))
                     : QStringLiteral("30.12.1899 0:00:00");
}

// The lines are written in code page 1251 with CR LF ends. False means that the log was not saved;
// the callers then leave logFile unset and do not fail the run.
bool writeLog(const QString& path, const QStringList& lines) {
  return tv::safefile::writeAtomic(
      path, tv::cp1251::encode(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")),
      tv::safefile::kPrivateFile);
}

// Thrown by the steps of a run and caught only in MailFetchRun::run(), so one of these ends the
// run and not just the current letter.
struct Failure {
  QString text;    // Russian, for the user
  QString detail;  // the server's or library's own words, for the run's log only
};

// The writes of one letter in one transaction: one commit (one sync of the journal) per
// letter instead of one per statement, and a letter cut off half-way leaves no row.
struct LetterWrites {
  QSqlDatabase& db;
  // True only from a successful begin() to the next commit(). When no transaction was opened,
  // commit() and the destructor do nothing.
  bool open = false;
  void begin() { open = db.transaction(); }
  void commit() {
    if (!open) return;
    // Cleared before the commit is tried, so that the destructor does not roll back a second time
    // when this function throws.
    open = false;
    if (!db.commit()) {
      // The error text is taken before the rollback, which may replace the connection's last
      // error.
      const QString error = db.lastError().text();
      db.rollback();
      throw Failure{QStringLiteral("Не удалось записать письмо в базу данных почты"), error};
    }
  }
  // Takes back the letter's uncommitted writes when a Failure leaves store() half-way.
  ~LetterWrites() {
    if (open) db.rollback();
  }
};

}  // namespace

// The state of one run, made anew by each call of run(). Its first eight fields are filled by
// position there, so their order must match that braced list.
struct MailFetchRun::Impl {
  MailFetchRun& r;
  QSqlDatabase db;
  Pop3Session::Options pop3Options;
  std::unique_ptr<Pop3Session> session;
  FetchSummary sum;
  QString host;
  int port = 0;
  MailTls tls = MailTls::Plain;
  int unknownSenders = 0;  // new letters of no post or client, left out (without allRead)

  void log(const QString& line) { sum.log << line; }
  // Chooses between the two ways to tell the user: a notice while the program is active, a balloon
  // otherwise. An unset hook counts as not active.
  bool active() const { return r.hooks_.programActive && r.hooks_.programActive(); }
  void notice(const QString& t) {
    if (r.hooks_.notice) r.hooks_.notice(t);
  }
  void panel(const QString& t) {
    if (r.hooks_.panel) r.hooks_.panel(t);
  }
  void balloon(const QString& title, const QString& text) {
    if (r.hooks_.balloon) r.hooks_.balloon(title, text);
  }

  // Must be called while the failed session still exists, since it reads that session's last
  // error. If there is no wording for the user, the raw text takes its place, and the detail is
  // then cleared so that the log does not show the same words twice.
  Failure sessionFailure(bool atLogin) const {
    const Pop3Error& e = session->error();
    Failure f{pop3UserText(e, atLogin), e.text};
    if (f.text.isEmpty()) f.text = e.text;
    if (f.detail == f.text) f.detail.clear();
    return f;
  }

  // Also used to reconnect: the new session takes the place of the old one, and anything the old
  // one had not finished with QUIT is given up.
  void open() {
    session = std::make_unique<Pop3Session>(pop3Options);
    if (!session->open(host, port, tls, r.s_.email, r.s_.password)) throw sessionFailure(true);
  }

  // RETR, reopening the session once when the transport breaks. A refusal gives an
  // empty letter (false); a second transport failure fails the run.
  bool retrieve(int k, QByteArray& raw) {
    if (session->retr(k, raw)) return true;
    // A refusal is the server's answer about this one letter, so the session stays usable and the
    // run goes on. A stop asked for by the user must not lead to a reconnect.
    if (session->error().kind == Pop3Error::Refused) return false;
    if (session->error().kind == Pop3Error::Stopped) throw sessionFailure(false);
    log(QStringLiteral("Повторное чтение письма N[") + QString::number(k) + QStringLiteral("]: ") +
        session->errorText());
    open();
    // The numbers are not used; the call only makes sure that the new session answers before the
    // letter is asked for again.
    int count = 0;
    qint64 octets = 0;
    if (!session->stat(count, octets)) throw sessionFailure(false);
    if (session->retr(k, raw)) return true;
    if (session->error().kind == Pop3Error::Refused) return false;
    throw sessionFailure(false);
  }

  void sqlCheck(bool ok, const QString& error) {
    if (!ok) throw Failure{QStringLiteral("Не удалось записать письмо в базу данных почты"), error};
  }

  // Stores the letter for one entry (or as an other letter) with its attachments.
  void store(LetterKind kind, const AddressEntry* entry, const ParsedLetter& l, int k) {
    // entry is null only for LetterKind::Other, and the code below relies on that where it reads
    // the entry's name, address or id.
    const QString kN = QStringLiteral("N[") + QString::number(k) + QLatin1Char(']');
    log(kN + l.fromName + QLatin1Char('[') + l.fromAddress + QStringLiteral("][") + l.messageId +
        QStringLiteral("][") + logDate(l.date) + QLatin1Char(']'));
    // Counts stored copies, not messages: a letter whose sender matches one post and two clients
    // adds 3.
    ++sum.newLetters;
    if (kind == LetterKind::Other) {
      log(kN + QStringLiteral("Другая почта:") + l.fromAddress);
    } else {
      log(kN + entry->name + QStringLiteral(" почта:") + entry->address + QStringLiteral(" тема:[") +
          l.subject + QLatin1Char(']'));
      if (active())
        notice(QStringLiteral("Новое письмо от: ") + entry->name + QStringLiteral("\n\rТема:[") + l.subject +
               QLatin1Char(']'));
      else
        balloon(QStringLiteral("Новое письмо от: ") + entry->name,
                QStringLiteral("Тема:[") + l.subject + QLatin1Char(']'));
    }
    QString error;
    LetterWrites writes{db};
    writes.begin();
    // An unfinished row of this letter (a run cut off before) is replaced.
    {
      // Only unfinished rows go. The finished rows that the same letter has for other entries in
      // this table have MailDown = 1 and stay.
      QSqlQuery q(db);
      q.prepare(
          QStringLiteral("DELETE FROM ") +
          (kind == LetterKind::Post ? QStringLiteral("ReadMailPost") : QStringLiteral("ReadMailClient")) +
          QStringLiteral(" WHERE UID = ? AND MailDown = 0"));
      q.addBindValue(l.messageId);
      sqlCheck(q.exec(), q.lastError().text());
    }
    LetterRow row;
    row.kind = kind;
    row.ownerId = entry ? entry->id : QString();
    row.uid = l.messageId;
    row.email = entry ? entry->address : l.fromAddress;
    row.subject = l.subject;
    row.date = l.date;
    row.text = cleanLetterText(l.body, l.textParts, r.hooks_.stopRequested);
    // A stop makes cleanLetterText() return early with tags still in the text, so the hook is
    // asked again here before such a text can reach the database.
    if (r.hooks_.stopRequested && r.hooks_.stopRequested()) throw Failure{QStringLiteral("Чтение почты прервано"), QString()};
    row.name = l.fromName;
    const qint64 id = insertLetter(db, row, &error);
    sqlCheck(id > 0, error);
    const QString dateMail = mailDateText(l.date);
    // The letter's files wait under temporary names and are synced together once, before
    // the row that names them is finished; a file that cannot be saved fails the run, so
    // the letter stays unfinished and on the server for the next run.
    safefile::Batch files;
    // Runs before each upload and once more at the end, so a letter with uploads puts its files in
    // place in several steps.
    const auto putFiles = [&] {
      if (!commitAttachments(files, &error)) {
        log(error);
        throw Failure{error, QString()};
      }
    };
    reply::MailReplyContext ctx;
    for (const LetterAttachment& a : l.attachments) {
      const QString name = safeFileName(a.fileName);
      // Set anew for each attachment. It stays true when there is no upload, so a post's file that
      // is not sent to the service counts as processed; the upload reports a failure by clearing
      // it.
      ctx.true_read_file3 = true;
      ctx.idpost_date3 = dateMail;
      log(QStringLiteral("Загрузка файла с почты:") + name);
      // An attachment left without a usable name gets no file and no row, and it changes neither
      // counter.
      if (name.isEmpty()) {
        if (r.hooks_.logWindow) r.hooks_.logWindow(QStringLiteral("Ошибка!Нет файла!"));
        continue;
      }
      SavedAttachment saved;
      if (!saveAttachment(r.dataFolder_, kind, row.ownerId, dateMail, name, a.data, &saved, &error, &files)) {
        log(error);
        throw Failure{error, QString()};
      }
      // Files of clients and other senders are only stored and listed. The upload and the counters
      // of processed and failed replies are for posts alone.
      if (kind != LetterKind::Post) {
        sqlCheck(insertAttachment(db, kind, id, saved.fileName, false, QString(), &error) > 0, error);
        continue;
      }
      ctx.idpost_global3 = entry->id;
      ctx.post_name3 = entry->name;
      log(QStringLiteral("Обработка вложения: [") + saved.fileName + QLatin1Char(']'));
      // An upload needs a post with an id, a file name that passes as Excel, and a hook to do the
      // work; without one of these the file is just recorded as processed.
      if (!entry->id.isEmpty() && isExcelAttachment(saved.fileName) && r.hooks_.uploadReply) {
        ctx.LogAutoMail.clear();
        putFiles();  // the upload reads the file from its place
        // The upload takes its time on the service: nothing of this letter holds the
        // database meanwhile, and its row stays unfinished until the end.
        writes.commit();
        r.hooks_.uploadReply(ctx, saved.path);
        // The rest of the letter goes into a new transaction. If the run breaks off from here on,
        // the part committed before the upload remains as an unfinished row, which the DELETE
        // above removes when a later run stores the letter again.
        writes.begin();
        for (const QString& line : ctx.LogAutoMail) log(line);
      }
      if (ctx.true_read_file3) {
        log(QStringLiteral("Запись в базу удачно обработанного вложения:[") + saved.fileName +
            QLatin1Char(']'));
        sqlCheck(insertAttachment(db, kind, id, saved.fileName, true, QStringLiteral("Ok"), &error) > 0,
                 error);
        ++sum.processed;
        log(QStringLiteral("Обработка вложения прошла удачно:[") + saved.fileName + QLatin1Char(']'));
      } else {
        // A failed upload does not fail the letter: the row keeps the reason from koments3, and
        // the final text asks the user to look.
        ++sum.failed;
        log(QStringLiteral("Запись в базу не удачно обработанного вложения:[") + saved.fileName +
            QLatin1Char(']'));
        sqlCheck(insertAttachment(db, kind, id, saved.fileName, false, ctx.koments3, &error) > 0, error);
        log(QStringLiteral("Обработка вложения не прошла:[") + saved.fileName + QLatin1Char(']'));
      }
    }
    putFiles();
    log(QStringLiteral("Запись удачно загруженного письма:[") + l.subject + QLatin1Char(']'));
    // Comes after the files and attachment rows, because a finished row makes later runs treat the
    // letter as stored and never fetch it again.
    sqlCheck(finishLetter(db, kind, id, &error), error);
    writes.commit();
    log(QStringLiteral("Письмо загружено:[") + l.subject + QLatin1Char(']'));
  }

  // Tells whether this very entry already has the finished letter. Owner, address and message id
  // must all agree, so a copy stored for another entry does not count.
  bool hasRow(LetterKind kind, const AddressEntry& e, const QString& uid) {
    QSqlQuery q(db);
    q.prepare(
        kind == LetterKind::Post
            ? QStringLiteral(
                  "SELECT 1 FROM ReadMailPost WHERE IdPost = ? AND Email = ? AND UID = ? AND MailDown = 1")
            : QStringLiteral("SELECT 1 FROM ReadMailClient WHERE IdClient = ? AND Email = ? AND UID = ? AND "
                             "MailDown = 1"));
    q.addBindValue(e.id);
    q.addBindValue(e.address);
    q.addBindValue(uid);
    sqlCheck(q.exec(), q.lastError().text());
    return q.next();
  }

  // A stored letter of either table (an unfinished row does not count).
  QString storedUid(const QString& uid) {
    // Letters without a message id cannot be told apart, so they are never reported as stored.
    if (uid.isEmpty()) return {};
    for (const char* t : {"ReadMailPost", "ReadMailClient"}) {
      QSqlQuery q(db);
      q.prepare(QStringLiteral("SELECT UID FROM ") + QLatin1String(t) +
                QStringLiteral(" WHERE UID = ? AND MailDown = 1 LIMIT 1"));
      q.addBindValue(uid);
      sqlCheck(q.exec(), q.lastError().text());
      if (q.next()) return q.value(0).toString();
    }
    return {};
  }

  void letter(int k, int n) {
    const QString kN = QStringLiteral("N[") + QString::number(k) + QLatin1Char(']');
    panel(QStringLiteral("Проверка писем: ") + QString::number(k) + QStringLiteral(" из ") +
          QString::number(n));
    log(QString(80, QLatin1Char('-')));
    if (r.hooks_.stopRequested && r.hooks_.stopRequested())
      throw Failure{QStringLiteral("Чтение почты прервано"), {}};
    // The headers first: most letters of a run are known and need no download.
    QByteArray raw;
    bool whole = false;
    // TOP with 0 lines brings the headers alone. If the server refuses it, the whole letter is
    // read at once in the same session; if the connection broke, a new session is opened first.
    if (!session->top(k, 0, raw)) {
      if (session->error().kind != Pop3Error::Refused) {
        if (session->error().kind == Pop3Error::Stopped) throw sessionFailure(false);
        open();
        int c = 0;
        qint64 o = 0;
        if (!session->stat(c, o)) throw sessionFailure(false);
      }
      whole = retrieve(k, raw);
      if (!whole) raw.clear();
    }
    // Has to be worked out before raw is moved into the parser, which takes its contents. It is
    // true when neither TOP nor RETR brought any data.
    bool refused = whole == false && raw.isEmpty();
    ParsedLetter l = parseLetter(std::move(raw));
    raw.clear();
    log(kN + QLatin1Char('[') + l.senderText() + QStringLiteral("][") + l.messageId + QStringLiteral("][") +
        l.subject + QStringLiteral("][") + logDate(l.date) + QLatin1Char(']'));
    const QString found = storedUid(l.messageId);
    log(kN + QStringLiteral(" Провекра UID:[") + found + QLatin1Char(']'));
    // A letter already stored, or one without a message id, is not downloaded for storing and goes
    // straight to the deletion step.
    if (found.isEmpty() && !l.messageId.isEmpty()) {
      QVector<const AddressEntry*> posts, clients;
      // The pointers lead into the run's own lists, which must not change until the letter is
      // stored.
      for (const AddressEntry& e : r.lists_.posts)
        if (!e.address.isEmpty() && sameAddress(l.fromAddress, e.address) &&
            !hasRow(LetterKind::Post, e, l.messageId))
          posts << &e;
      for (const AddressEntry& e : r.lists_.clients)
        if (!e.address.isEmpty() && sameAddress(l.fromAddress, e.address) &&
            !hasRow(LetterKind::Client, e, l.messageId))
          clients << &e;
      // Letters of unknown senders are stored only with allRead. Without it they are counted, and
      // the final text tells how many there were.
      const bool other = posts.isEmpty() && clients.isEmpty() && r.s_.allRead;
      if (posts.isEmpty() && clients.isEmpty() && !r.s_.allRead) {
        ++unknownSenders;
        log(kN + QStringLiteral(" Отправитель не пост и не клиент, письмо не загружено: ") + l.fromAddress);
      }
      if (!posts.isEmpty() || !clients.isEmpty() || other) {
        // The letter is already complete if TOP was refused and RETR was used in its place, and
        // then it is not read twice.
        if (!whole) {
          whole = retrieve(k, raw);
          if (whole) {
            // From here on the text, the attachments and the message id come from the full letter,
            // while the matched entries remain those found from the headers.
            l = parseLetter(std::move(raw));
            raw.clear();
          } else {
            refused = true;
            log(kN + QStringLiteral(" Сервер не отдал письмо: ") + session->errorText());
          }
        }
        if (whole) {
          for (const AddressEntry* e : posts) store(LetterKind::Post, e, l, k);
          for (const AddressEntry* e : clients) store(LetterKind::Client, e, l, k);
          // The tables are asked again because the message id may now come from the newly parsed
          // full letter.
          if (other && storedUid(l.messageId).isEmpty()) store(LetterKind::Other, nullptr, l, k);
        }
      }
    }
    // This step is reached by letters stored in an earlier run and by those of unknown senders
    // too, not only by the ones stored just now.
    if (r.s_.delRead) {
      // A letter the server would not give, or one without a Message-ID, stays on the
      // server: deleting it would lose it.
      if (refused || l.messageId.isEmpty()) {
        log(QStringLiteral("Письмо оставлено на сервере: ") + kN + l.senderText());
      } else {
        log(QStringLiteral("Удаление письма: ") + kN + l.senderText());
        // DELE only marks the letter; the server removes it when the session ends with QUIT. A
        // refused mark is logged and the run goes on.
        if (!session->dele(k)) log(QStringLiteral("Ошибка удаления письма:") + session->errorText());
      }
    }
  }
};

MailFetchRun::MailFetchRun(FetchSettings settings, AddressLists lists, FetchHooks hooks, QString dataFolder)
    : s_(std::move(settings)),
      lists_(std::move(lists)),
      hooks_(std::move(hooks)),
      dataFolder_(std::move(dataFolder)) {}

FetchSummary MailFetchRun::run(QSqlDatabase db, const Pop3Session::Options& pop3Options) {
  Impl d{*this, db, pop3Options, nullptr, {}, {}, 0, MailTls::Plain};
  // Taken once at the start, so a log file's name carries the time the run began, not the time it
  // ended.
  const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy-hh.mm.ss"));
  try {
    // The port is checked before anything is opened, so a wrong one fails without touching the
    // network.
    const MailEndpoint e = mailEndpoint(MailProtocol::Pop3, s_.ssl, s_.port);
    if (!e.ok()) throw Failure{e.error, {}};
    d.host = s_.pop3.trimmed();
    d.port = e.port;
    d.tls = e.tls;
    d.open();
    int n = 0;
    qint64 octets = 0;
    if (!d.session->stat(n, octets)) throw d.sessionFailure(false);
    QString newest;
    for (const char* t : {"ReadMailPost", "ReadMailClient"}) {
      QSqlQuery q(db);
      // An empty table gives NULL, which reads as empty text and never wins the comparison, and a
      // failed query is passed over: the date serves only the log line below.
      if (q.exec(QStringLiteral("SELECT MAX(DateMail) FROM ") + QLatin1String(t)) && q.next() &&
          q.value(0).toString() > newest)
        newest = q.value(0).toString();
    }
    // A row made just to borrow dateShown(), so that the log shows the date the way the letters
    // list does.
    LetterListRow shown;
    shown.dateMail = newest.isEmpty() ? QStringLiteral("1899-12-30 00:00:00") : newest;
    d.log(QStringLiteral("Проверка писем: ") + QString::number(n) + QStringLiteral(" ДатаLine:") +
          shown.dateShown());
    if (d.active())
      d.notice(QStringLiteral("Проверка новых писем!"));
    else
      d.balloon(QStringLiteral("Проверка новых писем!"), QStringLiteral("Запущена"));
    // POP3 numbers letters from 1, and a letter marked as deleted does not shift the others within
    // a session, so counting up to n stays right.
    for (int k = 1; k <= n; ++k) d.letter(k, n);
    d.log(QStringLiteral("IdPOP31 отключаемся"));
    // Sent only after the last letter has been dealt with, since the server removes the marked
    // letters now.
    d.session->quit();
    d.session.reset();
    const QString suffix = d.sum.failed > 0 ? QStringLiteral(" Требуется просмотр!") : QString();
    d.log(QStringLiteral("Чтение почты завершено"));
    // The last two numbers count post attachments, not letters: one letter with two good files and
    // a bad one gives 1, 2 and 1, and the bad one adds the request to look.
    d.sum.finalText = QStringLiteral("Новых писем:") + QString::number(d.sum.newLetters) +
                      QStringLiteral(" из них ответов:") + QString::number(d.sum.processed) +
                      QStringLiteral(" не обработанных:") + QString::number(d.sum.failed) + suffix;
    if (d.unknownSenders > 0)
      d.sum.finalText += (s_.delRead ? QStringLiteral(" Не загружено и удалено с сервера писем неизвестных отправителей:")
                                     : QStringLiteral(" Оставлено на сервере писем неизвестных отправителей:")) +
                         QString::number(d.unknownSenders);
    d.log(d.sum.finalText);
    if (!d.active())
      d.balloon(QStringLiteral("Новых писем:") + QString::number(d.sum.newLetters),
                QStringLiteral(" Ответов обработанных:") + QString::number(d.sum.processed) + QChar(0x03F5) +
                    QStringLiteral(" не обработанных:") + QString::number(d.sum.failed) + suffix);
    d.panel(d.sum.finalText);
    if (d.active()) d.notice(d.sum.finalText);
    // Set only here, so a run that ended in a Failure returns with ok still unset and its error in
    // finalText.
    d.sum.ok = true;
    // The log of a good run is saved only when the setting asks for it; the log of a failed run is
    // saved regardless.
    if (s_.logAuto) {
      const QString path = dataFolder_ + QStringLiteral("/mail_auto_log") + stamp + QStringLiteral(".txt");
      if (writeLog(path, d.sum.log)) d.sum.logFile = path;
    }
  } catch (const Failure& f) {
    d.session.reset();  // dropped without QUIT: nothing is deleted
    const QString text = QStringLiteral("Ошибка чтения почты:") + f.text;
    // The server's own words go into the log alone; the notice, the balloon and the panel get the
    // user's text.
    d.log(f.detail.isEmpty() ? text : text + QStringLiteral(" [") + f.detail + QLatin1Char(']'));
    if (d.active())
      d.notice(text);
    else
      d.balloon(QStringLiteral("Ошибка чтения почты"),
                QStringLiteral("Ошибка:[") + f.text + QLatin1Char(']'));
    d.panel(text);
    d.sum.finalText = text;
    const QString path =
        dataFolder_ + QStringLiteral("/mail_auto_log_error_") + stamp + QStringLiteral(".txt");
    if (writeLog(path, d.sum.log)) d.sum.logFile = path;
  }
  return d.sum;
}

}  // namespace tv::mail
