// The letter store: safe attachment names and paths, name clashes, and the letter rows.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include "MailDbFixture.h"
#include "mail/MailStore.h"

using namespace tv::mail;

namespace {

// Returns the permission bits without the file type. A failed stat gives -1, which equals no real
// mode, so a missing path fails the comparison.
int modeOf(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 0777);
}

// Bytes are returned without text conversion. A file that cannot be opened reads as empty, which
// matches none of the contents expected below.
QByteArray read(const QString& path) {
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}

}  // namespace

TEST(MailStore, SafeNamesNeverLeaveTheMailFolder) {
  const QString longName = QString(150, QChar(0x0416)) + QStringLiteral(".xlsx");  // 300 bytes + ".xlsx"
  struct Case {
    QString in;
    QString want;
  };
  // Slash and backslash both count as separators and only the last piece is kept, so a\b.xls
  // becomes b.xls. Control characters are dropped. An empty result means that no usable name is
  // left.
  const Case cases[] = {
      {"../../etc/x.xlsx", "x.xlsx"},
      {"a\\b.xls", "b.xls"},
      {"..", ""},
      {".", ""},
      {"", ""},
      {QStringLiteral("a") + QChar(0) + QStringLiteral("b\x01.pdf"), "ab.pdf"},
      {"C:\\Users\\x\\Ответ поста.xls", "Ответ поста.xls"},
      {"dir/", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in.toStdString());
    EXPECT_EQ(safeFileName(c.in), c.want);
  }
  const QString cut = safeFileName(longName);
  // The limit counts UTF-8 bytes, not characters: this name has 155 characters but takes 305
  // bytes. The cut must come out of the stem, because the extension decides how the file is
  // opened.
  EXPECT_LE(cut.toUtf8().size(), 255);
  EXPECT_TRUE(cut.endsWith(".xlsx"));
  EXPECT_TRUE(cut.startsWith(QChar(0x0416)));

  // The owner id becomes part of a folder name. Unlike a file name, a bad id is refused outright
  // and not trimmed to its last piece.
  EXPECT_FALSE(safeOwnerId("7/../.."));
  EXPECT_FALSE(safeOwnerId("7\\x"));
  EXPECT_FALSE(safeOwnerId(".."));
  EXPECT_TRUE(safeOwnerId("1234"));

  QTemporaryDir data;
  QString error;
  SavedAttachment saved;
  // saveAttachment checks the id itself, so a caller that skipped safeOwnerId still gets a failure
  // and an error text.
  EXPECT_FALSE(saveAttachment(data.path(), LetterKind::Post, "7/../..", "2026-12-20 10:00:00", "x.xlsx", "x",
                              &saved, &error));
  EXPECT_FALSE(error.isEmpty());
  // The name ".." is reduced to nothing, so there is nothing to save under.
  EXPECT_FALSE(
      saveAttachment(data.path(), LetterKind::Client, "5", "2026-12-20 10:00:00", "..", "x", &saved, &error));
  // Here a usable last piece remains: the save succeeds, and the file lands in the letter's own
  // folder as evil.xlsx.
  ASSERT_TRUE(saveAttachment(data.path(), LetterKind::Post, "7", "2026-12-20 10:00:00", "../../../evil.xlsx",
                             "x", &saved, &error))
      << error.toStdString();
  EXPECT_EQ(saved.path, data.path() + "/Mail/idpost7/2026.12.20/evil.xlsx");
  // Only the owner may read the file. The folders carry the execute bit as well, because without
  // it the owner could not enter them.
  EXPECT_EQ(modeOf(saved.path), 0600);
  EXPECT_EQ(modeOf(data.path() + "/Mail/idpost7"), 0700);
  EXPECT_EQ(modeOf(data.path() + "/Mail/idpost7/2026.12.20"), 0700);
}

TEST(MailStore, PathsOfTheThreeKinds) {
  EXPECT_EQ(attachmentPath("/d", LetterKind::Post, "12", "2024-03-07 09:05:00", "a.xls"),
            "/d/Mail/idpost12/2024.03.07/a.xls");
  EXPECT_EQ(attachmentPath("/d", LetterKind::Client, "5", "2024-03-07 09:05:00", "a.pdf"),
            "/d/Mail/idclient5/2024.03.07/a.pdf");
  // A letter without a date uses the day 1899.12.30, so the path keeps its usual shape.
  EXPECT_EQ(attachmentPath("/d", LetterKind::Other, "", "1899-12-30 00:00:00", "a.pdf"),
            "/d/Mail/Other/1899.12.30/a.pdf");
  // A client letter with no owner id goes to the Other folder instead of a folder named idclient
  // with no number.
  EXPECT_EQ(attachmentPath("/d", LetterKind::Client, "", "2024-03-07 09:05:00", "a.pdf"),
            "/d/Mail/Other/2024.03.07/a.pdf");
  EXPECT_EQ(mailDateText(QDateTime()), "1899-12-30 00:00:00");
  EXPECT_EQ(mailDateText(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))), "2026-01-02 03:04:05");
}

