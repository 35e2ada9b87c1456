/*
 * Sends a letter through libcurl's SMTP support, or only tries the connection, and turns failures
 * into Russian sentences for the user. Both calls set up a handle with prepare(), run it in slices
 * with runBounded() and pass a failure to failureText(), whose technical detail is scrubbed of the
 * password and then logged. A Transfer record on the caller's stack links the libcurl callbacks:
 * it holds the upload position and the last refusal seen in the debug feed. It must therefore
 * outlive the handle.
 */
#include "mail/SmtpSend.h"

#include <curl/curl.h>

#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <chrono>
#include <cstring>

#include "mail/MailConnect.h"
#include "service/Abort.h"
#include "service/ServiceRequest.h"

namespace tv::mail {

namespace {

constexpr const char* kSystemCaFolder = "/etc/ssl/certs";

// Message and options are borrowed, not owned, and must last until the handle is cleaned up.
// `message` stays null for a probe, which the callbacks and failureText() have to allow for.
struct Transfer {
  const QByteArray* message = nullptr;
  // Bytes handed to libcurl so far, which is not the same as bytes the server has accepted.
  qsizetype sent = 0;
  const SmtpOptions* options = nullptr;
  // From libcurl's debug feed: the verb of the last command sent (never its arguments,
  // which hold the AUTH data), and the server's last refusal (a 4xx or 5xx reply line)
  // with the verb it answered. A refusal stays when QUIT is answered after it.
  QByteArray lastCommand;
  QByteArray refusal;
  QByteArray refusedCommand;
};

// With "RCPT TO:<a@b>" sent and "550 no such user" received, refusal holds that reply and
// refusedCommand holds RCPT; the 221 after QUIT changes neither. `data` has no closing zero, so
// the size limits each copy.
int onDebug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
  auto* t = static_cast<Transfer*>(user);
  if (type == CURLINFO_HEADER_IN) {
    QByteArray line(data, static_cast<qsizetype>(std::min<size_t>(size, 300)));
    line = line.trimmed();
    if (line.startsWith('4') || line.startsWith('5')) {
      t->refusal = line;
      t->refusedCommand = t->lastCommand;
    }
  } else if (type == CURLINFO_HEADER_OUT) {
    static const QByteArray verbs[] = {"EHLO", "HELO", "STARTTLS", "AUTH", "MAIL", "RCPT", "DATA", "QUIT"};
    // Sixteen bytes are enough to match a verb. A line that begins with none of them, such as a
    // follow-up line of AUTH, leaves lastCommand as it was, so a refusal of it still counts
    // against AUTH.
    const QByteArray line(data, static_cast<qsizetype>(std::min<size_t>(size, 16)));
    for (const QByteArray& v : verbs)
      if (line.startsWith(v)) t->lastCommand = v;
  }
  return 0;
}

// Hands out the next piece of the letter. A 70000-byte letter with a 65536-byte buffer goes as
// 65536 and then 4464; after that the result is 0, which libcurl takes as the end of the upload.
size_t onRead(char* buffer, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const qsizetype left = t->message->size() - t->sent;
  const qsizetype n = std::min<qsizetype>(left, static_cast<qsizetype>(size * count));
  if (n > 0) std::memcpy(buffer, t->message->constData() + t->sent, static_cast<size_t>(n));
  t->sent += n;
  return static_cast<size_t>(n);
}

// As in the POP3 session, the caller's own check replaces the thread and service checks and is not
// combined with them.
bool stopRequested(const SmtpOptions& o) {
  if (o.stopRequested) return o.stopRequested();
  QThread* t = QThread::currentThread();
  return (t && t->isInterruptionRequested()) || tv::service::aborting();
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  // Reports the position kept by onRead() and not libcurl's counters, so the same figure may be
  // reported several times.
  if (t->options->progress && t->message) t->options->progress(t->sent, t->message->size());
  // A non-zero result makes libcurl end with CURLE_ABORTED_BY_CALLBACK, the code runBounded() sets
  // for a stop, so both ways give the user the same sentence.
  return stopRequested(*t->options) ? 1 : 0;
}

// Claims every byte as taken: a smaller count would be a write error to libcurl, and without a
// callback it would write to standard output.
size_t onDiscard(char*, size_t size, size_t count, void*) { return size * count; }

// Runs the handle's transfer in short slices, so that a stop request ends it within a
// slice whatever the server does, and so that the connection phase (connect, greeting,
// EHLO, STARTTLS, AUTH) never outlasts the connect time-out even where libcurl's own
// clock would not see it.
CURLcode runBounded(CURL* h, const SmtpOptions& options) {
  using Clock = std::chrono::steady_clock;
  constexpr int kSliceMs = 50;
  CURLM* multi = curl_multi_init();
  if (!multi) return CURLE_OUT_OF_MEMORY;
  curl_multi_add_handle(multi, h);
  const Clock::time_point started = Clock::now();
  CURLcode code = CURLE_OK;
  for (;;) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      code = CURLE_FAILED_INIT;
      break;
    }
    // Nothing is running any more, so the transfer has ended, well or badly; its own result comes
    // only through the message queue, as curl_multi_perform() reports just the state of the multi
    // handle.
    if (running == 0) {
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &left))
        if (msg->msg == CURLMSG_DONE) code = msg->data.result;
      break;
    }
    if (stopRequested(options)) {
      code = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    // This time stays 0 until the connection is set up and the transfer is about to start, so it
    // tells the two phases apart. Once it is set, the connect limit no longer applies; a limit of
    // 0 or less switches this check off.
    curl_off_t pretransfer = 0;
    curl_easy_getinfo(h, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
    if (pretransfer == 0 && options.connectTimeoutMs > 0 &&
        Clock::now() - started > std::chrono::milliseconds(options.connectTimeoutMs)) {
      code = CURLE_OPERATION_TIMEDOUT;
      break;
    }
    // Returns early when the socket has something to do and after 50 ms otherwise, so the checks
    // above run again soon even with a silent server.
    curl_multi_poll(multi, nullptr, 0, kSliceMs, nullptr);
  }
  // The easy handle must leave the multi handle before that is destroyed. It still belongs to the
  // caller, who cleans it up.
  curl_multi_remove_handle(multi, h);
  curl_multi_cleanup(multi);
  return code;
}

