// clang-format off
// GLib headers first: Qt's keyword macros would break them.
#include <gmime/gmime.h>
#include "mail/MimeLetter.h"
// clang-format on

#include <QFileInfo>
#include <QMimeDatabase>
#include <QRandomGenerator>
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

// The decoded content of a leaf part (transfer encoding undone).
QByteArray partBytes(GMimePart* part) {
  GMimeDataWrapper* w = g_mime_part_get_content(part);
  if (!w) return {};
  GMimeStream* mem = g_mime_stream_mem_new();
  g_mime_data_wrapper_write_to_stream(w, mem);
  QByteArray b = streamBytes(mem);
  g_object_unref(mem);
  return b;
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

QString objectFileName(GMimeObject* object) {
  if (GMIME_IS_PART(object)) return fromUtf8(g_mime_part_get_filename(GMIME_PART(object)));
  // message/rfc822 and others: the disposition's filename, else the type's name.
  QString n;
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

ParsedLetter parseLetter(const QByteArray& raw) {
  initMime();
  ParsedLetter letter;
  if (raw.trimmed().isEmpty()) return letter;
  GMimeStream* stream = g_mime_stream_mem_new_with_buffer(raw.constData(), static_cast<size_t>(raw.size()));
  GMimeParser* parser = g_mime_parser_new_with_stream(stream);
  g_object_unref(stream);
  GMimeMessage* msg = g_mime_parser_construct_message(parser, nullptr);
  g_object_unref(parser);
  if (!msg) return letter;

  if (InternetAddressList* from = g_mime_message_get_from(msg)) {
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
  letter.subject = fromUtf8(g_mime_message_get_subject(msg));
  if (GDateTime* dt = g_mime_message_get_date(msg))
    letter.date = QDateTime::fromSecsSinceEpoch(g_date_time_to_unix(dt)).toLocalTime();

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
