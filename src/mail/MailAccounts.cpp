/*
 * Tries a mail account's two servers and words the outcome for the window. testMailServer() stops
 * at the first POP3 fault and leaves its reason in the result, with smtpOk still false;
 * serverTestTexts() turns that result into the button's caption and the panel's text.
 */
#include "mail/MailAccounts.h"

#include "mail/MailConnect.h"

namespace tv::mail {

ServerTestResult testMailServer(const ServerTestInput& in, const Pop3Session::Options& pop3Options,
                                const SmtpOptions& smtpOptions) {
  ServerTestResult r;
  const MailEndpoint e = mailEndpoint(MailProtocol::Pop3, in.ssl, in.pop3Port);
  if (!e.ok()) {
    r.pop3Error = e.error;
    return r;
  }
  if (in.pop3.trimmed().isEmpty()) {
    r.pop3Error = QStringLiteral("Не указан POP3 сервер");
    return r;
  }
  {
    // The block ends the POP3 session before the SMTP probe starts.
    Pop3Session s(pop3Options);
    if (!s.open(in.pop3.trimmed(), e.port, e.tls, in.email, in.password)) {
      r.pop3Error = pop3UserText(s.error(), true);
      qWarning("mail server test: %s", qPrintable(s.errorText()));  // the server's own words
      return r;
    }
    r.pop3Ok = true;
    s.quit();
  }
  SmtpAccount a;
  a.host = in.smtp;
  a.portText = in.smtpPort;
  a.ssl = in.ssl;
  r.smtpOk = smtpProbe(a, smtpOptions).ok;
  return r;
}

ServerTestTexts serverTestTexts(int server, const ServerTestResult& r, const QString& panelBefore) {
  const QString tag = server == 2 ? QStringLiteral("Тест2") : QStringLiteral("Тест");
  ServerTestTexts t;
  if (!r.pop3Ok) {
    t.caption = QStringLiteral("Тест(pop3-fail)");
    t.panel = tag + QStringLiteral("(pop3-fail)") + r.pop3Error;
    return t;
  }
  // The panel first shows the POP3 pass appended to what it held.
  const QString afterPop = panelBefore + QLatin1Char(' ') + tag + QStringLiteral("(Pop3[ок])");
  if (r.smtpOk) {
    t.caption = QStringLiteral("Тест(All[ok])");
    t.panel = tag + QStringLiteral("(All[ok])");
  } else {
    t.caption = QStringLiteral("Тест(smtp-fail)");
    // Only this case keeps the panel's old text: for server 2 and a panel holding "x" it gives "x
    // Тест2(Pop3[ок]) Тест2(smtp-fail)".
    t.panel = afterPop + QLatin1Char(' ') + tag + QStringLiteral("(smtp-fail)");
  }
  return t;
}

}  // namespace tv::mail
