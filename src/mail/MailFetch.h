#pragma once
// One run of the mail fetch over server 1's mailbox: the sender address lists, the
// POP3 session, every new letter of a post or client (or, with "Загружать все письма",
// of anyone) stored with its attachments, each Excel attachment of a post letter handed
// to the reply upload, and the run's log, counts and texts. A plain class: the worker
// TMyThread3 drives it, tests drive it without a window.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

#include "mail/Pop3Session.h"

namespace tv::reply {
struct MailReplyContext;
}

namespace tv::mail {

struct AddressEntry {
  QString address, id, name;
};

// The entries of an "EPOSTALL=" (posts) or "ECLIENTALL=" reply: a main address once
// (the first owner keeps it), an extra address always; records without an address and
// text after the last "<br>" are skipped.
QVector<AddressEntry> parseAddressReply(const QString& reply, bool posts);
// The sender matches an entry: the part before "@" exactly, the domain in any case.
bool sameAddress(const QString& sender, const QString& entry);

struct AddressLists {
  QVector<AddressEntry> posts, clients;
};

// The text of a letter as stored: the body and every text part, without the MIME
// preamble line and the image tags. Takes time in a straight line with the text's
// length; `stop` is asked now and then, and a true answer ends it early (the text then
// is not to be stored).
QString cleanLetterText(const QString& body, const QStringList& textParts,
                        const std::function<bool()>& stop = {});

struct FetchSettings {
  QString email, password, pop3, port;
  bool ssl = false;
  bool allRead = false;  // "Загружать все письма"
  bool delRead = false;  // "Удалять письма с сервера"
  bool logAuto = false;  // save the log of a successful run
};

struct FetchHooks {
  std::function<void(const QString&)> notice;                   // 1031
  std::function<void(const QString&)> panel;                    // 1032
  std::function<void(const QString&, const QString&)> balloon;  // title, text
  std::function<bool()> programActive;                          // notice or balloon
  std::function<void(const QString&)> logWindow;                // "Ошибка!Нет файла!"
  // The automatic reply upload of a post's Excel attachment (on the fetch's thread).
  std::function<void(reply::MailReplyContext&, const QString&)> uploadReply;
  std::function<bool()> stopRequested;
};

struct FetchSummary {
  bool ok = false;
  int newLetters = 0, processed = 0, failed = 0;
  QString finalText;  // "Новых писем:…" or "Ошибка чтения почты:…"
  QString logFile;    // the saved log's path ("" when none)
  QStringList log;
};

class MailFetchRun {
 public:
  MailFetchRun(FetchSettings settings, AddressLists lists, FetchHooks hooks, QString dataFolder);
  // Runs on the calling thread with that thread's own database connection.
  FetchSummary run(QSqlDatabase db, const Pop3Session::Options& pop3Options);

 private:
  struct Impl;
  FetchSettings s_;
  AddressLists lists_;
  FetchHooks hooks_;
  QString dataFolder_;
};

}  // namespace tv::mail
