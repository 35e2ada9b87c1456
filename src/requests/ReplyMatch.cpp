#include "requests/ReplyMatch.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "app/Db.h"
#include "app/Ui.h"

namespace tv::reply {

QString ReplySheet::text(int col, int row) const {
  if (col < 1 || row < 1 || col > block.cols() || row > block.rows()) return QString();
  return block.at(row, col).text();
}

bool ReplySheet::isError(int col, int row) const {
  if (col < 1 || row < 1 || col > block.cols() || row > block.rows()) return false;
  return block.at(row, col).isError();
}

ReplySheet readReplySheet(const QString& path) {
  excel::Workbook book = excel::Workbook::open(path);
  ReplySheet s;
  s.firstSheetName = book.sheetNames().value(0);
  s.block = book.activeSheet().usedBlock();
  if (s.block.rows() < 1 || s.block.cols() < 1) s.block = excel::Block(1, 1);
  return s;
}

QVector<PostTemplate> readPostTemplates(const QSqlDatabase& db, const QString& postId) {
  QVector<PostTemplate> out;
  QSqlQuery q(db);
  q.prepare(QStringLiteral("SELECT Id FROM ShablonsPost WHERE IdPost=? ORDER BY Id"));
  q.addBindValue(postId);
  if (!q.exec()) throw std::runtime_error(q.lastError().text().toStdString());
  while (q.next()) out.append({q.value(0).toString(), {}});
  QSqlQuery c(db);
  c.prepare(QStringLiteral(
      "SELECT c.IdDetails, c.ValueDetails, c.TextDatail FROM ShablonsCols c "
      "INNER JOIN DetailZapros d ON d.Id = c.IdDetails WHERE c.IdShablonPost=? ORDER BY c.ID"));
  for (PostTemplate& t : out) {
    c.addBindValue(t.id.toLongLong());
    if (!c.exec()) throw std::runtime_error(c.lastError().text().toStdString());
    while (c.next()) t.rows.append({c.value(0).toInt(), c.value(1).toInt(), c.value(2).toString()});
  }
  return out;
}

QPair<QString, QString> templateNameAndFile(const QSqlDatabase& db, const QString& postId,
                                            const QString& templateId) {
  QSqlQuery q(db);
  q.prepare(QStringLiteral("SELECT ShablonNames, FileExcel FROM ShablonsPost WHERE IdPost=? AND Id=?"));
  q.addBindValue(postId);
  q.addBindValue(templateId.toLongLong());
  if (!q.exec() || !q.next()) return {};
  return {q.value(0).toString(), q.value(1).toString()};
}

MatchOutcome matchTemplates(const ReplySheet& sheet, const QVector<PostTemplate>& templates) {
  MatchOutcome out;
  const int C = sheet.cols();
  // the order in which the fields are examined, and whether an unset column earns the point
  struct Field {
    int code;
    bool optional;
  };
  static constexpr Field kFields[] = {{9, false}, {8, true}, {7, true},  {6, true},  {5, true},
                                      {4, true},  {3, true}, {2, false}, {1, false}, {12, true}};
  for (int i = 0; i < templates.size(); ++i) {
    const PostTemplate& t = templates[i];
    if (t.rows.isEmpty()) continue;  // nothing to compare: never a match
    posttpl::PostLayout roles;
    for (const TemplateRow& row : t.rows) {
      if (row.code < 1 || row.code > 12) continue;
      roles.col[row.code] = row.value;
      if (row.code != posttpl::kCountryFormCode && row.code != posttpl::kCurrencyFormCode)
        roles.txt[row.code] = row.text;
    }
    out.roles = roles;
    if (roles.col[9] > C) continue;
    int score = 0;
    for (const Field& f : kFields) {
      const int col = roles.col[f.code];
      if (col == 0) {
        if (f.optional) ++score;
        continue;
      }
      if (col < 0 || col > C || sheet.isError(col, 1)) continue;
      const QString want = roles.txt[f.code].toLower();
      if (want.isEmpty()) continue;
      if (sheet.text(col, 1).toLower().contains(want)) ++score;
    }
    if (score == 10) {
      out.matched = i;
      return out;
    }
  }
  return out;
}

bool isCodeCell(const QString& text) {
  QString s = text;
  s.remove(u' ');
  if (s.size() != 10) return false;
  for (QChar ch : s)
    if (ch < u'0' || ch > u'9') return false;
  return true;
}

DataRows dataRows(const ReplySheet& sheet) {
  DataRows d;
  bool found = false;
  for (int r = 1; r <= sheet.rows(); ++r) {
    for (int c = 1; c <= sheet.cols(); ++c) {
      if (!isCodeCell(sheet.text(c, r))) continue;
      if (!found) d.first = r;
      found = true;
      d.last = r;
      break;
    }
    if (d.last < 2) d.last = r;
  }
  return d;
}

void MailReplyContext::setRoles(const posttpl::PostLayout& l) {
  tnv_cl1 = l.col[1], nam_cl1 = l.col[2], bre_cl1 = l.col[3], inf_cl1 = l.col[4], cou_cl1 = l.col[5];
  val_cl1 = l.col[6], izm_cl1 = l.col[7], sez_cl1 = l.col[8], its_cl1 = l.col[9], fact_cl1 = l.col[12];
  tnv_txt1 = l.txt[1], nam_txt1 = l.txt[2], bre_txt1 = l.txt[3], inf_txt1 = l.txt[4], cou_txt1 = l.txt[5];
  val_txt1 = l.txt[6], izm_txt1 = l.txt[7], sez_txt1 = l.txt[8], its_txt1 = l.txt[9], fact_txt1 = l.txt[12];
}

posttpl::PostLayout MailReplyContext::roles() const {
  posttpl::PostLayout l;
  l.col[1] = tnv_cl1, l.col[2] = nam_cl1, l.col[3] = bre_cl1, l.col[4] = inf_cl1, l.col[5] = cou_cl1;
  l.col[6] = val_cl1, l.col[7] = izm_cl1, l.col[8] = sez_cl1, l.col[9] = its_cl1, l.col[12] = fact_cl1;
  l.txt[1] = tnv_txt1, l.txt[2] = nam_txt1, l.txt[3] = bre_txt1, l.txt[4] = inf_txt1, l.txt[5] = cou_txt1;
  l.txt[6] = val_txt1, l.txt[7] = izm_txt1, l.txt[8] = sez_txt1, l.txt[9] = its_txt1, l.txt[12] = fact_txt1;
  return l;
}

void informOnWindowThread(const QString& text) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  QMetaObject::invokeMethod(
      app, [text] { Ui::inform(text); }, Qt::QueuedConnection);
}

