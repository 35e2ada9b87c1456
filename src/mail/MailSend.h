#pragma once
// The one sender of the program's letters: the server chosen from the saved settings,
// the letter built (at most one attachment, then the text), sent over SMTP.
#include <QString>
#include <functional>

#include "app/SettingsGlobals.h"
#include "mail/SmtpSend.h"

namespace tv::mail {

struct SenderChoice {
  SmtpAccount account;
  QString from;
  int server = 1;
};

// Server 2 when "send through server 2" is on and server 2 has an SMTP host, else
// server 1; every value from that server's saved settings.
SenderChoice chooseSender(const SettingsGlobals& g);

struct SendOutcome {
  bool ok = false;
  QString text;  // "Письмо отправлено! Тема: …" or "Ошибка отправки письма:…"
};

// Builds and sends the letter on the calling thread. A path that names no file sends
// the text alone.
SendOutcome sendLetter(const SenderChoice& sender, const QString& to, const QString& subject,
                       const QString& body, const QString& attachmentPath, const SmtpOptions& options = {});

}  // namespace tv::mail
