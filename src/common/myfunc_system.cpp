/*
 * Answers questions about files, folders and the workstation, copies folder trees, and changes the
 * contents of grids and text editors. Functions that accept a mask split it into folder and name
 * pattern in one shared helper, and copying runs through one recursive routine that reports
 * failure yet carries on with the other entries. Workstation identity comes from tv::Identity,
 * while folder creation and file permissions during copying go through tv::safefile.
 */
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTableWidget>
#include <QTextCursor>
#include <QTextEdit>

#include "Version.h"
#include "common/RuFormat.h"
#include "common/SafeFile.h"
#include "common/Seams.h"
#include "common/myfunc.h"

namespace myfunc {

namespace {

// Splits "folder/mask" into the folder and the name pattern; "*.*" means every name, as
// it always did, also names without a point.
void splitMask(const QString& path, QString& dir, QString& pattern) {
  const qsizetype slash = path.lastIndexOf(u'/');
  dir = slash < 0 ? QStringLiteral(".") : path.left(slash + 1);
  pattern = slash < 0 ? path : path.mid(slash + 1);
  if (pattern == QStringLiteral("*.*")) pattern = QStringLiteral("*");
}

bool hasWildcard(const QString& s) { return s.contains(u'*') || s.contains(u'?'); }

bool copyTree(const QString& from, const QString& to) {
  const QFileInfo fi(from);
  // Linked folders are not descended into, so a link that points back up the tree cannot cause
  // endless recursion.
  if (fi.isDir() && !fi.isSymLink()) {
    if (!tv::safefile::makeFolder(to, 0777)) return false;
    bool ok = true;
    const QDir src(from);
    for (const QFileInfo& e :
         src.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
      // The recursive call stands before "&& ok" so that it still runs after an earlier failure;
      // swapped, the first failure would stop the copying of the remaining entries.
      ok = copyTree(e.absoluteFilePath(), to + u'/' + e.fileName()) && ok;
    }
    return ok;
  }
  // Files are replaced without asking, as the copy of a whole folder always did.
  if (QFileInfo::exists(to) && !QFile::remove(to)) return false;
  // QFile::copy does not overwrite, which is why an existing target is removed beforehand. The
  // file counts as copied only when keepPrivate succeeds too.
  return QFile::copy(from, to) && tv::safefile::keepPrivate(to);
}

}  // namespace

bool CheckExcelInstall() { return true; }

QString ColsExcel(int column) {
  // Bijective base 26: the same letters as the two-letter rule up to 702, and three or
  // more letters beyond.
  QString out;
  while (column > 0) {
    // Subtracting 1 first makes "Z" the last letter of its group instead of a zero digit. For 28,
    // rem is 1 ("B") and column becomes 1, which puts "A" in front: "AB".
    const int rem = (column - 1) % 26;
    out.prepend(QChar(u'A' + rem));
    column = (column - 1) / 26;
  }
  return out;
}

QString GetHDS(const QString& /*drive*/) { return tv::Identity::volumeSerial(); }

QString GetCurrentUserName() { return tv::Identity::userName() + QChar(u'\0'); }

QString GetMACAdress() { return tv::Identity::adapterAddress(); }

int GetFileState(const QString& path) {
  QString dir, pattern;
  splitMask(path, dir, pattern);
  QFileInfo first;
  if (!hasWildcard(pattern)) {
    first = QFileInfo(path);
    if (!first.exists() || first.isDir()) return 0;
  } else {
    // Unsorted, so with several matches the state is that of whichever file the file system lists
    // first.
    const QFileInfoList hits =
        QDir(dir).entryInfoList({pattern}, QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    if (hits.isEmpty()) return 0;
    first = hits.first();
  }
  return first.size() == 0 ? 1 : 2;
}

qint64 GetFileSize(const QString& path) {
  QFile f(path);
  if (QFileInfo(path).isDir() || !f.open(QIODevice::ReadOnly)) return -1;
  return f.size();
}

QStringList GetFilesDir(const QString& folder, const QString& mask, bool foldersOnly) {
  QString dir, pattern;
  // The two are joined without a separator, so the folder must end in "/": "data" with "*.txt"
  // would look for "data*.txt" in the current folder.
  splitMask(folder + mask, dir, pattern);
  const QDir::Filters kind = foldersOnly ? QDir::Dirs : QDir::Files;
  return QDir(dir).entryList({pattern}, kind | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                             QDir::Unsorted);
}

QString GetFileDate(const QString& path, bool* ok) {
  QFile f(path);
  const bool good = !QFileInfo(path).isDir() && f.open(QIODevice::ReadOnly);
  if (ok) *ok = good;
  if (!good) return QString();
  QDateTime t = QFileInfo(f).lastModified();
  // Rebuilding the time from hour, minute and second drops the milliseconds.
  t.setTime(QTime(t.time().hour(), t.time().minute(), t.time().second()));
  return tv::ru::formatDateTime(t);
}

QString GetSpecialPath(QStandardPaths::StandardLocation which) {
  // The application data folder is tried when the wanted location is unknown or cannot be created.
  for (QStandardPaths::StandardLocation loc : {which, QStandardPaths::AppDataLocation}) {
    QString p = QStandardPaths::writableLocation(loc);
    if (p.isEmpty()) continue;
    while (p.size() > 1 && p.endsWith(u'/')) p.chop(1);
    if (QDir().mkpath(p)) return p;
  }
  return QString();
}

QString GetVersExe() {
  QStringList parts = QString::fromLatin1(tv::kProgramVersion).split(u'.');
  while (parts.size() < 4) parts.append(QStringLiteral("0"));
  return parts.mid(0, 4).join(u'.');
}

bool CopyDir(const QString& source, const QString& target) {
  // Closing slashes must go first: for "a/b/" both the pattern and fileName() would be empty, and
  // the folder's name would be lost in the target.
  QString src = source;
  while (src.size() > 1 && src.endsWith(u'/')) src.chop(1);
  QString dst = target;
  while (dst.size() > 1 && dst.endsWith(u'/')) dst.chop(1);
  QString dir, pattern;
  splitMask(src, dir, pattern);
  if (hasWildcard(pattern)) {
    if (!QFileInfo(dir).isDir() || !tv::safefile::makeFolder(dst, 0777)) return false;
    bool ok = true;
    for (const QFileInfo& e : QDir(dir).entryInfoList(
             {pattern}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
      ok = copyTree(e.absoluteFilePath(), dst + u'/' + e.fileName()) && ok;
    }
    return ok;
  }
  const QFileInfo fi(src);
  if (!fi.exists()) return false;
  // Only a folder is placed inside an existing target. For a single file the target must be the
  // full new file name.
  if (fi.isDir() && QFileInfo(dst).isDir()) return copyTree(src, dst + u'/' + fi.fileName());
  return copyTree(src, dst);
}

QString ExtFile(const QString& fileName) {
  const qsizetype dot = fileName.lastIndexOf(u'.');
  if (dot < 0) return QString();
  const QString ext = fileName.mid(dot + 1);
  // A point in a folder name is no extension of the file.
  if (ext.contains(u'/')) return QString();
  return ext;
}

void ClearTableGrid(QTableWidget* grid) {
  if (!grid) return;
  // Cells that never received an item give a null pointer and are skipped; no items are created
  // for them.
  for (int r = 0; r < grid->rowCount(); ++r)
    for (int c = 0; c < grid->columnCount(); ++c)
      if (QTableWidgetItem* it = grid->item(r, c)) it->setText(QString());
  for (int c = 0; c < grid->columnCount(); ++c)
    if (QTableWidgetItem* it = grid->horizontalHeaderItem(c)) it->setText(QString());
  for (int r = 0; r < grid->rowCount(); ++r)
    if (QTableWidgetItem* it = grid->verticalHeaderItem(r)) it->setText(QString());
}

void ColorTextRich(QTextEdit* edit, const QColor& colour, int from, int to) {
  if (!edit) return;
  const int length = std::abs(to - from);
  // The colouring uses a second cursor, and this copy of the user's caret is put back afterwards.
  QTextCursor caret = edit->textCursor();
  QTextCursor c(edit->document());
  const int last = c.document()->characterCount() - 1;  // the final paragraph mark is no text
  // Turns the position counted from 1 into one from 0 and keeps it inside the text. From 3 to 7
  // covers four characters, the third to the sixth; when to is smaller than from, the run still
  // starts at from and goes forward.
  const int begin = std::clamp(from - 1, 0, last);
  const int end = std::clamp(begin + length, 0, last);
  c.setPosition(begin);
  c.setPosition(end, QTextCursor::KeepAnchor);
  QTextCharFormat f;
  f.setForeground(colour);
  // Merging changes the foreground alone; setting the format would wipe font and other attributes.
  c.mergeCharFormat(f);
  edit->setTextCursor(caret);
  edit->ensureCursorVisible();
}

}  // namespace myfunc
