// The workstation's own identity sources: the root file system's serial, the first
// network adapter's address and the login name. They must give the same values on the
// same workstation from run to run, since the service knows the workstation by them.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkInterface>

#include "common/Seams.h"

namespace tv {

namespace {

// Up to 8 hexadecimal digits of a UUID or serial text, upper case, zero-padded.
QString eightHex(const QString& text) {
  QString hex;
  for (QChar c : text) {
    if (c.isDigit() || (c.toLower() >= u'a' && c.toLower() <= u'f')) hex.append(c.toUpper());
    if (hex.size() == 8) break;
  }
  return hex.isEmpty() ? QString() : hex.leftJustified(8, u'0');
}

// The UUID of the file system mounted at "/": the entry of /dev/disk/by-uuid whose
// device is the one holding the root folder.
QString rootUuid() {
  struct stat root {};
  if (::stat("/", &root) != 0) return QString();
  const QDir byUuid(QStringLiteral("/dev/disk/by-uuid"));
  for (const QString& name :
       byUuid.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
    struct stat dev {};
    const QByteArray p = QFile::encodeName(byUuid.filePath(name));
    if (::stat(p.constData(), &dev) == 0 && S_ISBLK(dev.st_mode) && dev.st_rdev == root.st_dev) return name;
  }
  return QString();
}

QString machineId() {
  for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    QFile f(QString::fromLatin1(path));
    if (f.open(QIODevice::ReadOnly)) {
      const QString id = QString::fromLatin1(f.readAll()).trimmed();
      if (!id.isEmpty()) return id;
    }
  }
  return QString();
}

bool allZero(const QString& mac) {
  for (QChar c : mac)
    if (c != u'0' && c != u'-') return false;
  return true;
}

}  // namespace

QString IdentitySource::volumeSerial() const {
  QString serial = eightHex(rootUuid());
  if (serial.isEmpty()) serial = eightHex(machineId());
  return serial.isEmpty() ? QStringLiteral("00000000") : serial;
}

QString IdentitySource::adapterAddress() const {
  // Physical adapters first (they have a device behind them in /sys), in the system's
  // interface order; virtual ones only when there is no physical one. Further adapters
  // are asked only while the address found is all zeros.
  QList<QNetworkInterface> physical, virtualOnes;
  for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
    if (i.flags().testFlag(QNetworkInterface::IsLoopBack) || i.hardwareAddress().isEmpty()) continue;
    const bool hasDevice = QFileInfo::exists(QStringLiteral("/sys/class/net/%1/device").arg(i.name()));
    (hasDevice ? physical : virtualOnes).append(i);
  }
  QString mac;
  for (const QNetworkInterface& i : physical + virtualOnes) {
    mac = i.hardwareAddress().toUpper().replace(u':', u'-');
    if (!allZero(mac)) break;
  }
  return mac;
}

QString IdentitySource::userName() const {
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name && *pw->pw_name)
    return QString::fromLocal8Bit(pw->pw_name);
  for (const char* var : {"LOGNAME", "USER"}) {
    const QString v = qEnvironmentVariable(var);
    if (!v.isEmpty()) return v;
  }
  return QString();
}

}  // namespace tv
