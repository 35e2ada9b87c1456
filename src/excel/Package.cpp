// The zip package of a workbook: entries read on demand under size limits, changed
// entries held in memory, untouched ones copied unchanged (still compressed) on save.
#include <QFile>
#include <QSet>
#include <ctime>
#include <exception>

#include "excel/Internal.h"

namespace tv::excel {

static QString q(const std::string& s) { return QString::fromStdString(s); }

static bool sameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::unique_ptr<Package> Package::fromBytes(QByteArray bytes, const QString& shownName) {
  std::unique_ptr<Package> p(new Package);
  p->bytes_ = std::move(bytes);
  p->shownName_ = shownName;
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src =
      zip_source_buffer_create(p->bytes_.constData(), zip_uint64_t(p->bytes_.size()), 0, &err);
  if (!src) fail(QStringLiteral("Не удалось прочитать файл книги: %1").arg(shownName));
  p->src_ = zip_open_from_source(src, ZIP_RDONLY, &err);
  if (!p->src_) {
    zip_source_free(src);
    zip_error_fini(&err);
    fail(QStringLiteral("Файл книги повреждён или обрезан (не читается как zip): %1").arg(shownName));
  }
  zip_error_fini(&err);
  zip_int64_t n = zip_get_num_entries(p->src_, 0);
  if (n < 0 || n > kMaxEntries)
    fail(QStringLiteral("Файл книги отклонён: слишком много частей в пакете (%1)").arg(n));
  std::int64_t total = 0;
  QSet<QString> seen;  // names as a package reads them: case does not count
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(p->src_, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
      fail(QStringLiteral("Файл книги повреждён: %1").arg(shownName));
    std::string name = st.name;
    if (!name.empty() && name.back() == '/') continue;  // folder entries
    for (char& c : name)
      if (c == '\\') c = '/';
    if (name.empty() || name[0] == '/' || name.find("../") != std::string::npos || name == ".." ||
        (name.size() >= 3 && name.compare(name.size() - 3, 3, "/..") == 0) || name.find(':') != std::string::npos)
      fail(QStringLiteral("Файл книги отклонён: путь «%1» выходит за пределы пакета").arg(q(name)));
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
      fail(QStringLiteral("Книга защищена паролем и не может быть открыта: %1").arg(shownName));
    // Two entries of one name would be read from one and saved from the other.
    QString key = QString::fromUtf8(name.data(), qsizetype(name.size())).toLower();
    if (seen.contains(key))
      fail(QStringLiteral("Файл книги повреждён: в пакете две части с именем %1").arg(q(name)));
    seen.insert(key);
    Entry e;
    e.name = name;
    e.srcIndex = i;
    e.size = std::int64_t(st.size);
    if (e.size > kMaxPartBytes)
      fail(QStringLiteral("Файл книги отклонён: часть %1 слишком велика (%2 байт)").arg(q(name)).arg(e.size));
    std::int64_t packed = std::int64_t(st.comp_size);
    if (e.size > 16 * 1024 * 1024 && e.size / std::max<std::int64_t>(packed, 1) > kMaxRatio)
      fail(QStringLiteral("Файл книги отклонён: часть %1 сжата подозрительно сильно (zip-бомба)").arg(q(name)));
    total += e.size;
    if (total > kMaxTotalBytes) fail(QStringLiteral("Файл книги отклонён: пакет слишком велик в распакованном виде"));
    p->entries_.push_back(std::move(e));
  }
  return p;
}

std::unique_ptr<Package> Package::empty() { return std::unique_ptr<Package>(new Package); }

Package::~Package() {
  if (src_) zip_discard(src_);
}

const Package::Entry* Package::find(const std::string& name) const {
  for (const Entry& e : entries_)
    if (e.name == name) return &e;
  for (const Entry& e : entries_)
    if (sameName(e.name, name)) return &e;
  return nullptr;
}

bool Package::has(const std::string& name) const { return find(name) != nullptr; }

QByteArray Package::read(const std::string& name) const {
  const Entry* e = find(name);
  if (!e) fail(QStringLiteral("Файл книги повреждён: нет части %1").arg(q(name)));
  if (e->make) {
    Producer next = e->make();
    std::string out;
    while (next(out)) {
    }
    return QByteArray(out.data(), qsizetype(out.size()));
  }
  if (e->changed || e->srcIndex < 0) return QByteArray(e->data.data(), qsizetype(e->data.size()));
  zip_file_t* f = zip_fopen_index(src_, zip_uint64_t(e->srcIndex), 0);
  if (!f) fail(QStringLiteral("Файл книги повреждён: часть %1 не читается").arg(q(name)));
  QByteArray out;
  out.resize(qsizetype(e->size));
  std::int64_t got = 0;
  while (got < e->size) {
    zip_int64_t r = zip_fread(f, out.data() + got, zip_uint64_t(e->size - got));
    if (r <= 0) break;
    got += r;
  }
  char extra;
  zip_int64_t more = got == e->size ? zip_fread(f, &extra, 1) : 0;
  zip_fclose(f);
  if (got != e->size || more != 0)
    fail(QStringLiteral("Файл книги повреждён или обрезан: часть %1").arg(q(name)));
  return out;
}

namespace {

class ZipStream : public Package::Stream {
 public:
  ZipStream(zip_file_t* f, std::int64_t size, QString name) : f_(f), size_(size), name_(std::move(name)) {}
  ~ZipStream() override { zip_fclose(f_); }
  std::size_t readSome(std::string& out, std::size_t n) override {
    if (got_ == size_) {
      // The package said this much: one byte more is a damaged part.
      char extra;
      if (!ended_ && zip_fread(f_, &extra, 1) != 0) damaged();
      ended_ = true;
      return 0;
    }
    n = std::size_t(std::min<std::int64_t>(std::int64_t(n), size_ - got_));
    std::size_t old = out.size();
    out.resize(old + n);
    zip_int64_t r = zip_fread(f_, out.data() + old, zip_uint64_t(n));
    if (r <= 0) damaged();
    out.resize(old + std::size_t(r));
    got_ += r;
    return std::size_t(r);
  }

