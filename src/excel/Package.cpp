// The zip package of a workbook: entries read on demand under size limits, changed
// entries held in memory, untouched ones copied unchanged (still compressed) on save.
#include <zlib.h>

#include <QFile>
#include <QSet>
#include <algorithm>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>

#include <pthread.h>
#include <thread>
#include <vector>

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

// A big part unpacked on a thread of its own a piece ahead of its reader, so that the
// reader scans one piece while the next is inflated. Only that thread reads the part's
// zip file until the stream goes; a damaged part fails the reader after the bytes
// before the damage, as a plain read would.
class AheadStream : public Package::Stream {
 public:
  explicit AheadStream(std::unique_ptr<ZipStream> in) : in_(std::move(in)) {
    worker_ = std::thread([this] { run(); });
  }
  ~AheadStream() override {
    {
      std::lock_guard<std::mutex> g(lock_);
      stop_ = true;
    }
    wake_.notify_all();
    worker_.join();
  }
  std::size_t readSome(std::string& out, std::size_t n) override {
    std::unique_lock<std::mutex> g(lock_);
    wake_.wait(g, [this] { return used_ < ready_.size() || ended_; });
    if (used_ == ready_.size()) {
      if (failure_) std::rethrow_exception(failure_);
      return 0;
    }
    n = std::min(n, ready_.size() - used_);
    out.append(ready_, used_, n);
    used_ += n;
    if (used_ == ready_.size()) {
      ready_.clear();
      used_ = 0;
      g.unlock();
      wake_.notify_all();
    }
    return n;
  }

 private:
  static constexpr std::size_t kPiece = 256 * 1024;
  void run() {
    std::string next;
    for (;;) {
      next.clear();
      std::exception_ptr failure;
      std::size_t got = 0;
      try {
        got = in_->readSome(next, kPiece);
      } catch (...) {
        failure = std::current_exception();
      }
      std::unique_lock<std::mutex> g(lock_);
      wake_.wait(g, [this] { return ready_.empty() || stop_; });
      if (stop_) return;
      if (got == 0) {
        failure_ = failure;
        ended_ = true;
        g.unlock();
        wake_.notify_all();
        return;
      }
      ready_.swap(next);
      used_ = 0;
      g.unlock();
      wake_.notify_all();
    }
  }

  std::unique_ptr<ZipStream> in_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::string ready_;  // unpacked, not yet taken from `used_` on
  std::size_t used_ = 0;
  bool ended_ = false, stop_ = false;
  std::exception_ptr failure_;
  std::thread worker_;  // last: started when the rest is made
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
  auto in = std::make_unique<ZipStream>(f, e->size, q(name));
  // A part of a few pieces is unpacked while it is read.
  if (e->size > 1024 * 1024) return std::make_unique<AheadStream>(std::move(in));
  return in;
}

void Package::write(const std::string& name, QByteArray data) {
  write(name, std::string(data.constData(), std::size_t(data.size())));
}

Package::Entry& Package::changedEntry(const std::string& name) {
  touched_ = true;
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
  e.slices = nullptr;
}

void Package::write(const std::string& name, std::function<Producer()> make, std::size_t sizeHint,
                    std::function<Slices()> slices) {
  Entry& e = changedEntry(name);
  std::string().swap(e.data);
  e.make = std::move(make);
  e.slices = std::move(slices);
  e.sizeHint = sizeHint;
}

namespace {

// The threads that make and pack the pieces of saves: started at the first save and
// kept, so that a save starts no thread of its own per piece. A task never waits on
// another, so saves on several threads at once share them safely; a save waits for
// its own tasks before its data goes.
class PackPool {
 public:
  // Made once and kept for the process's life. A child made by fork has none of the
  // parent's threads: it gets a pool of its own (the parent's is left untouched there).
  static PackPool& instance() {
    static std::once_flag once;
    std::call_once(once, [] {
      slot() = new PackPool;
      ::pthread_atfork(nullptr, nullptr, [] { slot() = new PackPool; });
    });
    return *slot();
  }

  template <class F>
  auto submit(F f) -> std::future<decltype(f())> {
    using R = decltype(f());
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(f));
    std::future<R> result = task->get_future();
    {
      std::lock_guard<std::mutex> g(lock_);
      if (threads_.empty())
        for (unsigned i = 0; i < size(); ++i) threads_.emplace_back([this] { work(); });
      queue_.emplace_back([task] { (*task)(); });
    }
    wake_.notify_one();
    return result;
  }

