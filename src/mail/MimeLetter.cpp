// clang-format off
// GLib headers first: Qt's keyword macros would break them.
#include <gmime/gmime.h>
#include "mail/MimeLetter.h"
// clang-format on

#include <QFileInfo>
#include <QMimeDatabase>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "common/Cp1251.h"

namespace tv::mail {

namespace {

QString fromUtf8(const char* s) { return s ? QString::fromUtf8(s) : QString(); }

bool validUtf8(const QByteArray& b) { return g_utf8_validate(b.constData(), b.size(), nullptr); }

QByteArray streamBytes(GMimeStream* stream) {
  GByteArray* arr = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream));
  return arr ? QByteArray(reinterpret_cast<const char*>(arr->data), static_cast<qsizetype>(arr->len))
             : QByteArray();
}

// The decoded content of a leaf part (transfer encoding undone), read into one buffer of
// about its size. When nothing decodes from content that is there (a transfer encoding
// the content does not follow), the content as it stands: a part that had content never
// comes out empty.
QByteArray partBytes(GMimePart* part) {
  GMimeDataWrapper* w = g_mime_part_get_content(part);
  if (!w) return {};
  GMimeStream* source = g_mime_data_wrapper_get_stream(w);
  if (!source) return {};
  const GMimeContentEncoding encoding = g_mime_data_wrapper_get_encoding(w);
  const gint64 length = g_mime_stream_length(source);
  g_mime_stream_reset(source);
  GMimeStream* decoded = g_mime_stream_filter_new(source);
  if (encoding == GMIME_CONTENT_ENCODING_BASE64 || encoding == GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE ||
      encoding == GMIME_CONTENT_ENCODING_UUENCODE) {
    GMimeFilter* f = g_mime_filter_basic_new(encoding, FALSE);
    g_mime_stream_filter_add(GMIME_STREAM_FILTER(decoded), f);
    g_object_unref(f);
  }
  QByteArray out;
  if (length > 0)
    out.reserve(static_cast<qsizetype>(encoding == GMIME_CONTENT_ENCODING_BASE64 ? length / 4 * 3 + 4 : length));
  QByteArray chunk(64 * 1024, Qt::Uninitialized);
  for (;;) {
    const ssize_t n = g_mime_stream_read(decoded, chunk.data(), static_cast<size_t>(chunk.size()));
    if (n <= 0) break;
    out.append(chunk.constData(), n);
  }
  g_object_unref(decoded);
  if (out.isEmpty() && length > 0) {
    g_mime_stream_reset(source);
    QByteArray as;
    for (;;) {
      const ssize_t n = g_mime_stream_read(source, chunk.data(), static_cast<size_t>(chunk.size()));
      if (n <= 0) break;
      as.append(chunk.constData(), n);
    }
    if (!as.trimmed().isEmpty()) out = as;
  }
  g_mime_stream_reset(source);
  return out;
}

QByteArray objectBytes(GMimeObject* object) {
  GMimeStream* mem = g_mime_stream_mem_new();
  g_mime_object_write_to_stream(object, nullptr, mem);
  QByteArray b = streamBytes(mem);
  g_object_unref(mem);
  return b;
}

QString contentTypeOf(GMimeObject* object) {
  GMimeContentType* ct = g_mime_object_get_content_type(object);
  if (!ct) return QStringLiteral("text/plain");
  return (fromUtf8(g_mime_content_type_get_media_type(ct)) + QLatin1Char('/') +
          fromUtf8(g_mime_content_type_get_media_subtype(ct)))
      .toLower();
}

// ---- A read-only stream over a QByteArray ----
// The library reads the letter from the caller's bytes where they are (shared, not
// copied), so that a large letter is held once while it is read.

struct ByteArrayStream {
  GMimeStream parent;
  QByteArray* bytes;
};
struct ByteArrayStreamClass {
  GMimeStreamClass parent;
};

GType byteArrayStreamType();

ByteArrayStream* asBytes(GMimeStream* s) { return reinterpret_cast<ByteArrayStream*>(s); }

gint64 boundEnd(GMimeStream* s) {
  return s->bound_end != -1 ? s->bound_end : static_cast<gint64>(asBytes(s)->bytes->size());
}

GMimeStream* byteArrayStream(const QByteArray& bytes, gint64 start, gint64 end) {
  auto* s = static_cast<ByteArrayStream*>(g_object_new(byteArrayStreamType(), nullptr));
  s->bytes = new QByteArray(bytes);
  g_mime_stream_construct(&s->parent, start, end);
  return &s->parent;
}

