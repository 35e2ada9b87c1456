#pragma once
// The mail accounts' server test: a POP3 login and an SMTP connection (greeting,
// introduction, STARTTLS with SSL; no login), with the connection rule of the fetch and
// the sender, so that a passing test says the fetch and the send will connect.
#include <QString>

#include "mail/Pop3Session.h"
#include "mail/SmtpSend.h"

namespace tv::mail {

struct ServerTestInput {
  QString email, password, pop3, pop3Port, smtp, smtpPort;
  bool ssl = false;
};

struct ServerTestResult {
  bool pop3Ok = false;
  QString pop3Error;  // the reason of a failed POP3 step
  bool smtpOk = false;
};

// Runs on the calling thread (a worker): POP3 first; SMTP only after a POP3 login.
ServerTestResult testMailServer(const ServerTestInput& in, const Pop3Session::Options& pop3Options,
                                const SmtpOptions& smtpOptions = {});

// The caption of the test button and the status panel's text after a test of server
// 1 or 2, given what the panel showed before.
struct ServerTestTexts {
  QString caption;
  QString panel;
};
ServerTestTexts serverTestTexts(int server, const ServerTestResult& r, const QString& panelBefore);

}  // namespace tv::mail
