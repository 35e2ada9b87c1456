#pragma once
// email.dat and email2.dat: one mail server's settings as a record of seven dyn string
// records and a 32-bit little-endian integer, written in this order: email, pass,
// pop3s, smtps, portout, portin, ssl, Size. The address and the password are stored
// scrambled with the workstation's keys serlcur_1 and serlcur_2, so the file is of no
// use on another workstation. The file is readable by the user only (0600).
//
// The password goes to the desktop keyring when one answers; the file's password field
// then stays empty. Without a keyring it is stored in the file, scrambled.
#include <QByteArray>
#include <QString>
#include <optional>

#include "app/IdentityGlobals.h"
#include "app/SettingsGlobals.h"

namespace tv {

// Where mail passwords are kept outside the file.
class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // The desktop keyring (Secret Service through libsecret); null when the program was
  // built without it or no session bus is reachable.
  static SecretStore* system();
  // False when no keyring answers.
  virtual bool store(const QString& file, const QString& password) = 0;
  virtual std::optional<QString> lookup(const QString& file) = 0;
  virtual void clear(const QString& file) = 0;
};

// Documents + pathuser + "/LocalSett/email.dat" (server 1) or ".../email2.dat" (server 2).
QString mailSettingsPath(int server);

// The record's bytes, the fields written as given (already scrambled where they must be).
QByteArray encodeMailRecord(const TData& stored);
// The record from bytes; false when they end before the record does.
bool decodeMailRecord(const QByteArray& bytes, TData* stored);

// The scrambling of email and pass with the two workstation keys.
QString scrambleMailField(const QString& plain, const IdentityGlobals& keys);
QString unscrambleMailField(const QString& stored, const IdentityGlobals& keys);

// Replaces the file with the settings (through a temporary file renamed over it, mode
// 0600). With `secrets` the password goes there when it answers. False and a Russian
// `error` when the file cannot be written.
bool writeMailSettings(const QString& path, const TData& plain, const IdentityGlobals& keys,
                       SecretStore* secrets, QString* error = nullptr);

// Reads the file into `plain`. A missing file: false with an empty `error`, `plain`
// untouched. A file that ends early or cannot be read: false with a Russian `error`,
// `plain` untouched, the file closed. An empty password field takes the keyring's
// password when `secrets` has one.
bool readMailSettings(const QString& path, TData* plain, const IdentityGlobals& keys, SecretStore* secrets,
                      QString* error = nullptr);

}  // namespace tv