void NewReadShablonAuto(MailReplyContext& ctx, const QString& path, ReplySheet* sheetOut) {
  if (ctx.idpost_global3.isEmpty()) return;
  ctx.shablon_post_name3.clear();
  ctx.idshabpost_global3.clear();
  ctx.fileexcel_global3.clear();
  ctx.LogAutoMail.append(QStringLiteral("Поиск шаблона вложения: [") + path + u']');
  auto closing = [&ctx] {
    ctx.LogAutoMail.append(QStringLiteral("Пробуем завершать Excel"));
    ctx.LogAutoMail.append(QStringLiteral("Очистка переменных прошла в Excel"));
  };
  try {
    const QSqlDatabase db = Db::connection(DbFile::Sett);
    if (!db.isOpen()) throw std::runtime_error(Db::lastError(DbFile::Sett).toStdString());
    const QVector<PostTemplate> templates = readPostTemplates(db, ctx.idpost_global3);
    ReplySheet sheet = readReplySheet(path);
    ctx.LogAutoMail.append(QStringLiteral("Поиск и сравнение в екселе данных по шаблону."));
    const MatchOutcome m = matchTemplates(sheet, templates);
    if (m.matched >= 0 || !templates.isEmpty()) ctx.setRoles(m.roles);
    if (m.matched >= 0) {
      ctx.idshabpost_global3 = templates[m.matched].id;
      const auto nf = templateNameAndFile(db, ctx.idpost_global3, ctx.idshabpost_global3);
      ctx.shablon_post_name3 = nf.first;
      ctx.fileexcel_global3 = nf.second;
      ctx.true_read_file3 = true;
      ctx.LogAutoMail.append(QStringLiteral("Шаблон найден: [") + ctx.shablon_post_name3 + u']');
    } else {
      ctx.LogAutoMail.append(QStringLiteral("Шаблон не найден."));
      ctx.true_read_file3 = false;
    }
    if (sheetOut) *sheetOut = std::move(sheet);
  } catch (const excel::Error& e) {
    closing();
    if (e.message() == QString::fromUtf8(excel::kNoExcelMessage)) {
      informOnWindowThread(e.message());
      return;
    }
    throw;
  } catch (...) {
    closing();
    throw;
  }
  closing();
  ctx.LogAutoMail.append(QStringLiteral("Завершение поиска шаблона"));
}

}  // namespace tv::reply