ssize_t bytesRead(GMimeStream* s, char* buf, size_t len) {
  const gint64 n = std::min<gint64>(boundEnd(s) - s->position, static_cast<gint64>(len));
  if (n <= 0) return n < 0 ? -1 : 0;
  memcpy(buf, asBytes(s)->bytes->constData() + s->position, static_cast<size_t>(n));
  s->position += n;
  return static_cast<ssize_t>(n);
}
ssize_t bytesWrite(GMimeStream*, const char*, size_t) {
  errno = EBADF;
  return -1;
}
int bytesFlush(GMimeStream*) { return 0; }
int bytesClose(GMimeStream*) { return 0; }
gboolean bytesEos(GMimeStream* s) { return s->position >= boundEnd(s); }
int bytesReset(GMimeStream* s) {
  s->position = s->bound_start;
  return 0;
}
gint64 bytesSeek(GMimeStream* s, gint64 offset, GMimeSeekWhence whence) {
  const gint64 end = boundEnd(s);
  gint64 at = offset;
  if (whence == GMIME_STREAM_SEEK_CUR) at = s->position + offset;
  if (whence == GMIME_STREAM_SEEK_END) at = end + offset;
  if (at < s->bound_start || at > end) {
    errno = EINVAL;
    return -1;
  }
  s->position = at;
  return at;
}
gint64 bytesTell(GMimeStream* s) { return s->position; }
gint64 bytesLength(GMimeStream* s) { return boundEnd(s) - s->bound_start; }
GMimeStream* bytesSubstream(GMimeStream* s, gint64 start, gint64 end) {
  return byteArrayStream(*asBytes(s)->bytes, start, end);
}

GObjectClass* byteArrayStreamParent = nullptr;

void bytesFinalize(GObject* object) {
  auto* s = reinterpret_cast<ByteArrayStream*>(object);
  delete s->bytes;
  s->bytes = nullptr;
  byteArrayStreamParent->finalize(object);
}

void byteArrayStreamClassInit(gpointer klass, gpointer) {
  byteArrayStreamParent = G_OBJECT_CLASS(g_type_class_peek_parent(klass));
  G_OBJECT_CLASS(klass)->finalize = bytesFinalize;
  auto* c = GMIME_STREAM_CLASS(klass);
  c->read = bytesRead;
  c->write = bytesWrite;
  c->flush = bytesFlush;
  c->close = bytesClose;
  c->eos = bytesEos;
  c->reset = bytesReset;
  c->seek = bytesSeek;
  c->tell = bytesTell;
  c->length = bytesLength;
  c->substream = bytesSubstream;
}

GType byteArrayStreamType() {
  static const GType type = [] {
    const GTypeInfo info = {sizeof(ByteArrayStreamClass), nullptr, nullptr, byteArrayStreamClassInit,
                            nullptr, nullptr, sizeof(ByteArrayStream), 0, nullptr, nullptr};
    return g_type_register_static(GMIME_TYPE_STREAM, "TvByteArrayStream", &info, GTypeFlags(0));
  }();
  return type;
}

// ---- Header text ----
// The library joins adjacent encoded words before it decodes them, which cuts a long
// name split over several base64 words (a padded word in the middle ends it). Header
// texts are therefore read here from their raw bytes: every encoded word is decoded on
// its own (each is self-contained), the blanks between two adjacent words are dropped,
// words of one charset that follow each other are converted together (a character a
// sender split between words stays whole), and the charset conversion repairs a
// mislabelled text as the body's does.

QByteArray unfoldBytes(QByteArray b) {
  b.replace("\r\n", "");
  b.replace('\n', "");
  b.replace('\r', "");
  return b;
}

