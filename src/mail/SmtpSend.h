#pragma once
// Sending one letter over SMTP with libcurl: one handle per letter, one RCPT per
// address, AUTH with the account's login and password, STARTTLS required when the
// account's "SSL" is on (the certificate and the host name are verified). A connect-only
// probe serves the server tests.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

namespace tv::mail {

struct SmtpAccount {
  QString host;
  QString portText;  // as the settings hold it; the connection rule applies
  bool ssl = false;
  QString login;  // empty: no AUTH
  QString password;
};

struct SmtpResult {
  bool ok = false;
  QString error;  // a Russian sentence for the kind of failure, without the password
  // libcurl's own words and the server's last reply ("535 5.7.8 ..."), for the log only;
  // the send writes them there itself.
  QString detail;
};

struct SmtpOptions {
  int connectTimeoutMs = 5000;
  int idleTimeoutMs = 60000;  // the transfer ends when no byte moves this long
  // Called from the sending thread as the letter goes out (bytes sent, total).
  std::function<void(qint64, qint64)> progress;
  // Asked during the send; true aborts it. By default the program's end.
  std::function<bool()> stopRequested;
};

// Parses a comma (or semicolon) separated list of addresses, "Name <a@b>" or "a@b".
// False when an element is no address.
bool parseRecipients(const QString& text, QStringList& addresses, QString* error = nullptr);

// Sends `message` (a complete letter, CR LF lines) from `from` to every address.
SmtpResult smtpSend(const SmtpAccount& account, const QString& from, const QStringList& recipients,
                    const QByteArray& message, const SmtpOptions& options = {});

// Connects, reads the greeting, introduces itself and switches to TLS when the account
// asks for it; no login, no letter.
SmtpResult smtpProbe(const SmtpAccount& account, const SmtpOptions& options = {});

}  // namespace tv::mail
