#pragma once
// The configuration of the program's text scramblers, shared with the web service: the
// three alphabets, the entries of slv3 from which the field scrambler draws its message
// key, and the field scrambler's two key words. It lives in the file "scramblers.conf"
// beside the program (or the file named by TARVELIN_SCRAMBLER_CONF) and is read once.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

namespace tv {

// One alphabet: entries numbered from 1, each a single UTF-16 unit, all distinct.
class ScramblerAlphabet {
 public:
  ScramblerAlphabet() = default;
  explicit ScramblerAlphabet(const QString& chars);
  const QString& chars() const { return chars_; }
  int size() const { return int(chars_.size()); }
  int indexOf(QChar c) const;  // 1..size(), or -1
  QChar at(int entry) const { return chars_[entry - 1]; }

 private:
  QString chars_;
  std::vector<std::uint8_t> index_;  // by code unit; 0 = not a member
};

struct ScramblerConfig {
  static constexpr int kSlv3Size = 159;
  static constexpr int kSlv2Size = 157;
  static constexpr int kSlvSize = 158;

  ScramblerAlphabet slv3, slv2, slv;
  int keyFrom = 0, keyTo = 0;  // message-key entries of slv3, inclusive, from 1
  QString wordA, wordB;        // 9 and 8 lower-case Latin letters

  bool valid() const { return slv3.size() > 0; }
  QString messageKeyTable() const { return slv3.chars().mid(keyFrom - 1, keyTo - keyFrom + 1); }
};

// Where the file is looked for.
QString scramblerConfigPath();
// Reads and checks a configuration text (UTF-8). Returns "" when it is sound, else what
// is wrong (in Russian); `out` is filled only when it is sound.
QString parseScramblerConfig(const QByteArray& utf8, ScramblerConfig& out);
// Reads and checks one configuration file: "" when sound, else the Russian error text.
QString readScramblerConfigFile(const QString& path, ScramblerConfig& out);
// Reads the file on the first call and keeps the outcome: "" when the configuration is
// in place, else the Russian error text that the program start shows before it ends.
QString loadScramblerConfig();
// The configuration in use (read on first use). Without a readable file the alphabets
// are empty and every scrambler gives the empty text.
const ScramblerConfig& scramblerConfig();

// Puts a configuration in place for the guard's lifetime (tests).
class ScopedScramblerConfig {
 public:
  explicit ScopedScramblerConfig(const ScramblerConfig& cfg);
  ~ScopedScramblerConfig();
  ScopedScramblerConfig(const ScopedScramblerConfig&) = delete;
  ScopedScramblerConfig& operator=(const ScopedScramblerConfig&) = delete;

 private:
  ScramblerConfig cfg_;
  const ScramblerConfig* prev_;
};

}  // namespace tv