  static unsigned size() { return std::clamp(std::thread::hardware_concurrency(), 1u, 8u); }

 private:
  PackPool() = default;
  static PackPool*& slot() {
    static PackPool* pool = nullptr;
    return pool;
  }

  void work() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock<std::mutex> g(lock_);
        wake_.wait(g, [this] { return !queue_.empty(); });
        task = std::move(queue_.front());
        queue_.pop_front();
      }
      task();
    }
  }

  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> threads_;
};

// A libzip source that packs a produced part itself and hands libzip the deflated
// bytes, so that the part is packed on several threads while the next pieces are
// produced. The part is cut into pieces, each deflated on its own, primed with the
// 32 KB before it and ended on a byte boundary (a sync flush); the pieces' output in
// order, closed by an empty last block, is one deflate stream, as a single pass would
// give within a fraction of a per cent. A few pieces are in flight at a time, so the
// part is never held whole, packed or not.
struct Packed {
  std::function<Package::Producer()> make;
  std::function<Package::Slices()> slicer;  // set: the part comes in slices made apart
  int level = 6;
  std::size_t hint = 0;         // the expected size, 0 when unknown
  std::exception_ptr* failure;  // where an exception of the producer is kept for the saver
  zip_error_t error;

  struct Piece {
    std::string packed;
    std::size_t size = 0;  // bytes before packing
    uLong crc = 0;         // their checksum
    bool ok = true;
  };

  // the run, from ZIP_SOURCE_OPEN on
  Package::Producer next;
  bool more = false;  // the producer has more
  Package::Slices slices;
  std::size_t nextSlice = 0;
  std::string window;  // the last 32 KB produced, the next piece's dictionary
  std::deque<std::future<Piece>> flight;
  std::string out;  // packed bytes being handed to libzip
  std::size_t used = 0;
  bool ended = false;     // the closing block is handed too
  zip_uint64_t size = 0;  // bytes produced
  uLong crc = 0;
  bool done = false;  // size and crc are final

  static constexpr std::size_t kPiece = 128 * 1024;
  static constexpr std::size_t kWindow = 32 * 1024;