QString scrub(QString text, const QString& password) {
  if (password.size() >= 3) text.replace(password, QStringLiteral("***"));
  return text;
}

// The parts of a run both calls share. Returns the handle or sets error.
CURL* prepare(const SmtpAccount& account, const SmtpOptions& options, Transfer& t, QByteArray& caFile,
              QString& error) {
  // All checks come before the handle is created, so the error returns have nothing to release. A
  // handle that is returned is the caller's to clean up.
  const MailEndpoint e = mailEndpoint(MailProtocol::Smtp, account.ssl, account.portText);
  if (!e.ok()) {
    error = e.error;
    return nullptr;
  }
  const QString host = account.host.trimmed();
  // The host is pasted into a URL, where these characters would change its meaning: "/" would
  // begin a path and "@" would turn the text before it into a user name.
  if (host.isEmpty() || host.contains(QRegularExpression(QStringLiteral("[\\s/@?#]")))) {
    error = QStringLiteral("Неверный адрес SMTP сервера: ") + account.host;
    return nullptr;
  }
  CURL* h = curl_easy_init();
  if (!h) {
    error = QStringLiteral("Не удалось создать соединение");
    return nullptr;
  }
  // An IPv6 literal needs brackets in the URL.
  const QString urlHost = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
  const QByteArray url = "smtp://" + urlHost.toUtf8() + ':' + QByteArray::number(e.port);
  curl_easy_setopt(h, CURLOPT_URL, url.constData());
  // Keeps libcurl from using signals for its time-outs, which would disturb a program with several
  // threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROXY, "");
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp");
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connectTimeoutMs));
  // The option counts whole seconds: 60000 ms gives 60, while 500 ms would divide to 0, which does
  // not mean a short limit, so at least 1 is passed.
  curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT,
                   static_cast<long>(std::max(1, options.idleTimeoutMs / 1000)));
  // Less than one byte a second over the idle time ends the transfer with
  // CURLE_OPERATION_TIMEDOUT, which catches a server that stops taking the letter.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(std::max(1, options.idleTimeoutMs / 1000)));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onDiscard);
  // The server's replies reach the log through the debug feed (nothing is printed).
  curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
  // libcurl calls this function only with CURLOPT_VERBOSE on; it also takes the place of the
  // default printing to standard error.
  curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, onDebug);
  curl_easy_setopt(h, CURLOPT_DEBUGDATA, &t);
  if (e.tls == MailTls::StartTls) {
    // Requires TLS: when the server offers no STARTTLS, the run fails with CURLE_USE_SSL_FAILED
    // before any login is sent, where CURLUSESSL_TRY would go on in plain text.
    curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    // This value is the lowest version allowed, so newer ones can still be agreed on.
    curl_easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    caFile = QFile::encodeName(tv::service::extraCaFile());
    if (!caFile.isEmpty()) {
      // Naming a file replaces libcurl's default bundle, so the system folder is named beside it
      // to keep the system's roots accepted. Without an extra file the defaults stay in force.
      curl_easy_setopt(h, CURLOPT_CAINFO, caFile.constData());
      curl_easy_setopt(h, CURLOPT_CAPATH, kSystemCaFolder);
    }
  }
  return h;
}