QByteArray qDecode(const QByteArray& in) {
  QByteArray out;
  out.reserve(in.size());
  for (qsizetype i = 0; i < in.size(); ++i) {
    const char c = in.at(i);
    if (c == '_') {
      out += ' ';
    } else if (c == '=' && i + 2 < in.size() && isxdigit(uchar(in.at(i + 1))) && isxdigit(uchar(in.at(i + 2)))) {
      out += char(QByteArray::fromHex(in.mid(i + 1, 2)).at(0));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

struct EncodedWord {
  qsizetype end = -1;  // index after "?="; -1: no encoded word at this place
  QByteArray charset;  // lower case, without an RFC 2231 language
  QByteArray bytes;    // the decoded payload
};

// An encoded word "=?charset?B|Q?payload?=" starting at `at`.
EncodedWord wordAt(const QByteArray& s, qsizetype at) {
  EncodedWord w;
  if (!s.mid(at, 2).startsWith("=?")) return w;
  const qsizetype q1 = s.indexOf('?', at + 2);
  if (q1 < 0 || q1 == at + 2 || q1 + 2 >= s.size() || s.at(q1 + 2) != '?') return w;
  const QByteArray charset = s.mid(at + 2, q1 - at - 2);
  for (char c : charset)
    if (uchar(c) <= ' ' || c == '"' || c == '(' || c == ')' || c == '<' || c == '>' || c == ',') return w;
  const char enc = char(toupper(uchar(s.at(q1 + 1))));
  if (enc != 'B' && enc != 'Q') return w;
  const qsizetype end = s.indexOf("?=", q1 + 3);
  if (end < 0) return w;
  const QByteArray payload = s.mid(q1 + 3, end - q1 - 3);
  for (char c : payload)
    if (c == ' ' || c == '\t') return w;
  w.end = end + 2;
  w.charset = charset.toLower();
  if (const qsizetype star = w.charset.indexOf('*'); star >= 0) w.charset.truncate(star);
  w.bytes = enc == 'B' ? QByteArray::fromBase64(payload) : qDecode(payload);
  return w;
}

// The text of a raw header value (folded or not): encoded words decoded word by word,
// raw 8-bit text as UTF-8 when valid, else as windows-1251.
QString decodeHeaderBytes(const QByteArray& raw) {
  const QByteArray s = unfoldBytes(raw);
  QString out;
  QByteArray literal, run, runCharset;
  const auto flushRun = [&] {
    if (!run.isEmpty() || !runCharset.isEmpty()) out += decodeText(run, QString::fromLatin1(runCharset));
    run.clear();
    runCharset.clear();
  };
  bool inRun = false;
  qsizetype i = 0;
  while (i < s.size()) {
    const qsizetype at = s.indexOf("=?", i);
    if (at < 0) {
      literal += s.mid(i);
      break;
    }
    const EncodedWord w = wordAt(s, at);
    if (w.end < 0) {
      literal += s.mid(i, at + 2 - i);
      i = at + 2;
      continue;
    }
    literal += s.mid(i, at - i);
    // Only blanks between two encoded words: they are not part of the text.
    const bool adjacent = inRun && literal.trimmed().isEmpty();
    if (!adjacent) {
      flushRun();
      out += decodeText(literal, QString());
    }
    literal.clear();
    if (adjacent && w.charset != runCharset) flushRun();
    runCharset = w.charset;
    run += w.bytes;
    inRun = true;
    i = w.end;
  }
  flushRun();
  if (!literal.isEmpty()) out += decodeText(literal, QString());
  return out;
}

// The raw header value, with every run of adjacent encoded words replaced by one UTF-8
// word of their text: the library parses the structure (addresses) and decodes a single
// word rightly.
QByteArray mergedEncodedWords(const QByteArray& raw) {
  const QByteArray s = unfoldBytes(raw);
  QByteArray out;
  qsizetype i = 0;
  while (i < s.size()) {
    const qsizetype at = s.indexOf("=?", i);
    if (at < 0) break;
    EncodedWord w = wordAt(s, at);
    if (w.end < 0) {
      out += s.mid(i, at + 2 - i);
      i = at + 2;
      continue;
    }
    out += s.mid(i, at - i);
    qsizetype end = w.end;
    for (;;) {
      qsizetype next = end;
      while (next < s.size() && (s.at(next) == ' ' || s.at(next) == '\t')) ++next;
      if (next == end || wordAt(s, next).end < 0) break;
      end = wordAt(s, next).end;
    }
    out += "=?UTF-8?B?" + decodeHeaderBytes(s.mid(at, end - at)).toUtf8().toBase64() + "?=";
    i = end;
  }
  out += s.mid(i);
  return out;
}

QByteArray rawHeader(GMimeObject* object, const char* name) {
  GMimeHeaderList* headers = g_mime_object_get_header_list(object);
  GMimeHeader* h = headers ? g_mime_header_list_get_header(headers, name) : nullptr;
  const char* raw = h ? g_mime_header_get_raw_value(h) : nullptr;
  return raw ? QByteArray(raw) : QByteArray();
}

// The parameters of a Content-Type or Content-Disposition value: names in lower case,
// quoted values unquoted.
QList<QPair<QByteArray, QByteArray>> headerParams(const QByteArray& raw) {
  const QByteArray s = unfoldBytes(raw);
  QList<QPair<QByteArray, QByteArray>> out;
  qsizetype i = 0;
  bool quoted = false;
  for (; i < s.size(); ++i) {  // the type itself
    if (s.at(i) == '"') quoted = !quoted;
    if (s.at(i) == ';' && !quoted) break;
  }
  while (i < s.size()) {
    while (i < s.size() && (s.at(i) == ';' || s.at(i) == ' ' || s.at(i) == '\t')) ++i;
    const qsizetype nameStart = i;
    while (i < s.size() && s.at(i) != '=' && s.at(i) != ';') ++i;
    const QByteArray name = s.mid(nameStart, i - nameStart).trimmed().toLower();
    if (i >= s.size() || s.at(i) == ';') continue;
    ++i;  // '='
    while (i < s.size() && (s.at(i) == ' ' || s.at(i) == '\t')) ++i;
    QByteArray value;
    if (i < s.size() && s.at(i) == '"') {
      for (++i; i < s.size() && s.at(i) != '"'; ++i) {
        // A backslash quotes the next character only before a quote or a backslash:
        // Windows paths arrive with bare backslashes.
        if (s.at(i) == '\\' && i + 1 < s.size() && (s.at(i + 1) == '"' || s.at(i + 1) == '\\')) ++i;
        value += s.at(i);
      }
      while (i < s.size() && s.at(i) != ';') ++i;
    } else {
      const qsizetype start = i;
      while (i < s.size() && s.at(i) != ';') ++i;
      value = s.mid(start, i - start).trimmed();
    }
    if (!name.isEmpty()) out.append({name, value});
  }
  return out;
}

QByteArray percentDecoded(const QByteArray& in) { return QByteArray::fromPercentEncoding(in); }

// One parameter's text: the RFC 2231 forms (a whole value "name*=" or sections
// "name*0", "name*1*", …, the first starred one naming the charset) and the plain form;
// encoded words in any of them are decoded word by word.
QString paramText(const QByteArray& raw, const QByteArray& wanted) {
  const QList<QPair<QByteArray, QByteArray>> params = headerParams(raw);
  const auto finish = [](const QByteArray& bytes, const QByteArray& charset) {
    if (charset.isEmpty()) return decodeHeaderBytes(bytes);
    const QString text = decodeText(bytes, QString::fromLatin1(charset));
    return text.contains(QLatin1String("=?")) ? decodeHeaderBytes(text.toUtf8()) : text;
  };
  const auto splitCharset = [](const QByteArray& v, QByteArray* charset) {
    const qsizetype a = v.indexOf('\'');
    const qsizetype b = a >= 0 ? v.indexOf('\'', a + 1) : -1;
    if (b < 0) return v;
    *charset = v.left(a).trimmed();
    return v.mid(b + 1);
  };
  for (const auto& p : params)
    if (p.first == wanted + '*') {
      QByteArray charset;
      const QByteArray bytes = percentDecoded(splitCharset(p.second, &charset));
      return finish(bytes, charset);
    }
  QMap<int, QPair<QByteArray, bool>> sections;
  for (const auto& p : params) {
    if (!p.first.startsWith(wanted + '*')) continue;
    QByteArray n = p.first.mid(wanted.size() + 1);
    const bool starred = n.endsWith('*');
    if (starred) n.chop(1);
    bool ok = false;
    const int k = n.toInt(&ok);
    if (ok && k >= 0 && !sections.contains(k)) sections.insert(k, {p.second, starred});
  }
  if (!sections.isEmpty()) {
    QByteArray charset, bytes;
    for (auto it = sections.cbegin(); it != sections.cend(); ++it) {
      QByteArray v = it.value().first;
      if (it.value().second) {
        if (it == sections.cbegin()) v = splitCharset(v, &charset);
        v = percentDecoded(v);
      }
      bytes += v;
    }
    return finish(bytes, charset);
  }
  for (const auto& p : params)
    if (p.first == wanted) return decodeHeaderBytes(p.second);
  return {};
}

QString objectFileName(GMimeObject* object) {
  // The disposition's filename, else the type's name, read from the raw headers; what
  // the library made of them where those give nothing.
  QString n = paramText(rawHeader(object, "Content-Disposition"), "filename");
  if (n.isEmpty()) n = paramText(rawHeader(object, "Content-Type"), "name");
  if (!n.isEmpty()) return n;
  if (GMIME_IS_PART(object)) return fromUtf8(g_mime_part_get_filename(GMIME_PART(object)));
  if (GMimeContentDisposition* disp = g_mime_object_get_content_disposition(object))
    n = fromUtf8(g_mime_content_disposition_get_parameter(disp, "filename"));
  if (n.isEmpty()) n = fromUtf8(g_mime_object_get_content_type_parameter(object, "name"));
  return n;
}

bool isAttachment(GMimeObject* object, const QString& fileName) {
  if (!fileName.isEmpty()) return true;
  const char* disp = g_mime_object_get_disposition(object);
  if (disp && g_ascii_strcasecmp(disp, "attachment") == 0) return true;
  return !contentTypeOf(object).startsWith(QLatin1String("text/"));
}

QString partText(GMimePart* part) {
  return decodeText(partBytes(part),
                    fromUtf8(g_mime_object_get_content_type_parameter(GMIME_OBJECT(part), "charset")));
}

void walk(GMimeObject* object, ParsedLetter& letter) {
  if (GMIME_IS_MULTIPART(object)) {
    GMimeMultipart* mp = GMIME_MULTIPART(object);
    const int n = g_mime_multipart_get_count(mp);
    for (int i = 0; i < n; ++i) walk(g_mime_multipart_get_part(mp, i), letter);
    return;
  }
  const QString name = objectFileName(object);
  if (GMIME_IS_MESSAGE_PART(object)) {
    GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
    letter.attachments.append(
        {name, contentTypeOf(object), inner ? objectBytes(GMIME_OBJECT(inner)) : QByteArray()});
    return;
  }
  if (!GMIME_IS_PART(object)) return;
  GMimePart* part = GMIME_PART(object);
  if (isAttachment(object, name)) {
    letter.attachments.append({name, contentTypeOf(object), partBytes(part)});
    return;
  }
  letter.textParts.append(partText(part));
}

QString unfold(const char* raw) {
  QString t = fromUtf8(raw);
  t.remove(QLatin1Char('\r'));
  t.remove(QLatin1Char('\n'));
  return t.trimmed();
}

// Outgoing header text: CR and LF become blanks, so no header can be added through it.
QString headerSafe(QString t) {
  t.replace(QLatin1Char('\r'), QLatin1Char(' '));
  t.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return t;
}

bool fitsCp1251(const QString& text) { return tv::cp1251::decode(tv::cp1251::encode(text)) == text; }

void setBytes(GMimePart* part, const QByteArray& bytes, GMimeContentEncoding encoding) {
  GMimeStream* s = g_mime_stream_mem_new_with_buffer(bytes.constData(), static_cast<size_t>(bytes.size()));
  GMimeDataWrapper* w = g_mime_data_wrapper_new_with_stream(s, GMIME_CONTENT_ENCODING_DEFAULT);
  g_mime_part_set_content(part, w);
  g_object_unref(w);
  g_object_unref(s);
  g_mime_part_set_content_encoding(part, encoding);
}

void encodeInQuotes(GMimeParamList* list, const char* name) {
  if (!list) return;
  if (GMimeParam* p = g_mime_param_list_get_parameter(list, name))
    g_mime_param_set_encoding_method(p, GMIME_PARAM_ENCODING_METHOD_RFC2047);
}

// ---- Header blocks without their blank line ----
// A part whose headers run straight into its content (no blank line between) loses that
// content in the library. Lenient readers take the first line that is no header as the
// start of the content; the letter is given to the library with the blank line put in
// there. A letter that needs nothing is not copied.

bool headerLine(const char* p, qsizetype n) {
  qsizetype i = 0;
  while (i < n && p[i] != ':') {
    const uchar c = uchar(p[i]);
    if (c < 33 || c > 126) break;
    ++i;
  }
  qsizetype j = i;
  while (j < n && (p[j] == ' ' || p[j] == '\t')) ++j;  // "Name :" is read as a header too
  return i > 0 && j < n && p[j] == ':';
}

QByteArray boundaryOf(const QByteArray& contentType) {
  const QByteArray type = unfoldBytes(contentType).trimmed().toLower();
  if (!type.startsWith("multipart/")) return {};
  for (const auto& p : headerParams(contentType))
    if (p.first == "boundary") return p.second;
  return {};
}

QByteArray withHeaderEnds(const QByteArray& raw) {
  QList<QByteArray> boundaries;  // "--" + boundary of every multipart seen
  QList<qsizetype> blanks;       // where a blank line goes in
  bool inHeaders = true;
  QByteArray contentType;
  bool inContentType = false;
  const char* d = raw.constData();
  const auto endHeaders = [&] {
    const QByteArray b = boundaryOf(contentType);
    if (!b.isEmpty() && !boundaries.contains("--" + b)) boundaries << "--" + b;
    contentType.clear();
    inContentType = false;
    inHeaders = false;
  };
  // 0: no boundary line; 1: a part begins; 2: the closing line.
  const auto boundaryLine = [&](const char* p, qsizetype n) {
    if (n < 3 || p[0] != '-' || p[1] != '-') return 0;
    while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\t')) --n;
    for (const QByteArray& b : boundaries) {
      if (n == b.size() && memcmp(p, b.constData(), size_t(n)) == 0) return 1;
      if (n == b.size() + 2 && memcmp(p, b.constData(), size_t(b.size())) == 0 && p[n - 2] == '-' &&
          p[n - 1] == '-')
        return 2;
    }
    return 0;
  };
  qsizetype pos = 0;
  while (pos < raw.size()) {
    const char* nl = static_cast<const char*>(memchr(d + pos, '\n', size_t(raw.size() - pos)));
    const qsizetype next = nl ? (nl - d) + 1 : raw.size();
    qsizetype n = next - pos;
    if (n > 0 && d[pos + n - 1] == '\n') --n;
    if (n > 0 && d[pos + n - 1] == '\r') --n;
    const char* line = d + pos;
    if (inHeaders) {
      if (n == 0) {
        endHeaders();
      } else if (line[0] == ' ' || line[0] == '\t') {
        if (inContentType) contentType.append(line, n);
      } else if (headerLine(line, n)) {
        inContentType = n > 13 && qstrnicmp(line, "content-type:", 13) == 0;
        if (inContentType) contentType = QByteArray(line + 13, n - 13);
      } else if (pos == 0 && n > 5 && memcmp(line, "From ", 5) == 0) {
        // an mbox separator line, not the letter's content
      } else {
        blanks << pos;
        endHeaders();
        if (boundaryLine(line, n) == 1) inHeaders = true;
      }
    } else if (const int b = boundaryLine(line, n)) {
      inHeaders = b == 1;
    }
    pos = next;
  }
  if (blanks.isEmpty()) return raw;
  const bool crlf = raw.contains("\r\n");
  QByteArray out;
  out.reserve(raw.size() + blanks.size() * 2);
  qsizetype from = 0;
  for (qsizetype at : blanks) {
    out.append(d + from, at - from);
    out.append(crlf ? "\r\n" : "\n");
    from = at;
  }
  out.append(d + from, raw.size() - from);
  return out;
}

// The Date header with its zone name in capitals: the library knows "CST" but takes
// "cst" for UTC.
GDateTime* letterDate(GMimeMessage* msg) {
  QByteArray date = unfoldBytes(rawHeader(GMIME_OBJECT(msg), "Date")).trimmed();
  if (date.isEmpty()) return nullptr;
  qsizetype end = date.size();
  if (date.endsWith(')')) {  // a trailing comment
    const qsizetype open = date.lastIndexOf('(');
    if (open > 0) end = open;
  }
  while (end > 0 && (date.at(end - 1) == ' ' || date.at(end - 1) == '\t')) --end;
  qsizetype start = end;
  while (start > 0 && isalpha(uchar(date.at(start - 1)))) --start;
  if (start < end && start > 0 && date.at(start - 1) == ' ')
    for (qsizetype i = start; i < end; ++i) date[i] = char(toupper(uchar(date.at(i))));
  return g_mime_utils_header_decode_date(date.constData());
}

}  // namespace

void initMime() {
  static std::once_flag once;
  std::call_once(once, [] {
    g_mime_init();
    GMimeParserOptions* o = g_mime_parser_options_get_default();
    // Raw 8-bit headers: UTF-8 when valid, else the Russian ANSI code page.
    const char* fallback[] = {"UTF-8", "windows-1251", nullptr};
    g_mime_parser_options_set_fallback_charsets(o, fallback);
    g_mime_parser_options_set_parameter_compliance_mode(o, GMIME_RFC_COMPLIANCE_LOOSE);
    g_mime_parser_options_set_rfc2047_compliance_mode(o, GMIME_RFC_COMPLIANCE_LOOSE);
  });
}

QString decodeText(const QByteArray& bytes, const QString& charset) {
  const QString cs = charset.trimmed().toLower();
  if (!cs.isEmpty() && cs != QLatin1String("us-ascii") && cs != QLatin1String("ascii")) {
    if (cs == QLatin1String("utf-8") || cs == QLatin1String("utf8")) {
      if (validUtf8(bytes)) return QString::fromUtf8(bytes);
    } else if (cs == QLatin1String("windows-1251") || cs == QLatin1String("cp1251") ||
               cs == QLatin1String("x-cp1251")) {
      return tv::cp1251::decode(bytes);
    } else {
      initMime();
      const QByteArray name = cs.toLatin1();
      const char* iconvName = g_mime_charset_iconv_name(name.constData());
      gsize written = 0;
      GError* error = nullptr;
      gchar* out = g_convert(bytes.constData(), bytes.size(), "UTF-8",
                             iconvName ? iconvName : name.constData(), nullptr, &written, &error);
      if (out) {
        QString t = QString::fromUtf8(out, static_cast<qsizetype>(written));
        g_free(out);
        return t;
      }
      if (error) g_error_free(error);
    }
  }
  // Undeclared, mislabelled or raw 8-bit text.
  if (validUtf8(bytes)) return QString::fromUtf8(bytes);
  return tv::cp1251::decode(bytes);
}

QString ParsedLetter::senderText() const {
  if (fromName.isEmpty()) return fromAddress;
  return fromName + QStringLiteral(" <") + fromAddress + QLatin1Char('>');
}

ParsedLetter parseLetter(QByteArray raw) {
  initMime();
  ParsedLetter letter;
  // Only blanks: no letter (looked at in place; a copy would hold a large letter twice).
  if (std::all_of(raw.cbegin(), raw.cend(), [](char c) { return QChar::isSpace(uchar(c)); })) return letter;
  // A byte-order mark some programs put before the first header is no part of it.
  if (raw.startsWith("\xEF\xBB\xBF")) raw.remove(0, 3);
  raw = withHeaderEnds(raw);
  GMimeStream* stream = byteArrayStream(raw, 0, -1);
  raw = QByteArray();  // the stream shares the bytes; a caller that handed them over keeps none
  GMimeParser* parser = g_mime_parser_new_with_stream(stream);
  g_object_unref(stream);
  GMimeMessage* msg = g_mime_parser_construct_message(parser, nullptr);
  g_object_unref(parser);
  if (!msg) return letter;

  // The sender from the raw From header with its encoded words merged (see above); the
  // library's own reading where that gives nothing.
  const QByteArray rawFrom = rawHeader(GMIME_OBJECT(msg), "From");
  InternetAddressList* parsedFrom =
      rawFrom.isEmpty() ? nullptr : internet_address_list_parse(nullptr, mergedEncodedWords(rawFrom).constData());
  InternetAddressList* from = parsedFrom && internet_address_list_length(parsedFrom) > 0
                                  ? parsedFrom
                                  : g_mime_message_get_from(msg);
  if (from) {
    InternetAddress* a =
        internet_address_list_length(from) > 0 ? internet_address_list_get_address(from, 0) : nullptr;
    if (a && INTERNET_ADDRESS_IS_GROUP(a)) {
      InternetAddressList* members = internet_address_group_get_members(INTERNET_ADDRESS_GROUP(a));
      a = members && internet_address_list_length(members) > 0 ? internet_address_list_get_address(members, 0)
                                                               : nullptr;
    }
    if (a && INTERNET_ADDRESS_IS_MAILBOX(a)) {
      letter.fromName = fromUtf8(internet_address_get_name(a)).trimmed();
      letter.fromAddress = fromUtf8(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(a))).trimmed();
    }
  }
  if (parsedFrom) g_object_unref(parsedFrom);
  letter.subject = decodeHeaderBytes(rawHeader(GMIME_OBJECT(msg), "Subject")).trimmed();
  if (GDateTime* dt = letterDate(msg)) {
    letter.date = QDateTime::fromSecsSinceEpoch(g_date_time_to_unix(dt)).toLocalTime();
    g_date_time_unref(dt);
  }

  // The Message-ID as the header holds it: it keys stored letters and their statuses on
  // the service, so the library's normalised form would not match earlier records.
  if (GMimeHeaderList* headers = g_mime_object_get_header_list(GMIME_OBJECT(msg))) {
    if (GMimeHeader* h = g_mime_header_list_get_header(headers, "Message-Id")) {
      QString id = unfold(g_mime_header_get_raw_value(h));
      if (!id.isEmpty()) {
        if (!id.startsWith(QLatin1Char('<'))) id.prepend(QLatin1Char('<'));
        if (!id.endsWith(QLatin1Char('>'))) id.append(QLatin1Char('>'));
      }
      letter.messageId = id;
    }
  }

  GMimeObject* top = g_mime_message_get_mime_part(msg);
  if (top && GMIME_IS_MULTIPART(top)) {
    QString pre = fromUtf8(g_mime_multipart_get_prologue(GMIME_MULTIPART(top)));
    while (pre.endsWith(QLatin1Char('\n')) || pre.endsWith(QLatin1Char('\r'))) pre.chop(1);
    letter.body = pre;
    walk(top, letter);
  } else if (top && GMIME_IS_PART(top)) {
    const QString name = objectFileName(top);
    if (isAttachment(top, name))
      letter.attachments.append({name, contentTypeOf(top), partBytes(GMIME_PART(top))});
    else
      letter.body = partText(GMIME_PART(top));
  } else if (top) {
    walk(top, letter);
  }
  g_object_unref(msg);
  return letter;
}

QString mimeTypeForName(const QString& fileName) {
  const QString ext = QFileInfo(fileName).suffix().toLower();
  if (ext == QLatin1String("xls")) return QStringLiteral("application/vnd.ms-excel");
  if (ext == QLatin1String("xlsx"))
    return QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
  if (ext == QLatin1String("pdf")) return QStringLiteral("application/pdf");
  if (ext == QLatin1String("txt")) return QStringLiteral("text/plain");
  static const QMimeDatabase db;
  const QMimeType t = db.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
  if (t.isValid() && !t.isDefault()) return t.name();
  return QStringLiteral("application/octet-stream");
}

QByteArray buildLetter(const OutgoingLetter& letter) {
  initMime();
  GMimeMessage* m = g_mime_message_new(TRUE);
  const QByteArray from = headerSafe(letter.from).trimmed().toUtf8();
  g_mime_message_add_mailbox(m, GMIME_ADDRESS_TYPE_FROM, nullptr, from.constData());
  if (InternetAddressList* parsed =
          internet_address_list_parse(nullptr, headerSafe(letter.to).toUtf8().constData())) {
    internet_address_list_append(g_mime_message_get_addresses(m, GMIME_ADDRESS_TYPE_TO), parsed);
    g_object_unref(parsed);
  }
  const QString subject = headerSafe(letter.subject);
  g_mime_message_set_subject(m, subject.toUtf8().constData(), fitsCp1251(subject) ? "windows-1251" : "utf-8");
  const QDateTime when = letter.date.isValid() ? letter.date : QDateTime::currentDateTime();
  GDateTime* dt = g_date_time_new_from_unix_local(when.toSecsSinceEpoch());
  g_mime_message_set_date(m, dt);
  g_date_time_unref(dt);
  QString id = headerSafe(letter.messageId).trimmed();
  if (id.startsWith(QLatin1Char('<'))) id.remove(0, 1);
  if (id.endsWith(QLatin1Char('>'))) id.chop(1);
  if (id.isEmpty()) {
    const qsizetype at = letter.from.lastIndexOf(QLatin1Char('@'));
    QString domain = at >= 0 ? headerSafe(letter.from.mid(at + 1)).trimmed() : QString();
    if (domain.isEmpty()) domain = QStringLiteral("tarvelin.local");
    id = QStringLiteral("%1.%2@%3")
             .arg(when.toMSecsSinceEpoch())
             .arg(QRandomGenerator::global()->generate64(), 0, 36)
             .arg(domain);
  }
  g_mime_message_set_message_id(m, id.toUtf8().constData());

  // The text: windows-1251 as the old clients expect it, UTF-8 when that would lose a
  // character.
  QString body = letter.body;
  body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  body.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  const bool ansi = fitsCp1251(body);
  GMimePart* text = g_mime_part_new_with_type("text", "plain");
  setBytes(text, ansi ? tv::cp1251::encode(body) : body.toUtf8(), GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE);
  g_mime_object_set_content_type_parameter(GMIME_OBJECT(text), "charset", ansi ? "Windows-1251" : "utf-8");

  if (letter.attachmentName.isEmpty()) {
    g_mime_message_set_mime_part(m, GMIME_OBJECT(text));
  } else {
    GMimeMultipart* mixed = g_mime_multipart_new_with_subtype("mixed");
    const QString type = mimeTypeForName(letter.attachmentName);
    const QByteArray major = type.section(QLatin1Char('/'), 0, 0).toLatin1();
    const QByteArray minor = type.section(QLatin1Char('/'), 1).toLatin1();
    GMimePart* file = g_mime_part_new_with_type(major.constData(), minor.constData());
    setBytes(file, letter.attachmentData, GMIME_CONTENT_ENCODING_BASE64);
    const QString name = headerSafe(letter.attachmentName);
    g_mime_part_set_filename(file, name.toUtf8().constData());
    // Old Windows clients read only an encoded word in quotes, not the RFC 2231 form.
    encodeInQuotes(
        g_mime_content_disposition_get_parameters(g_mime_object_get_content_disposition(GMIME_OBJECT(file))),
        "filename");
    encodeInQuotes(g_mime_content_type_get_parameters(g_mime_object_get_content_type(GMIME_OBJECT(file))),
                   "name");
    g_mime_multipart_add(mixed, GMIME_OBJECT(file));
    g_mime_multipart_add(mixed, GMIME_OBJECT(text));
    g_object_unref(file);
    g_mime_message_set_mime_part(m, GMIME_OBJECT(mixed));
    g_object_unref(mixed);
  }
  g_object_unref(text);

  GMimeFormatOptions* format = g_mime_format_options_new();
  g_mime_format_options_set_newline_format(format, GMIME_NEWLINE_FORMAT_DOS);
  GMimeStream* out = g_mime_stream_mem_new();
  g_mime_object_write_to_stream(GMIME_OBJECT(m), format, out);
  QByteArray bytes = streamBytes(out);
  g_object_unref(out);
  g_mime_format_options_free(format);
  g_object_unref(m);
  return bytes;
}

}  // namespace tv::mail
