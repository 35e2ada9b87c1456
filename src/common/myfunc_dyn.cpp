#include <QByteArray>
#include <QtEndian>

#include "common/myfunc.h"

namespace myfunc {

bool WriteBufferDyn(QIODevice& stream, const QString& text) {
  QByteArray rec(4 + 2 * text.size(), Qt::Uninitialized);
  qToLittleEndian<qint32>(qint32(text.size()), rec.data());
  char* p = rec.data() + 4;
  for (QChar c : text) {
    qToLittleEndian<quint16>(c.unicode(), p);
    p += 2;
  }
  return stream.write(rec) == rec.size();
}

bool ReadBufferDyn(QIODevice& stream, QString& text) {
  text.clear();
  const QByteArray head = stream.read(4);
  if (head.size() != 4) return false;
  const qint32 n = qFromLittleEndian<qint32>(head.constData());
  if (n <= 0) return true;
  // A damaged count must not make us allocate gigabytes: on a file we know how much is left.
  const qint64 want = qint64(n) * 2;
  if (!stream.isSequential() && stream.bytesAvailable() < want) return false;
  const QByteArray units = stream.read(want);
  if (units.size() != want) return false;
  text.resize(n);
  for (qint32 i = 0; i < n; ++i) text[i] = QChar(qFromLittleEndian<quint16>(units.constData() + 2 * i));
  return true;
}

}  // namespace myfunc