  static Piece pack(const std::string& raw, const std::string& dict, int level) {
    Piece p;
    p.size = raw.size();
    p.crc = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(raw.data()), uInt(raw.size()));
    if (raw.empty()) return p;
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
      p.ok = false;
      return p;
    }
    if (!dict.empty())
      deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(dict.data()), uInt(dict.size()));
    p.packed.resize(deflateBound(&z, uLong(raw.size())) + 16);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
    z.avail_in = uInt(raw.size());
    z.next_out = reinterpret_cast<Bytef*>(p.packed.data());
    z.avail_out = uInt(p.packed.size());
    const int rc = deflate(&z, Z_SYNC_FLUSH);
    p.ok = rc == Z_OK && z.avail_in == 0 && z.avail_out > 0;  // all of it flushed
    // kept at its size: the pieces waiting for libzip hold no spare room
    p.packed = std::string(p.packed.data(), p.packed.size() - z.avail_out);
    deflateEnd(&z);
    return p;
  }

  void send(std::string raw) {
    std::string dict = window;
    if (raw.size() >= kWindow) {
      window.assign(raw, raw.size() - kWindow, kWindow);
    } else {
      window += raw;
      if (window.size() > kWindow) window.erase(0, window.size() - kWindow);
    }
    flight.push_back(PackPool::instance().submit(
        [raw = std::move(raw), dict = std::move(dict), l = level] { return pack(raw, dict, l); }));
  }

  // Deflates a slice as it is made, a few ten KB at a time.
  class Deflater : public Package::Sink {
   public:
    explicit Deflater(int level) : level_(level) {}
    ~Deflater() override {
      if (open_) deflateEnd(&z_);
    }
    void take(std::string& raw) override {
      feed(raw, Z_NO_FLUSH);
      raw.clear();
    }
    // The slice ended by `rest`, flushed to a byte boundary.
    Piece finish(const std::string& rest) {
      feed(rest, Z_SYNC_FLUSH);
      p_.packed.resize(used_);
      p_.packed.shrink_to_fit();  // the pieces waiting for libzip hold no spare room
      return std::move(p_);
    }

   private:
    void feed(const std::string& raw, int flush) {
      if (!p_.ok) return;
      p_.crc = crc32(p_.crc, reinterpret_cast<const Bytef*>(raw.data()), uInt(raw.size()));
      p_.size += raw.size();
      if (!open_) {
        if (p_.size == 0) return;  // an empty slice packs to nothing
        if (deflateInit2(&z_, level_, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
          p_.ok = false;
          return;
        }
        open_ = true;
      }
      z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
      z_.avail_in = uInt(raw.size());
      for (;;) {
        if (p_.packed.size() - used_ < 64) p_.packed.resize(std::max<std::size_t>(16 * 1024, 2 * p_.packed.size()));
        z_.next_out = reinterpret_cast<Bytef*>(p_.packed.data() + used_);
        z_.avail_out = uInt(p_.packed.size() - used_);
        const int rc = deflate(&z_, flush);
        used_ = p_.packed.size() - z_.avail_out;
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
          p_.ok = false;
          return;
        }
        // all taken, and for the flush all given out (room left over)
        if (z_.avail_in == 0 && (flush == Z_NO_FLUSH || z_.avail_out > 0)) return;
      }
    }
    int level_;
    z_stream z_{};
    bool open_ = false;
    Piece p_{std::string(), 0, crc32(0, nullptr, 0), true};
    std::size_t used_ = 0;
  };

  // A slice is made and packed on a pool thread, without a dictionary: slices are big
  // enough for that to cost next to nothing.
  void sendSlice(std::size_t i) {
    flight.push_back(PackPool::instance().submit([write = slices.write, i, l = level] {
      Deflater d(l);
      std::string raw;
      write(i, raw, d);
      return d.finish(raw);
    }));
  }

  // The next packed bytes into `out`, with a few pieces in flight; false when libzip
  // has had everything (`ended`) or packing failed.
  bool refill() {
    // A slice waiting for a thread holds nothing yet and a packed one only its output:
    // twice the pool's threads keep every thread busy while libzip takes the oldest.
    const std::size_t inFlight = slicer ? 2 * PackPool::size() : PackPool::size();
    for (;;) {
      if (slicer) {
        while (nextSlice < slices.count && flight.size() < inFlight) sendSlice(nextSlice++);
      } else {
        std::string piece;
        while (more && flight.size() < inFlight) {
          piece.clear();
          more = next(piece);
          for (std::size_t at = 0; at < piece.size(); at += kPiece) send(piece.substr(at, kPiece));
        }
      }
      if (flight.empty()) break;
      Piece p = flight.front().get();
      flight.pop_front();
      if (!p.ok) {
        zip_error_set(&error, ZIP_ER_ZLIB, 0);
        return false;
      }
      crc = crc32_combine(crc, p.crc, z_off_t(p.size));
      size += p.size;
      out = std::move(p.packed);
      used = 0;
      if (!out.empty()) return true;
    }
    if (ended) return false;
    out.assign("\x03\x00", 2);  // an empty last block ends the stream
    used = 0;
    ended = done = true;
    return true;
  }

  void reset() {
    for (auto& f : flight) f.wait();
    flight.clear();
    next = nullptr;
    slices = {};
    std::string().swap(window);
    std::string().swap(out);
  }
};

