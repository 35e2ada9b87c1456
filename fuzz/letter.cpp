// libFuzzer target: a letter as fetched. The parser reads it, the text cleaning runs on
// its texts and every attachment is saved into a data folder as the fetch saves it.
// What must hold: the parse is the same twice; what it decodes is no larger than a
// bound of the letter's size; the cleaning never lengthens the text; every attachment
// name is a plain file name and nothing is written outside the data folder's "Mail".
#include "FuzzSupport.h"
#include "mail/MailFetch.h"
#include "mail/MailStore.h"
#include "mail/MimeLetter.h"

using namespace tv::mail;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static tv::fuzz::Sandbox box;
  static const bool ready = (tv::fuzz::ensureApp(), initMime(), true);
  (void)ready;
  const QByteArray raw(reinterpret_cast<const char*>(data), qsizetype(size));
  const ParsedLetter l = parseLetter(raw);
  const ParsedLetter again = parseLetter(raw);
  tv::fuzz::check(l.subject == again.subject && l.body == again.body && l.textParts == again.textParts &&
                      l.attachments.size() == again.attachments.size(),
                  "the same letter parsed twice differs");

  const qint64 bound = 2 * qint64(size) + 4096;
  qint64 text = l.body.size() + l.subject.size() + l.fromName.size() + l.fromAddress.size();
  for (const QString& t : l.textParts) text += t.size();
  qint64 files = 0;
  for (const LetterAttachment& a : l.attachments) files += a.data.size() + a.fileName.size();
  tv::fuzz::check(text <= bound && files <= bound, "decoded more than the letter holds");

  qint64 parts = l.body.size();
  for (const QString& t : l.textParts) parts += t.size();
  tv::fuzz::check(cleanLetterText(l.body, l.textParts).size() <= parts, "the cleaning lengthened the text");

  box.reset();
  const QString dateMail = mailDateText(l.date);
  int n = 0;
  for (const LetterAttachment& a : l.attachments) {
    const QString name = safeFileName(a.fileName);
    if (name.isEmpty()) continue;
    tv::fuzz::check(!name.contains(u'/') && !name.contains(u'\\') && name != QLatin1String(".") &&
                        name != QLatin1String("..") && QFile::encodeName(name).size() <= 255,
                    "not a plain file name", name);
    const LetterKind kind = n % 3 == 0 ? LetterKind::Other : n % 3 == 1 ? LetterKind::Post : LetterKind::Client;
    SavedAttachment saved;
    QString error;
    if (saveAttachment(box.folder(), kind, QStringLiteral("12"), dateMail, name, a.data, &saved, &error))
      tv::fuzz::check(QDir::cleanPath(saved.path).startsWith(box.folder() + QStringLiteral("/Mail/")),
                      "an attachment saved outside the mail folder", saved.path);
    if (++n == 8) break;
  }
  const QStringList strays = box.strays();
  tv::fuzz::check(strays.isEmpty(), "written outside the data folder", strays.join(u' '));
  return 0;
}