TEST(MailStore, NameClashesKeepEveryFile) {
  QTemporaryDir data;
  const QString date = "2026-12-20 10:00:00";
  // Each kind saves under a folder of its own, so its first act.pdf meets no earlier file.
  for (LetterKind kind : {LetterKind::Post, LetterKind::Client, LetterKind::Other}) {
    SCOPED_TRACE(int(kind));
    SavedAttachment a, b, c;
    QString error;
    ASSERT_TRUE(saveAttachment(data.path(), kind, "1", date, "act.pdf", "first", &a, &error))
        << error.toStdString();
    EXPECT_EQ(a.fileName, "act.pdf");
    // The same bytes again: the letter fetched a second time replaces its own file.
    ASSERT_TRUE(saveAttachment(data.path(), kind, "1", date, "act.pdf", "first", &b, &error));
    EXPECT_EQ(b.fileName, "act.pdf");
    // Other bytes under the same name: a copy name, the first file kept.
    ASSERT_TRUE(saveAttachment(data.path(), kind, "1", date, "act.pdf", "second", &c, &error));
    // The copy mark follows the full name and the extension is repeated at the end, so the copy
    // still opens as a PDF.
    EXPECT_TRUE(c.fileName.startsWith("act.pdf(Копия)")) << c.fileName.toStdString();
    EXPECT_TRUE(c.fileName.endsWith(".pdf"));
    // Both files are read after the last save, which proves that the copy did not overwrite the
    // first one.
    EXPECT_EQ(read(a.path), "first");
    EXPECT_EQ(read(c.path), "second");
  }
  // A hundred different files of one name: a hundred and one names.
  QSet<QString> names;
  // The contents run from "0" to "99" and all differ, so no save can pass as a repeat of the same
  // bytes.
  for (int i = 0; i < 100; ++i) {
    SavedAttachment s;
    QString error;
    ASSERT_TRUE(saveAttachment(data.path(), LetterKind::Other, "", date, "many.xls", QByteArray::number(i),
                               &s, &error));
    names.insert(s.fileName);
  }
  EXPECT_EQ(names.size(), 100);
  // The set above counts the names returned; this counts the files on disk, so an overwritten file
  // would show. The filter leaves out the act.pdf files saved earlier in the same folder.
  EXPECT_EQ(QDir(data.path() + "/Mail/Other/2026.12.20").entryList({"many.xls*"}, QDir::Files).size(), 100);
}

TEST(MailStore, LetterRows) {
  MailDb m;
  QString error;
  EXPECT_TRUE(letterKnown(m.db(), ""));  // no Message-ID: never stored
  EXPECT_FALSE(letterKnown(m.db(), "<a@b>"));
  LetterRow r;
  r.kind = LetterKind::Post;
  r.ownerId = "12";
  r.uid = "<a@b>";
  r.email = "post@customs.test";
  r.subject = "Ответ";
  r.name = QString(300, QLatin1Char('n'));
  r.text = "текст";
  const qint64 first = insertLetter(m.db(), r, &error);
  ASSERT_GT(first, 0) << error.toStdString();
  EXPECT_TRUE(letterKnown(m.db(), "<a@b>"));
  // The 300-character name is cut to 255, the missing date becomes the 1899 text, and MailDown
  // stays 0 until finishLetter runs.
  EXPECT_EQ(m.rows("SELECT length(NameMail), DateMail, MailDown, IdPost FROM ReadMailPost"),
            QStringList{"255|1899-12-30 00:00:00|0|12"});
  ASSERT_TRUE(finishLetter(m.db(), LetterKind::Post, first, &error));
  ASSERT_GT(
      insertAttachment(m.db(), LetterKind::Post, first, "a.xls", false, "[инфо: Шаблон не найден!]", &error),
      0);
  // The letter id is compared inside the query, so a correct link reads as 1 and the expected text
  // needs no id.
  EXPECT_EQ(m.rows("SELECT FileName, MailDown, IdReadMailPost = " + QString::number(first) +
                   ", ExecuteFile, Koments FROM MailPostAttach"),
            QStringList{"a.xls|1|1|0|[инфо: Шаблон не найден!]"});

  // After the highest row is deleted a new letter gets a new id, so it joins no
  // attachment of the deleted one.
  m.rows("DELETE FROM ReadMailPost WHERE Id = " + QString::number(first));
  r.uid = "<c@d>";
  const qint64 second = insertLetter(m.db(), r, &error);
  EXPECT_GT(second, first);

  LetterRow other;
  other.kind = LetterKind::Other;
  // A letter of the Other kind sits in the client table with a NULL owner, whatever ownerId says.
  other.ownerId = "ignored";
  other.uid = "<o@x>";
  other.email = "someone@x.test";
  const qint64 o = insertLetter(m.db(), other, &error);
  ASSERT_GT(o, 0);
  EXPECT_EQ(m.rows("SELECT IdClient, Email FROM ReadMailClient"), QStringList{"NULL|someone@x.test"});
  EXPECT_TRUE(letterKnown(m.db(), "<o@x>"));
  // Quotes in values are data.
  other.uid = "<x' OR 1=1 -->";
  EXPECT_GT(insertLetter(m.db(), other, &error), 0);
  // Pasted into the SQL text, this uid would make the condition true for every row; bound as a
  // value it matches none.
  EXPECT_FALSE(letterKnown(m.db(), "<y' OR '1'='1>"));
}