 private:
  [[noreturn]] void damaged() const { fail(QStringLiteral("Файл книги повреждён или обрезан: часть %1").arg(name_)); }
  zip_file_t* f_;
  std::int64_t size_, got_ = 0;
  bool ended_ = false;
  QString name_;
};

class BytesStream : public Package::Stream {
 public:
  explicit BytesStream(QByteArray b) : b_(std::move(b)) {}
  std::size_t readSome(std::string& out, std::size_t n) override {
    n = std::min<std::size_t>(n, std::size_t(b_.size()) - at_);
    out.append(b_.constData() + at_, n);
    at_ += n;
    return n;
  }

 private:
  QByteArray b_;
  std::size_t at_ = 0;
};

}  // namespace

std::unique_ptr<Package::Stream> Package::stream(const std::string& name) const {
  const Entry* e = find(name);
  if (!e) fail(QStringLiteral("Файл книги повреждён: нет части %1").arg(q(name)));
  if (e->make || e->changed || e->srcIndex < 0) return std::make_unique<BytesStream>(read(name));
  zip_file_t* f = zip_fopen_index(src_, zip_uint64_t(e->srcIndex), 0);
  if (!f) fail(QStringLiteral("Файл книги повреждён: часть %1 не читается").arg(q(name)));
  return std::make_unique<ZipStream>(f, e->size, q(name));
}

void Package::write(const std::string& name, QByteArray data) {
  write(name, std::string(data.constData(), std::size_t(data.size())));
}

Package::Entry& Package::changedEntry(const std::string& name) {
  for (Entry& e : entries_)
    if (e.name == name || sameName(e.name, name)) {
      e.changed = true;
      return e;
    }
  Entry e;
  e.name = name;
  e.changed = true;
  entries_.push_back(std::move(e));
  return entries_.back();
}

void Package::write(const std::string& name, std::string&& data) {
  Entry& e = changedEntry(name);
  e.data = std::move(data);
  e.make = nullptr;
}

void Package::write(const std::string& name, std::function<Producer()> make, std::size_t sizeHint) {
  Entry& e = changedEntry(name);
  std::string().swap(e.data);
  e.make = std::move(make);
  e.sizeHint = sizeHint;
}

namespace {

// A libzip source that pulls a produced part piece by piece while the archive is written.
struct Produced {
  std::function<Package::Producer()> make;
  Package::Producer next;
  std::string piece;
  std::size_t used = 0;
  bool more = false;
  zip_uint64_t size = 0;
  bool sized = false;
  std::size_t hint = 0;  // the expected size, 0 when unknown
  zip_error_t error;
  std::exception_ptr* failure;  // where an exception of the producer is kept for the saver
};

zip_int64_t producedSource(void* user, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* s = static_cast<Produced*>(user);
  try {
    switch (cmd) {
      case ZIP_SOURCE_OPEN:
        s->next = s->make();
        s->piece.clear();
        s->used = 0;
        s->more = true;
        return 0;
      case ZIP_SOURCE_READ: {
        char* to = static_cast<char*>(data);
        zip_uint64_t done = 0;
        while (done < len) {
          if (s->used == s->piece.size()) {
            if (!s->more) break;
            s->piece.clear();
            s->used = 0;
            s->more = s->next(s->piece);
            continue;
          }
          std::size_t n = std::min<std::size_t>(s->piece.size() - s->used, std::size_t(len - done));
          std::memcpy(to + done, s->piece.data() + s->used, n);
          s->used += n;
          done += n;
        }
        return zip_int64_t(done);
      }
      case ZIP_SOURCE_CLOSE:
        s->next = nullptr;
        std::string().swap(s->piece);
        return 0;
      case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->mtime = time(nullptr);
        st->valid |= ZIP_STAT_MTIME;
        // The size is known before the part is written, so that the entry gets plain
        // headers and not the Zip64 ones of an unknown size. libzip takes the written
        // size and checksum from what it read; the size given here only tells it that the
        // entry stays far below 4 GB. So an expected size well below that is given as it
        // is, and only a part that might come near it is counted in a first pass.
        if (!s->sized && s->hint > 0 && s->hint < (zip_uint64_t(1) << 30)) {
          s->size = s->hint;
          s->sized = true;
        }
        if (!s->sized) {
          Package::Producer count = s->make();
          std::string piece;
          for (bool more = true; more; piece.clear()) {
            more = count(piece);
            s->size += piece.size();
          }
          s->sized = true;
        }
        st->size = s->size;
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_ERROR: return zip_error_to_data(&s->error, data, len);
      case ZIP_SOURCE_FREE:
        zip_error_fini(&s->error);
        delete s;
        return 0;
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
      default: zip_error_set(&s->error, ZIP_ER_OPNOTSUPP, 0); return -1;
    }
  } catch (...) {
    *s->failure = std::current_exception();
    zip_error_set(&s->error, ZIP_ER_INTERNAL, 0);
    return -1;
  }
}

}  // namespace

void Package::remove(const std::string& name) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it)
    if (it->name == name || sameName(it->name, name)) {
      entries_.erase(it);
      return;
    }
}