// What the user reads of a failed send: one Russian sentence for each kind of failure.
// libcurl's words and the server's reply go to `detail`, for the log.
QString failureText(CURLcode code, const char* curlWords, const Transfer& t, const QString& server,
                    QString& detail) {
  // The error buffer can be empty, for example when runBounded() itself ended the run on a stop or
  // time-out; the standard text for the code is used then.
  const QString words =
      QString::fromUtf8(curlWords && *curlWords ? curlWords : curl_easy_strerror(code)).trimmed();
  detail = words;
  const bool refusal = !t.refusal.isEmpty();
  if (refusal) detail += QStringLiteral("; ") + QString::fromUtf8(t.refusal);
  // True when the last byte had been handed over, so a refusal after that concerns the letter as a
  // whole. The test on `sent` keeps an empty letter from counting, and a probe has no message at
  // all.
  const bool wholeLetter = t.message && t.sent > 0 && t.sent == t.message->size();
  // Codes with one clear meaning are settled first, whatever refusal was seen; only the others are
  // explained by the command the server refused.
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
      return QStringLiteral("Не найден сервер почты ") + server;
    case CURLE_COULDNT_CONNECT:
      return QStringLiteral("Не удалось подключиться к серверу почты ") + server;
    case CURLE_OPERATION_TIMEDOUT:
      return QStringLiteral("Время ожидания сервера истекло");
    case CURLE_USE_SSL_FAILED:
      return QStringLiteral("Сервер почты не поддерживает защищенное соединение");
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ISSUER_ERROR:
      return QStringLiteral("Не удалось установить защищенное соединение с сервером почты");
    case CURLE_LOGIN_DENIED:
      return QStringLiteral("Сервер почты не принял вход: проверьте адрес почты и пароль");
    case CURLE_ABORTED_BY_CALLBACK:
      return QStringLiteral("Отправка прервана");
    default:
      break;
  }
  // A refusal of one of the letter's commands; the command is known from the feed and,
  // as a second source, from the words libcurl puts before its code ("RCPT failed: 550").
  if (refusal || words.startsWith(QLatin1String("RCPT")) || words.startsWith(QLatin1String("MAIL")) ||
      words.startsWith(QLatin1String("DATA"))) {
    if (t.refusedCommand == "RCPT" || words.startsWith(QLatin1String("RCPT")))
      return QStringLiteral("Сервер почты отклонил адрес получателя");
    if (t.refusedCommand == "MAIL" || words.startsWith(QLatin1String("MAIL")))
      return QStringLiteral("Сервер почты отклонил адрес отправителя");
    if (t.refusedCommand == "AUTH")
      return QStringLiteral("Сервер почты не принял вход: проверьте адрес почты и пароль");
    // A refusal of some other verb, such as EHLO, falls through to the general sentences below
    // unless the whole letter had gone out.
    if (t.refusedCommand == "DATA" || wholeLetter) return QStringLiteral("Сервер почты не принял письмо");
  }
  switch (code) {
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
      return QStringLiteral("Соединение с сервером почты разорвано");
    default:
      return QStringLiteral("Сбой обмена с сервером почты");
  }
}

// Called only after prepare() has accepted the same account, so the port is a valid one by then.
QString serverName(const SmtpAccount& a) {
  const MailEndpoint e = mailEndpoint(MailProtocol::Smtp, a.ssl, a.portText);
  return a.host.trimmed() + QLatin1Char(':') + QString::number(e.port);
}

// The log line of a failed send or probe: the Russian sentence and the original words.
void logFailure(const char* what, const SmtpResult& r) {
  qWarning("smtp %s: %s [%s]", what, qPrintable(r.error), qPrintable(r.detail));
}

QString bareAddress(const QString& text) {
  QString t = text.trimmed();
  const qsizetype lt = t.lastIndexOf(QLatin1Char('<'));
  const qsizetype gt = t.lastIndexOf(QLatin1Char('>'));
  if (lt >= 0 && gt > lt) t = t.mid(lt + 1, gt - lt - 1).trimmed();
  return t;
}

// Checks the shape only: one "@" with something on both sides and no blanks, brackets, quotes or
// list separators. "user@localhost" passes, as no dot is asked for.
bool isAddress(const QString& a) {
  static const QRegularExpression re(
      QStringLiteral("^[^\\s<>()\\[\\]\\\\,;:\"@]+@[^\\s<>()\\[\\]\\\\,;:\"@]+$"));
  return re.match(a).hasMatch();
}

}  // namespace

