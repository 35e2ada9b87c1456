#include "requests/RequestBookSave.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "common/Cp1251.h"
#include "common/SafeFile.h"
#include "excel/Workbook.h"

namespace tv::requestsave {

namespace {

bool isExcelName(const QString& ext) { return ext == QLatin1String("xls") || ext == QLatin1String("xlsx"); }

// The rows of a tab-separated text: UTF-8 after a byte-order mark, CP1251 otherwise;
// CR LF or LF line ends; trailing empty lines dropped.
QVector<QStringList> readTabRows(const QByteArray& bytes) {
  QString text = bytes.startsWith("\xEF\xBB\xBF") ? QString::fromUtf8(bytes.mid(3)) : cp1251::decode(bytes);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QStringList lines = text.split(u'\n');
  while (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  QVector<QStringList> rows;
  rows.reserve(lines.size());
  for (const QString& line : lines) rows << line.split(u'\t');
  return rows;
}

// The template's rows with the request rows in place of its row 2: each request row
// starts from a copy of row 2 (as the inserted workbook rows do), the template's rows
// below follow them.
QVector<QStringList> textBookRows(const QVector<QStringList>& tpl, const QVector<QStringList>& rows) {
  if (rows.isEmpty()) return tpl;
  QVector<QStringList> out;
  out.reserve(tpl.size() + rows.size());
  out << (tpl.isEmpty() ? QStringList{QString()} : tpl.first());
  const QStringList rowTwo = tpl.size() > 1 ? tpl.at(1) : QStringList();
  for (const QStringList& r : rows) {
    QStringList line = rowTwo;
    while (line.size() < r.size()) line << QString();
    for (int c = 0; c < r.size(); ++c) line[c] = r.at(c);
    out << line;
  }
  for (int i = 2; i < tpl.size(); ++i) out << tpl.at(i);
  return out;
}

QString saveTextTemplate(const SaveInput& in, const QString& targetExt) {
  QFile f(in.templatePath);
  if (!f.open(QIODevice::ReadOnly))
    return QStringLiteral("Не удалось открыть шаблон поста: ") + in.templatePath;
  const QVector<QStringList> rows = textBookRows(readTabRows(f.readAll()), in.rows);
  f.close();
  QString error;
  if (!isExcelName(targetExt)) {
    QByteArray bytes;
    for (const QStringList& r : rows) bytes += cp1251::encode(r.join(u'\t')) + "\r\n";
    if (!safefile::writeAtomic(in.targetPath, bytes, safefile::kSharedFile, &error))
      return QStringLiteral("Не удалось записать файл ") + in.targetPath +
             (error.isEmpty() ? QString() : ": " + error);
    return {};
  }
  // A workbook named by the target: the text's cells as if typed, the code column text,
  // the request rows with thin borders.
  try {
    excel::Workbook book = excel::Workbook::create(QFileInfo(in.templatePath).completeBaseName().left(31));
    excel::Worksheet& sheet = book.activeSheet();
    if (in.codeColumn > 0)
      sheet.formatColumns(in.codeColumn, in.codeColumn, excel::Format().setNumberFormat("@"));
    int cols = 0;
    for (const QStringList& r : in.rows) cols = std::max(cols, static_cast<int>(r.size()));
    sheet.setEnteredBlock(1, 1, rows);
    for (int i = 0; i < in.rows.size() && cols > 0; ++i)
      sheet.format(excel::Range(i + 2, 1, i + 2, cols), excel::Format().thinBorders());
    book.saveAs(in.targetPath);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  }
  return {};
}

}  // namespace

QString defaultExtension(const QString& templatePath) {
  const QString ext = QFileInfo(templatePath).suffix().toLower();
  return ext == QLatin1String("xlsx") ? QStringLiteral("xlsx") : QStringLiteral("xls");
}

QString saveRequestBook(const SaveInput& in) {
  const QFileInfo tpl(in.templatePath), target(in.targetPath);
  if (!tpl.isFile()) return QStringLiteral("Не найден шаблон поста: ") + in.templatePath;
  if (tpl.absoluteFilePath() == target.absoluteFilePath() ||
      (target.exists() && tpl.canonicalFilePath() == target.canonicalFilePath()))
    return QStringLiteral("Нельзя сохранить запрос поверх шаблона поста: выберите другой файл");
  const QString ext = target.suffix().toLower();
  const QString tplExt = tpl.suffix().toLower();
  // A text sample is written back as text (or as the workbook its name asks for).
  if (tplExt == QLatin1String("txt")) return saveTextTemplate(in, ext);
  // The copy goes under a temporary name and is renamed over the target; it keeps the
  // mode of the book it replaces, or takes the user's umask when new.
  QString copyError;
  if (!safefile::copyAtomic(in.templatePath, in.targetPath, safefile::kSharedFile, &copyError))
    return QStringLiteral("Не удалось записать файл ") + in.targetPath;
  try {
    excel::Workbook book = excel::Workbook::open(in.targetPath);
    excel::Worksheet& sheet = book.activeSheet();
    const int n = static_cast<int>(in.rows.size());
    int cols = 0;
    for (const QStringList& r : in.rows) cols = std::max(cols, static_cast<int>(r.size()));
    if (in.codeColumn > 0)
      sheet.formatColumns(in.codeColumn, in.codeColumn, excel::Format().setNumberFormat("@"));
    for (int i = 0; i < n; ++i) {
      const int row = i + 2;
      if (i < n - 1) sheet.insertRowCopy(row);
      for (int c = 0; c < cols; ++c) sheet.setEntered(row, c + 1, in.rows[i].value(c));
      if (cols > 0) sheet.format(excel::Range(row, 1, row, cols), excel::Format().thinBorders());
    }
    // The saved file's format is the one its name says; any other name keeps the
    // template's own format.
    const bool legacyTemplate =
        tplExt == QLatin1String("xls") || tplExt == QLatin1String("xlsb") || tplExt == QLatin1String("ods");
    if (isExcelName(ext) && ext != tplExt) {
      book.saveAs(in.targetPath);
    } else if (!isExcelName(ext) && legacyTemplate && ext != tplExt) {
      QTemporaryDir work(QDir::tempPath() + QStringLiteral("/tv-zapros-XXXXXX"));
      if (!work.isValid()) return QStringLiteral("Не удалось создать рабочую папку");
      const QString produced = work.filePath(QStringLiteral("book.") + tplExt);
      book.saveAs(produced);
      QString error;
      if (!safefile::copyAtomic(produced, in.targetPath, safefile::kSharedFile, &error))
        return QStringLiteral("Не удалось записать файл ") + in.targetPath;
    } else {
      book.save();
    }
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  }
  return {};
}

}  // namespace tv::requestsave
