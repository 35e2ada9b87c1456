// libsecret (through glib) must come before any Qt header: glib uses "signals" as a name.
#ifdef TV_HAVE_LIBSECRET
#include <libsecret/secret.h>
#endif

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include "app/MailSettingsFile.h"
#include "app/ShellGlobals.h"
#include "common/SafeFile.h"
#include "common/Seams.h"
#include "common/SystemErrors.h"
#include "common/myfunc.h"

namespace tv {

namespace {

#ifdef TV_HAVE_LIBSECRET
// The attribute name "file" must match the one passed in the store, lookup and clear calls below,
// since that is how an item is found again. The entry with a null name ends the attribute list.
const SecretSchema* mailSchema() {
  static const SecretSchema schema = {"org.tarvelin.MailPassword",
                                      SECRET_SCHEMA_NONE,
                                      {{"file", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

// Keeps one password per settings file, with the file's path as the search attribute. The
// libsecret calls are the synchronous ones, so the calling thread blocks until the keyring replies
// or fails.
class KeyringStore : public SecretStore {
 public:
  bool store(const QString& file, const QString& password) override {
    GError* error = nullptr;
    // Named locals keep the UTF-8 bytes alive while libsecret reads them through the raw pointers
    // below.
    const QByteArray f = file.toUtf8(), pw = password.toUtf8();
    // An item with the same "file" attribute is replaced, so saving twice leaves one password. The
    // last null ends the attribute list.
    const gboolean ok = secret_password_store_sync(mailSchema(), SECRET_COLLECTION_DEFAULT,
                                                   "Tarvelin: пароль почты", pw.constData(), nullptr, &error,
                                                   "file", f.constData(), nullptr);
    if (error) g_error_free(error);
    return ok;
  }
  std::optional<QString> lookup(const QString& file) override {
    GError* error = nullptr;
    const QByteArray f = file.toUtf8();
    gchar* pw = secret_password_lookup_sync(mailSchema(), nullptr, &error, "file", f.constData(), nullptr);
    if (error) g_error_free(error);
    // Null covers both a failed call and no matching item; the caller gets nullopt for either.
    if (!pw) return std::nullopt;
    const QString out = QString::fromUtf8(pw);
    // The returned string belongs to the caller and must go back through libsecret's own free,
    // after the QString copy is made.
    secret_password_free(pw);
    return out;
  }
  void clear(const QString& file) override {
    GError* error = nullptr;
    const QByteArray f = file.toUtf8();
    secret_password_clear_sync(mailSchema(), nullptr, &error, "file", f.constData(), nullptr);
    if (error) g_error_free(error);
  }
};
#endif

// The keyring's name for a settings file: its full path.
QString secretKey(const QString& path) { return QFileInfo(path).absoluteFilePath(); }

QString quoted(const QString& path) { return QStringLiteral("«") + path + QStringLiteral("»"); }

}  // namespace

SecretStore* SecretStore::system() {
#ifdef TV_HAVE_LIBSECRET
  // Without a session bus the Secret Service cannot answer; asking would only wait.
  if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return nullptr;
  // One instance for the whole process, so callers borrow the pointer and must not delete it. The
  // session bus check above is still made on each call.
  static KeyringStore store;
  return &store;
#else
  return nullptr;
#endif
}

// Only the value 2 selects email2.dat; any other number falls to email.dat.
QString mailSettingsPath(int server) {
  return DataRoot::documentsFolder() + shell().start.pathuser +
         (server == 2 ? QStringLiteral("/LocalSett/email2.dat") : QStringLiteral("/LocalSett/email.dat"));
}

QByteArray encodeMailRecord(const TData& stored) {
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  // This order is the file format itself: the list in decodeMailRecord must name the same fields
  // in the same order, or values land in the wrong ones.
  for (const QString* s : {&stored.email, &stored.pass, &stored.pop3s, &stored.smtps, &stored.portout,
                           &stored.portin, &stored.ssl})
    myfunc::WriteBufferDyn(buf, *s);
  char size[4];
  // The byte order is fixed whatever the machine's, so a Size of 1 is written as 01 00 00 00.
  qToLittleEndian<qint32>(stored.Size, size);
  buf.write(size, 4);
  return bytes;
}

// Reads into a local record and assigns `stored` only once all seven strings and the four Size
// bytes have been read, so a short input leaves the caller's record as it was. Bytes after Size
// are ignored.
bool decodeMailRecord(const QByteArray& bytes, TData* stored) {
  QByteArray copy = bytes;
  QBuffer buf(&copy);
  buf.open(QIODevice::ReadOnly);
  TData d;
  for (QString* s : {&d.email, &d.pass, &d.pop3s, &d.smtps, &d.portout, &d.portin, &d.ssl})
    if (!myfunc::ReadBufferDyn(buf, *s)) return false;
  char size[4];
  if (buf.read(size, 4) != 4) return false;
  d.Size = qFromLittleEndian<qint32>(size);
  *stored = d;
  return true;
}

QString scrambleMailField(const QString& plain, const IdentityGlobals& keys) {
  return myfunc::XOREncrypt(myfunc::XOREncrypt(plain, keys.serlcur_1), keys.serlcur_2);
}

// Takes the keys in the reverse order of scrambleMailField, undoing the last pass first. It relies
// on XOREncrypt reversing itself when given the same key.
QString unscrambleMailField(const QString& stored, const IdentityGlobals& keys) {
  return myfunc::XOREncrypt(myfunc::XOREncrypt(stored, keys.serlcur_2), keys.serlcur_1);
}

bool writeMailSettings(const QString& path, const TData& plain, const IdentityGlobals& keys, SecretStore* secrets,
                       QString* error) {
  // Returns false so that a failing step can report and leave in one statement; a null `error` is
  // allowed.
  auto fail = [&](const QString& why) {
    if (error) *error = QStringLiteral("Не удалось сохранить настройки почты в файл %1: %2").arg(quoted(path), why);
    return false;
  };
  // Works on a copy: the caller's record keeps its plain address and password. Only those two
  // fields are changed for storage, apart from Size, which goes to the file as 0.
  TData stored = plain;
  stored.Size = 0;
  stored.email = scrambleMailField(plain.email, keys);
  bool inKeyring = false;
  if (secrets) {
    if (plain.pass.isEmpty()) {
      // An empty password has to remove the keyring's old one, because readMailSettings asks the
      // keyring whenever the file's field is empty and would bring it back.
      secrets->clear(secretKey(path));
      inKeyring = true;
    } else {
      // A false result is not an error here: the password then goes into the file below.
      inKeyring = secrets->store(secretKey(path), plain.pass);
    }
  }
  stored.pass = inKeyring ? QString() : scrambleMailField(plain.pass, keys);
  const QByteArray bytes = encodeMailRecord(stored);

  if (!safefile::makeFolder(QFileInfo(path).absolutePath()))
    return fail(QStringLiteral("не удалось создать папку"));
  // Readable by the user only, written whole, synced and renamed over the old file.
  QString why;
  if (!safefile::writeAtomic(path, bytes, safefile::kPrivateFile, &why)) return fail(why);
  return true;
}

bool readMailSettings(const QString& path, TData* plain, const IdentityGlobals& keys, SecretStore* secrets,
                      QString* error) {
  // Cleared first, so that after a false return an empty text means a missing file and a non-empty
  // one a real failure.
  if (error) error->clear();
  QByteArray bytes;
  {
    QFile f(path);
    if (!f.exists()) return false;
    if (!f.open(QIODevice::ReadOnly)) {
      if (error)
        *error = QStringLiteral("Не удалось прочитать настройки почты из файла %1: %2")
                     .arg(quoted(path), fileErrorText(f));
      return false;
    }
    bytes = f.readAll();
  }  // closed before the record is looked at
  TData stored;
  if (!decodeMailRecord(bytes, &stored)) {
    if (error)
      *error = QStringLiteral("Не удалось прочитать настройки почты из файла %1: файл обрывается до конца записи")
                   .arg(quoted(path));
    return false;
  }
  TData d = stored;
  d.email = unscrambleMailField(stored.email, keys);
  d.pass = unscrambleMailField(stored.pass, keys);
  // A password found in the file wins; the keyring is asked only when the field is empty. If it
  // has none either, the password stays empty and the read still succeeds.
  if (d.pass.isEmpty() && secrets) {
    if (const std::optional<QString> pw = secrets->lookup(secretKey(path))) d.pass = *pw;
  }
  *plain = d;
  return true;
}

}  // namespace tv