std::vector<std::string> Package::names() const {
  std::vector<std::string> out;
  for (const Entry& e : entries_) out.push_back(e.name);
  return out;
}

void Package::saveTo(const QString& path) const {
  int errorp = 0;
  QByteArray p = QFile::encodeName(path);
  zip_t* za = zip_open(p.constData(), ZIP_CREATE | ZIP_EXCL, &errorp);
  if (!za) fail(QStringLiteral("Не удалось создать файл %1").arg(path));
  auto abandon = [&](const QString& why) {
    zip_discard(za);
    QFile::remove(path);
    fail(why);
  };
  // [Content_Types].xml first, as Office writes it.
  std::exception_ptr failure;
  std::vector<const Entry*> order;
  for (const Entry& e : entries_)
    if (e.name == "[Content_Types].xml") order.push_back(&e);
  for (const Entry& e : entries_)
    if (e.name != "[Content_Types].xml") order.push_back(&e);
  for (const Entry* e : order) {
    zip_source_t* s;
    bool copied = !e->changed && e->srcIndex >= 0;
    if (copied) {
      s = zip_source_zip(za, src_, zip_uint64_t(e->srcIndex), ZIP_FL_COMPRESSED, 0, 0);
    } else if (e->make) {
      auto* state = new Produced;
      state->make = e->make;
      state->hint = e->sizeHint;
      state->failure = &failure;
      zip_error_init(&state->error);
      s = zip_source_function(za, producedSource, state);
      if (!s) {
        zip_error_fini(&state->error);
        delete state;
      }
    } else {
      s = zip_source_buffer(za, e->data.data(), zip_uint64_t(e->data.size()), 0);
    }
    if (!s) abandon(QStringLiteral("Не удалось записать часть %1 в %2").arg(q(e->name), path));
    zip_int64_t idx = zip_file_add(za, e->name.c_str(), s, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (idx < 0) {
      zip_source_free(s);
      abandon(QStringLiteral("Не удалось записать часть %1 в %2").arg(q(e->name), path));
    }
    if (!copied) {
      // Big sheets are packed at the fast level: they are written often and read once.
      std::size_t size = e->make ? e->sizeHint : e->data.size();
      zip_uint32_t level = size > 4 * 1024 * 1024 ? 1 : 6;
      zip_set_file_compression(za, zip_uint64_t(idx), ZIP_CM_DEFLATE, level);
    }
  }
  if (zip_close(za) != 0) {
    QString why = QString::fromUtf8(zip_strerror(za));
    zip_discard(za);
    QFile::remove(path);
    if (failure) std::rethrow_exception(failure);
    fail(QStringLiteral("Не удалось сохранить книгу %1: %2").arg(path, why));
  }
}

}  // namespace tv::excel