zip_int64_t packedSource(void* user, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* s = static_cast<Packed*>(user);
  try {
    switch (cmd) {
      case ZIP_SOURCE_OPEN:
        s->reset();
        if (s->slicer) {
          s->slices = s->slicer();
          s->nextSlice = 0;
        } else {
          s->next = s->make();
          s->more = true;
        }
        s->used = 0;
        s->ended = s->done = false;
        s->size = 0;
        s->crc = crc32(0, nullptr, 0);
        return 0;
      case ZIP_SOURCE_READ: {
        char* to = static_cast<char*>(data);
        zip_uint64_t given = 0;
        while (given < len) {
          if (s->used == s->out.size()) {
            if (s->ended) break;
            if (!s->refill()) return -1;
            continue;
          }
          const std::size_t n = std::min<std::size_t>(s->out.size() - s->used, std::size_t(len - given));
          std::memcpy(to + given, s->out.data() + s->used, n);
          s->used += n;
          given += n;
        }
        return zip_int64_t(given);
      }
      case ZIP_SOURCE_CLOSE:
        s->reset();
        return 0;
      case ZIP_SOURCE_STAT: {
        // Before the part is written its size is the expected one (well below 4 GB, so
        // that the entry gets plain headers and not the Zip64 ones of an unknown size) and
        // the packed size and checksum are not known; libzip asks again when it has
        // written the part and rewrites the entry's header with the final figures.
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->mtime = time(nullptr);
        st->comp_method = ZIP_CM_DEFLATE;
        st->valid |= ZIP_STAT_MTIME | ZIP_STAT_COMP_METHOD;
        if (s->done) {
          st->size = s->size;
          st->crc = std::uint32_t(s->crc);
          st->valid |= ZIP_STAT_SIZE | ZIP_STAT_CRC;
        } else if (s->hint > 0 && s->hint < (zip_uint64_t(1) << 30)) {
          st->size = s->hint;
          st->valid |= ZIP_STAT_SIZE;
        }
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&s->error, data, len);
      case ZIP_SOURCE_FREE:
        s->reset();
        zip_error_fini(&s->error);
        delete s;
        return 0;
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
      default:
        zip_error_set(&s->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
  } catch (...) {
    *s->failure = std::current_exception();
    zip_error_set(&s->error, ZIP_ER_INTERNAL, 0);
    return -1;
  }
}

}  // namespace

void Package::remove(const std::string& name) {
  touched_ = true;
  for (auto it = entries_.begin(); it != entries_.end(); ++it)
    if (it->name == name || sameName(it->name, name)) {
      entries_.erase(it);
      return;
    }
}

bool Package::untouched() const { return src_ && !touched_; }

std::vector<std::string> Package::names() const {
  std::vector<std::string> out;
  for (const Entry& e : entries_) out.push_back(e.name);
  return out;
}

namespace {

// What went wrong in a package's write, in the user's words; libzip's own go to the log.
QString writeProblem(int zipError) {
  switch (zipError) {
    case ZIP_ER_OPEN:
    case ZIP_ER_TMPOPEN:
    case ZIP_ER_EXISTS:
      return QStringLiteral("не удалось создать временный файл рядом с книгой (нет прав на запись в папку?)");
    case ZIP_ER_WRITE:
    case ZIP_ER_CLOSE:
      return QStringLiteral("ошибка записи на диск (нет места?)");
    case ZIP_ER_RENAME:
    case ZIP_ER_REMOVE:
      return QStringLiteral("временный файл не удалось переименовать или удалить");
    case ZIP_ER_MEMORY:
      return QStringLiteral("не хватило памяти");
    default:
      return QStringLiteral("ошибка записи файла");
  }
}

}  // namespace

void Package::saveTo(const QString& path, const QString& shown) const {
  int errorp = 0;
  QByteArray p = QFile::encodeName(path);
  zip_t* za = zip_open(p.constData(), ZIP_CREATE | ZIP_EXCL, &errorp);
  if (!za) {
    zip_error_t e;
    zip_error_init_with_code(&e, errorp);
    qWarning("excel: creating %s failed: %s", p.constData(), zip_error_strerror(&e));
    zip_error_fini(&e);
    fail(QStringLiteral("Не удалось сохранить книгу %1: %2").arg(shown, writeProblem(errorp)));
  }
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
      // Big sheets are packed at the fast level: they are written often and read once.
      auto* state = new Packed;
      state->make = e->make;
      state->slicer = e->slices;
      state->hint = e->sizeHint;
      state->level = e->sizeHint > 4 * 1024 * 1024 ? 1 : 6;
      state->failure = &failure;
      zip_error_init(&state->error);
      s = zip_source_function(za, packedSource, state);
      if (!s) {
        zip_error_fini(&state->error);
        delete state;
      }
    } else {
      s = zip_source_buffer(za, e->data.data(), zip_uint64_t(e->data.size()), 0);
    }
    if (!s) abandon(QStringLiteral("Не удалось записать часть %1 в %2").arg(q(e->name), shown));
    zip_int64_t idx = zip_file_add(za, e->name.c_str(), s, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (idx < 0) {
      zip_source_free(s);
      abandon(QStringLiteral("Не удалось записать часть %1 в %2").arg(q(e->name), shown));
    }
    if (!copied && !e->make) {
      zip_uint32_t level = e->data.size() > 4 * 1024 * 1024 ? 1 : 6;
      zip_set_file_compression(za, zip_uint64_t(idx), ZIP_CM_DEFLATE, level);
    }
  }
  if (zip_close(za) != 0) {
    qWarning("excel: writing %s failed: %s", p.constData(), zip_strerror(za));
    const int code = zip_error_code_zip(zip_get_error(za));
    zip_discard(za);
    QFile::remove(path);
    if (failure) std::rethrow_exception(failure);
    fail(QStringLiteral("Не удалось сохранить книгу %1: %2").arg(shown, writeProblem(code)));
  }
}

}  // namespace tv::excel
