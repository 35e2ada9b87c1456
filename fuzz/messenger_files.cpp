// libFuzzer target: what the messenger receives: message files and the archives that
// carry them. An input that begins with "PK" is an archive, extracted into a folder with
// small bounds; any other input is a message file read from its end, and also the text
// of a message composed and read back. What must hold: an extraction writes only plain
// names inside its folder, within its bounds of entries and bytes; a message's text,
// whatever tags it holds, never changes the date, sender, names or digest it is sent
// with; reading a file is the same twice.
#include "FuzzSupport.h"
#include "messenger/MessageStore.h"

using namespace tv::mess;

namespace {

constexpr int kMaxEntries = 16;
constexpr qint64 kMaxBytes = 1 << 20;

void archive(tv::fuzz::Sandbox& box, const QByteArray& bytes) {
  box.reset();
  const QString zip = box.root() + QStringLiteral("/in.zip");
  QFile f(zip);
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return;
  f.close();
  const Extraction x = extractArchive(zip, box.folder(), kMaxEntries, kMaxBytes);
  QFile::remove(zip);
  tv::fuzz::check(x.names.size() <= kMaxEntries, "more entries than the bound");
  for (const QString& n : x.names)
    tv::fuzz::check(!n.isEmpty() && !n.contains(u'/') && !n.contains(u'\\') && n != QLatin1String("..") &&
                        n != QLatin1String("."),
                    "an extracted name that is not plain", n);
  tv::fuzz::check(box.bytesWritten() <= kMaxBytes, "more bytes written than the bound");
  const QStringList strays = box.strays();
  tv::fuzz::check(strays.isEmpty(), "written outside the folder", strays.join(u' '));
}

void message(const QString& f) {
  MessageFields a, b;
  const bool ok = parseMessageFile(f, &a);
  tv::fuzz::check(ok == parseMessageFile(f, &b) && a.text == b.text && a.sender == b.sender && a.files == b.files,
                  "a message file read twice differs");
  (void)splitNames(a.files);
  (void)parseDate(a.date);

  const QString date = QStringLiteral("27.12.2026 10:00:00"), sender = QStringLiteral("0123456789ABCDEF0123456789ABCDEF"),
                names = QStringLiteral("счёт.pdf<br>"), hmes = hmac(sender, f);
  MessageFields back;
  tv::fuzz::check(parseMessageFile(composeMessageFile(f, date, sender, names, hmes), &back),
                  "a composed message that does not read");
  tv::fuzz::check(back.date == date && back.sender == sender && back.files == names && back.hmes == hmes,
                  "a message text changed the fields after it", back.sender + u' ' + back.date);
  tv::fuzz::check(back.text == f, "a message text that does not read back", back.text.left(200));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static tv::fuzz::Sandbox box(QStringLiteral("MessFiles/2026.12.27"));
  tv::fuzz::ensureApp();
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  if (bytes.startsWith("PK"))
    archive(box, bytes);
  else
    message(QString::fromUtf8(bytes));
  return 0;
}
