/*
 * Sends one letter with the saved settings of one server. chooseSender fills the account and the
 * From address from the same settings, and sendLetter takes both together, so the login and the
 * sender address agree. Each failure that sendLetter detects comes back as text in SendOutcome.
 */
#include "mail/MailSend.h"

#include <QFile>
#include <QFileInfo>

#include "mail/MimeLetter.h"

namespace tv::mail {

SenderChoice chooseSender(const SettingsGlobals& g) {
  const bool two = g.send_2mail != 0 && !g.mail2.smtps.trimmed().isEmpty();
  const TData& d = two ? g.mail2 : g.mail1;
  SenderChoice c;
  c.server = two ? 2 : 1;
  c.from = d.email;
  c.account.host = d.smtps;
  c.account.portText = d.portin;
  c.account.ssl = d.ssl == QLatin1String("y");
  c.account.login = d.email;
  c.account.password = d.pass;
  return c;
}

SendOutcome sendLetter(const SenderChoice& sender, const QString& to, const QString& subject,
                       const QString& body, const QString& attachmentPath, const SmtpOptions& options) {
  SendOutcome out;
  const auto fail = [&](const QString& why) {
    out.text = QStringLiteral("Ошибка отправки письма:") + why;
    return out;
  };
  QStringList recipients;
  QString error;
  // Recipients are checked before the file is read or anything is sent, so a bad list stops the
  // letter early.
  if (!parseRecipients(to, recipients, &error)) return fail(error);
  OutgoingLetter l;
  l.from = sender.from;
  l.to = recipients.join(QStringLiteral(", "));
  l.subject = subject;
  l.body = body;
  // A folder or a missing file is passed over, but an existing file that cannot be opened stops
  // the letter.
  if (!attachmentPath.isEmpty() && QFileInfo(attachmentPath).isFile()) {
    QFile f(attachmentPath);
    if (!f.open(QIODevice::ReadOnly))
      return fail(QStringLiteral("не удалось прочитать вложение ") + attachmentPath);
    l.attachmentName = QFileInfo(attachmentPath).fileName();
    l.attachmentData = f.readAll();
  }
  const SmtpResult r = smtpSend(sender.account, sender.from, recipients, buildLetter(l), options);
  if (!r.ok) return fail(r.error);
  out.ok = true;
  out.text = QStringLiteral("Письмо отправлено! Тема: ") + subject;
  return out;
}

}  // namespace tv::mail