bool parseRecipients(const QString& text, QStringList& addresses, QString* error) {
  addresses.clear();
  QString t = text;
  t.replace(QLatin1Char(';'), QLatin1Char(','));
  for (const QString& piece : t.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    if (piece.trimmed().isEmpty()) continue;
    const QString a = bareAddress(piece);
    if (!isAddress(a)) {
      if (error) *error = QStringLiteral("Неверный адрес получателя: ") + piece.trimmed();
      addresses.clear();
      return false;
    }
    addresses << a;
  }
  if (addresses.isEmpty()) {
    if (error) *error = QStringLiteral("Не указан получатель");
    return false;
  }
  return true;
}

SmtpResult smtpSend(const SmtpAccount& account, const QString& from, const QStringList& recipients,
                    const QByteArray& message, const SmtpOptions& options) {
  SmtpResult r;
  if (recipients.isEmpty()) {
    r.error = QStringLiteral("Не указан получатель");
    return r;
  }
  // The sender may carry a display name, which is stripped here; the recipients are checked as
  // they stand and must already be bare, as parseRecipients() leaves them.
  const QString sender = bareAddress(from);
  if (!isAddress(sender)) {
    r.error = QStringLiteral("Неверный адрес отправителя: ") + from;
    return r;
  }
  for (const QString& a : recipients)
    if (!isAddress(a)) {
      r.error = QStringLiteral("Неверный адрес получателя: ") + a;
      return r;
    }
  Transfer t;
  t.message = &message;
  t.options = &options;
  QByteArray caFile;
  CURL* h = prepare(account, options, t, caFile, r.error);
  if (!h) return r;
  // libcurl writes its error words here for as long as the handle lives, so the buffer has to
  // outlast curl_easy_cleanup().
  char detail[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, detail);
  const QByteArray login = account.login.toUtf8();
  const QByteArray password = account.password.toUtf8();
  // Without a login name no credentials are set, and the letter is sent without AUTH.
  if (!login.isEmpty()) {
    curl_easy_setopt(h, CURLOPT_USERNAME, login.constData());
    curl_easy_setopt(h, CURLOPT_PASSWORD, password.constData());
  }
  const QByteArray mailFrom = '<' + sender.toUtf8() + '>';
  curl_easy_setopt(h, CURLOPT_MAIL_FROM, mailFrom.constData());
  curl_slist* rcpt = nullptr;
  // Each string is copied into the list, so the temporary may go at once. The list itself is not
  // copied by libcurl and is freed only after the run.
  for (const QString& a : recipients) rcpt = curl_slist_append(rcpt, ('<' + a.toUtf8() + '>').constData());
  curl_easy_setopt(h, CURLOPT_MAIL_RCPT, rcpt);
  curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(h, CURLOPT_READFUNCTION, onRead);
  curl_easy_setopt(h, CURLOPT_READDATA, &t);
  curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.size()));
  // libcurl leaves the progress callback uncalled unless this is switched to 0.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
  const CURLcode code = runBounded(h, options);
  if (code == CURLE_OK) {
    r.ok = true;
    // The last callback may have come before the end, so the full size is reported once more on
    // success.
    if (options.progress) options.progress(message.size(), message.size());
  } else {
    r.error = failureText(code, detail, t, serverName(account), r.detail);
    // The server's reply is part of the detail, so the password is taken out before logFailure()
    // writes it; keep this order.
    r.detail = scrub(r.detail, account.password);
    logFailure("send", r);
  }
  curl_slist_free_all(rcpt);
  curl_easy_cleanup(h);
  return r;
}

SmtpResult smtpProbe(const SmtpAccount& account, const SmtpOptions& options) {
  SmtpResult r;
  // With no message and no progress callback set, a stop during a probe is noticed only by the
  // check in runBounded().
  Transfer t;
  t.options = &options;
  QByteArray caFile;
  CURL* h = prepare(account, options, t, caFile, r.error);
  if (!h) return r;
  char detail[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, detail);
  // Up to and including the protocol's set-up (greeting, EHLO, STARTTLS); without a
  // login name no AUTH is tried.
  curl_easy_setopt(h, CURLOPT_CONNECT_ONLY, 1L);
  const CURLcode code = runBounded(h, options);
  if (code == CURLE_OK)
    r.ok = true;
  else {
    r.error = failureText(code, detail, t, serverName(account), r.detail);
    r.detail = scrub(r.detail, account.password);
    logFailure("probe", r);
  }
  curl_easy_cleanup(h);
  return r;
}

}  // namespace tv::mail
