#include "requests/RequestBookSave.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "excel/Workbook.h"

namespace tv::requestsave {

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
  // The copy goes under a temporary name and is renamed over the target.
  const QString tmp =
      target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".part");
  QFile::remove(tmp);
  if (!QFile::copy(in.templatePath, tmp))
    return QStringLiteral("Не удалось скопировать шаблон в ") + in.targetPath;
  QFile::remove(in.targetPath);
  if (!QFile::rename(tmp, in.targetPath)) {
    QFile::remove(tmp);
    return QStringLiteral("Не удалось записать файл ") + in.targetPath;
  }
  QFile::setPermissions(in.targetPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ReadGroup | QFileDevice::ReadOther);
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
    const QString ext = target.suffix().toLower();
    const QString tplExt = tpl.suffix().toLower();
    // The saved file's format is the one its name says.
    if (ext != tplExt && (ext == QLatin1String("xls") || ext == QLatin1String("xlsx")))
      book.saveAs(in.targetPath);
    else
      book.save();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  }
  return {};
}

}  // namespace tv::requestsave
