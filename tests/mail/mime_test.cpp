// Reading letters: fixtures written by Python's email package at test time, read back
// by our parser.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "mail/MimeLetter.h"
#include "support/MailServers.h"

using namespace tv::mail;

namespace {

// Every fixture letter by name, made once.
const QJsonObject& fixtures() {
  // A function-local static is filled on the first call only, so one Python run serves all tests
  // in the process and the first test to ask for a fixture waits for it. A failed run is kept as
  // well: the object then stays empty and later calls do not try again.
  static const QJsonObject all = [] {
    // The raw string hands backslashes to Python untouched, so \r\n and \x00 are Python's escapes,
    // not C++'s; the script must never contain the closing delimiter. put() encodes str values as
    // UTF-8 and stores base64, because JSON cannot carry raw windows-1251 or binary bytes. The
    // names given to put() are the keys that parsed() looks up.
    const char* script = R"PY(
import base64, json, quopri
from email.message import EmailMessage
from email.mime.multipart import MIMEMultipart
from email.mime.text import MIMEText
from email.mime.application import MIMEApplication
from email.header import Header
from email.utils import formataddr
from email import charset as cs

out = {}
def put(name, data):
    if isinstance(data, str):
        data = data.encode("utf-8")
    out[name] = base64.b64encode(data).decode()

def qp_text(text, charset):
    c = cs.Charset(charset)
    c.body_encoding = cs.QP
    m = MIMEText("", "plain")
    m.set_payload(text, c)
    return m

# koi8-r quoted-printable body, encoded subject
m = qp_text("Привет из КОИ-8\n", "koi8-r")
m["From"] = Header("Таможенный пост", "koi8-r").encode() + " <post@customs.test>"
m["Subject"] = Header("Ответ на запрос", "koi8-r")
m["Message-ID"] = "<k1@customs.test>"
m["Date"] = "Sat, 19 Dec 2026 10:15:00 +0300"
put("koi8", m.as_bytes())

# cp1251 quoted-printable body with a raw (undeclared) cp1251 subject
m = qp_text("Счет во вложении\n", "windows-1251")
raw = m.as_bytes().split(b"\n\n", 1)
head = b"From: client@firm.test\nSubject: " + "Счет №7".encode("cp1251") + b"\nMessage-ID: <c1@firm.test>\n"
put("cp1251", head + raw[0] + b"\n\n" + raw[1])

# Cyrillic file names: RFC 2231 and an encoded word in quotes
m = MIMEMultipart()
m["From"] = "a@b.test"
m["Message-ID"] = "<n1@b.test>"
m.attach(MIMEText("текст", "plain", "utf-8"))
a = MIMEApplication(b"PK\x03\x04one", "vnd.ms-excel")
a.add_header("Content-Disposition", "attachment", filename=("utf-8", "", "Ответ №1.xls"))
m.attach(a)
b = MIMEApplication(b"%PDF-two", "pdf")
enc = Header("Запрос поста.pdf", "windows-1251").encode()
b["Content-Disposition"] = 'attachment; filename="%s"' % enc
m.attach(b)
put("names", m.as_bytes())

# Message-ID without brackets, no Date
put("id_bare", "From: a@b.test\nMessage-ID: abc.123@b.test\nSubject: x\n\nbody\n")
# folded Message-ID
put("id_folded", "From: a@b.test\nMessage-ID:\n <folded.1@b.test>\nDate: Mon, 21 Dec 2026 08:00:00 +0000\n\nbody\n")

# nameless attachment, alternative inside mixed, named text/plain part
m = MIMEMultipart("mixed")
m.preamble = "This is a multi-part message in MIME format."
m["From"] = formataddr(("Иван", "ivan@firm.test"), charset="utf-8")
m["Message-ID"] = "<alt@firm.test>"
alt = MIMEMultipart("alternative")
alt.attach(MIMEText("plain text", "plain", "utf-8"))
alt.attach(MIMEText("<p>html text</p>", "html", "utf-8"))
m.attach(alt)
m.attach(MIMEApplication(b"\x00\x01nameless", "octet-stream"))
t = MIMEText("notes", "plain", "utf-8")
t.add_header("Content-Disposition", "inline", filename="notes.txt")
m.attach(t)
put("mixed", m.as_bytes())

# single-part HTML
m = MIMEText("<html><body>Только HTML</body></html>", "html", "utf-8")
m["From"] = "h@b.test"
m["Message-ID"] = "<h@b.test>"
put("html", m.as_bytes())

# cut before the end boundary
m = MIMEMultipart()
m["From"] = "cut@b.test"
m["Message-ID"] = "<cut@b.test>"
m.attach(MIMEText("начало", "plain", "utf-8"))
m.attach(MIMEApplication(b"Z" * 3000, "pdf", Name="cut.pdf"))
data = m.as_bytes()
put("cut", data[: data.rfind(b"--") - 400])

put("empty", b"")
# raw 8-bit text without a charset: UTF-8 when valid, else cp1251
put("raw_utf8", b"From: r@b.test\nContent-Type: text/plain\n\n" + "Сырой UTF-8".encode("utf-8") + b"\n")
put("raw_cp1251", b"From: r@b.test\nContent-Type: text/plain\n\n" + "Сырой 1251".encode("cp1251") + b"\n")
# Long Russian names split over several encoded words, in three charsets, the way mail
# programs write them: encoded words in quotes, RFC 2231 sections, and sections holding
# encoded words; subjects and senders likewise.
SUBJECT = "Ответ таможенного поста Шереметьево-Карго на запрос стоимости по декларации 10005020/211226/0001234"
SENDER = "Таможенный пост Шереметьево-Карго отдел контроля таможенной стоимости"
NAME = "Ответ поста Шереметьево-Карго на запрос стоимости товаров по декларации 10005020.xlsx"
def chunks(text, k):
    n = -(-len(text) // k)
    return [text[i:i + n] for i in range(0, len(text), n)]
def words(text, cs, k, q=False):
    out = []
    for c in chunks(text, k):
        b = c.encode(cs)
        if q:
            out.append("=?%s?Q?%s?=" % (cs, "".join(chr(x) if chr(x).isalnum() and x < 128 else "=%02X" % x for x in b)))
        else:
            out.append("=?%s?B?%s?=" % (cs, base64.b64encode(b).decode()))
    return "\r\n ".join(out)
def pct(b):
    return "".join(chr(x) if chr(x).isalnum() and x < 128 else "%%%02X" % x for x in b)
for cs in ["utf-8", "windows-1251", "koi8-r"]:
    for k in [2, 3, 10]:
        q = k == 3
        secs = chunks(NAME, k)
        s2231 = ";\r\n ".join("filename*%d*=%s%s" % (i, (cs + "''") if i == 0 else "", pct(c.encode(cs)))
                               for i, c in enumerate(secs))
        sw = ";\r\n ".join('filename*%d="%s"' % (i, words(c, cs, 1)) for i, c in enumerate(secs))
        parts = [
            'Content-Type: application/octet-stream\r\nContent-Disposition: attachment; filename="%s"' % words(NAME, cs, k, q),
            'Content-Type: application/octet-stream; name="%s"' % words(NAME, cs, k, q),
            "Content-Type: application/octet-stream\r\nContent-Disposition: attachment;\r\n " + s2231,
            "Content-Type: application/octet-stream\r\nContent-Disposition: attachment;\r\n " + sw,
        ]
        body = "".join("--BB\r\n%s\r\nContent-Transfer-Encoding: base64\r\n\r\nUEs=\r\n" % p for p in parts)
        letter = ("From: %s <post@customs.test>\r\nSubject: %s\r\nMessage-ID: <long@customs.test>\r\n"
                  "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"BB\"\r\n\r\n%s--BB--\r\n"
                  % (words(SENDER, cs, k, q), words(SUBJECT, cs, k, q), body))
        put("long_%s_%d" % (cs, k), letter)
# Python's own writer with its default policy
m = EmailMessage()
m["From"] = formataddr((SENDER, "post@customs.test"))
m["Subject"] = SUBJECT
m["Message-ID"] = "<py@customs.test>"
m.set_content("текст")
m.add_attachment(b"PK", maintype="application", subtype="octet-stream", filename=NAME)
put("long_python", m.as_bytes())
m = MIMEMultipart()
m["From"] = Header(SENDER, "utf-8").encode() + " <post@customs.test>"
m["Subject"] = Header(SUBJECT, "utf-8")
a = MIMEApplication(b"PK")
a["Content-Disposition"] = 'attachment; filename="%s"' % Header(NAME, "utf-8").encode()
m.attach(a)
put("long_python_quoted", m.as_bytes())

# windows-1251 text labelled UTF-8 in the subject and the sender's name
mis = lambda t: "=?UTF-8?B?%s?=" % base64.b64encode(t.encode("cp1251")).decode()
put("mislabel", "From: %s <c@firm.test>\nSubject: %s\nMessage-ID: <m@firm.test>\n\ntext\n"
    % (mis("Иван Петров"), mis("Счет на оплату")))

# part headers running straight into the content
put("no_blank", "From: a@b.test\r\nMessage-ID: <nb@b.test>\r\nMIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"BB\"\r\n\r\n"
    "--BB\r\nContent-Type: text/plain; charset=utf-8\r\nтекст без пустой строки\r\n"
    "--BB\r\nContent-Type: application/pdf; name=\"a.pdf\"\r\nContent-Transfer-Encoding: base64\r\n"
    + base64.b64encode(b"%PDF-1.4 first").decode() + "\r\n"
    "--BB\r\nContent-Type: application/pdf; name=\"b.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
    "%PDF not base64 at all\r\n--BB--\r\n")
put("no_blank_single", "From: a@b.test\nMessage-ID: <nb1@b.test>\nSubject: s\nтело письма\n")
put("bom", b"\xef\xbb\xbfFrom: Boris <bom@b.test>\r\nMessage-ID: <bom@b.test>\r\nSubject: bom\r\n\r\nx\r\n")
print(json.dumps(out))
)PY";
    // The script holds Cyrillic literals, so it has to be decoded as UTF-8 on its way into a
    // QString.
    const QByteArray json = tv::test::runPython(QString::fromUtf8(script), {});
    // If the output is not valid JSON, the document is null and object() is empty, so the fault
    // shows up in parsed() as a fixture that was not made.
    return QJsonDocument::fromJson(json).object();
  }();
  return all;
}

// Looks a fixture up, undoes its base64 and runs it through parseLetter. An unknown name marks the
// test as failed but still returns a letter, parsed from empty input, because gtest's ASSERT
// macros cannot be used in a function that returns a value.
ParsedLetter parsed(const char* name) {
  const QJsonValue v = fixtures().value(QLatin1String(name));
  // Checks for a string, not for a non-empty one: the "empty" fixture is rightly stored as "".
  EXPECT_TRUE(v.isString()) << "fixture " << name << " was not made";
  return parseLetter(QByteArray::fromBase64(v.toString().toLatin1()));
}

}  // namespace

TEST(MimeLetter, CharsetsOfBodiesAndHeaders) {
  const ParsedLetter k = parsed("koi8");
  EXPECT_EQ(k.fromName, "Таможенный пост");
  EXPECT_EQ(k.fromAddress, "post@customs.test");
  EXPECT_EQ(k.senderText(), "Таможенный пост <post@customs.test>");
  EXPECT_EQ(k.subject, "Ответ на запрос");
  EXPECT_EQ(k.body.trimmed(), "Привет из КОИ-8");
  // The text of a single-part letter goes to body; textParts is filled from the parts of a
  // multipart letter.
  EXPECT_TRUE(k.textParts.isEmpty());
  EXPECT_EQ(k.messageId, "<k1@customs.test>");
  // 10:15 at +0300 is 07:15 UTC. Comparing in UTC keeps the result independent of the machine's
  // time zone.
  EXPECT_EQ(k.date.toUTC(), QDateTime(QDate(2026, 12, 19), QTime(7, 15), Qt::UTC));

  const ParsedLetter c = parsed("cp1251");
  // The subject is bare windows-1251 bytes with no encoded word naming a charset. They do not form
  // valid UTF-8, so the parser has to find the right charset by itself.
  EXPECT_EQ(c.subject, "Счет №7");
  EXPECT_EQ(c.body.trimmed(), "Счет во вложении");
  EXPECT_EQ(c.fromName, "");
  // With no display name, senderText() is the address alone, without angle brackets.
  EXPECT_EQ(c.senderText(), "client@firm.test");

  // The two letters have the same headers and differ only in their body bytes. "Сы" in
  // windows-1251 is D1 FB; D1 opens a two-byte UTF-8 sequence but FB cannot continue it, so the
  // UTF-8 check fails and the fallback applies.
  EXPECT_EQ(parsed("raw_utf8").body.trimmed(), "Сырой UTF-8");
  EXPECT_EQ(parsed("raw_cp1251").body.trimmed(), "Сырой 1251");
}

TEST(MimeLetter, AttachmentNamesInBothForms) {
  const ParsedLetter l = parsed("names");
  ASSERT_EQ(l.attachments.size(), 2);
  EXPECT_EQ(l.attachments[0].fileName, "Ответ №1.xls");
  // The literal works without a length because it has no zero byte, and the hex escape ends at
  // "o", which is not a hex digit.
  EXPECT_EQ(l.attachments[0].data, QByteArray("PK\x03\x04one"));
  // RFC 2047 does not allow encoded words inside a quoted string, yet mail programs write them, so
  // the parser must decode this form too.
  EXPECT_EQ(l.attachments[1].fileName, "Запрос поста.pdf");
  EXPECT_EQ(l.attachments[1].data, QByteArray("%PDF-two"));
  // The text part has no file name, so it counts as text and not as an attachment.
  EXPECT_EQ(l.textParts, QStringList{"текст"});
}

TEST(MimeLetter, MessageIdAsWrittenAndMissingDate) {
  const ParsedLetter bare = parsed("id_bare");
  // Missing angle brackets are added, so an id has one form however the sender wrote it. The last
  // check below makes sure that an id which already has them does not get a second pair.
  EXPECT_EQ(bare.messageId, "<abc.123@b.test>");
  // A letter without a Date yields an invalid date, not the current time, so callers must test
  // isValid().
  EXPECT_FALSE(bare.date.isValid());
  const ParsedLetter folded = parsed("id_folded");
  // The value starts on the continuation line; neither the line break nor the leading space may
  // end up in the id.
  EXPECT_EQ(folded.messageId, "<folded.1@b.test>");
  EXPECT_TRUE(folded.date.isValid());
  EXPECT_EQ(parsed("koi8").messageId, "<k1@customs.test>");
}

TEST(MimeLetter, PartsOfMixedAlternativeAndSingleHtml) {
  const ParsedLetter m = parsed("mixed");
  EXPECT_EQ(m.fromName, "Иван");
  // In a multipart letter, body holds the preamble, the text before the first boundary.
  EXPECT_EQ(m.body, "This is a multi-part message in MIME format.");
  // The nested alternative is flattened in order and both versions are kept; the parser does not
  // choose between plain text and HTML. "notes" is absent because its file name makes it an
  // attachment, even though its disposition is inline.
  EXPECT_EQ(m.textParts, (QStringList{"plain text", "<p>html text</p>"}));
  ASSERT_EQ(m.attachments.size(), 2);
  EXPECT_EQ(m.attachments[0].fileName, "");  // nameless
  // The length is needed because the data starts with a zero byte, where the constructor would
  // otherwise stop: 2 bytes plus the 8 of "nameless" make 10.
  EXPECT_EQ(m.attachments[0].data, QByteArray("\x00\x01nameless", 10));
  EXPECT_EQ(m.attachments[1].fileName, "notes.txt");  // a named text part is a file
  EXPECT_EQ(m.attachments[1].data, "notes");

  const ParsedLetter h = parsed("html");
  // HTML is decoded from its transfer encoding and charset, but its markup is left in place.
  EXPECT_EQ(h.body, "<html><body>Только HTML</body></html>");
  EXPECT_TRUE(h.attachments.isEmpty());
}

TEST(MimeLetter, MalformedMailGivesWhatCouldBeRead) {
  // The 3000 attachment bytes take about 4000 base64 characters, and the cut falls 400 bytes
  // before the closing dashes, inside that data. The sender and the text part come earlier and
  // must survive; nothing is asked of the broken attachment.
  const ParsedLetter cut = parsed("cut");
  EXPECT_EQ(cut.fromAddress, "cut@b.test");
  EXPECT_EQ(cut.textParts, QStringList{"начало"});
  const ParsedLetter empty = parsed("empty");
  EXPECT_TRUE(empty.fromAddress.isEmpty());
  EXPECT_TRUE(empty.messageId.isEmpty());
  EXPECT_TRUE(empty.attachments.isEmpty());
  // Bytes that are no letter at all.
  const ParsedLetter junk = parseLetter(QByteArray("\x00\xff\r\n\r\n--\r\n", 8));
  EXPECT_TRUE(junk.messageId.isEmpty());
}

// Runs buildLetter and parseLetter against each other: a non-ASCII subject, a text and a binary
// file must come back unchanged.
TEST(MimeLetter, BuiltLetterReadsBackThroughOurParser) {
  OutgoingLetter o;
  o.from = "me@firm.test";
  o.to = "post@customs.test";
  o.subject = "Запрос от [20.12.2026 14:31:10][zapros.xls]";
  o.body = "Запрос";
  o.attachmentName = "zapros.xls";
  o.attachmentData = QByteArray("\xd0\xcf\x11\xe0 xls", 8);
  const ParsedLetter p = parseLetter(buildLetter(o));
  EXPECT_EQ(p.subject, o.subject);
  EXPECT_EQ(p.fromAddress, o.from);
  // The test sets no id on the outgoing letter, yet the letter read back must have one.
  EXPECT_FALSE(p.messageId.isEmpty());
  ASSERT_EQ(p.attachments.size(), 1);
  EXPECT_EQ(p.attachments[0].fileName, "zapros.xls");
  // Only a name and data were given, so this type is expected for an .xls file without the caller
  // naming it.
  EXPECT_EQ(p.attachments[0].contentType, "application/vnd.ms-excel");
  EXPECT_EQ(p.attachments[0].data, o.attachmentData);
  // value(0) gives an empty string when there are no text parts, so a failure is reported instead
  // of an index out of range.
  EXPECT_EQ(p.textParts.value(0).trimmed(), "Запрос");
}

namespace {
// These three must match SUBJECT, SENDER and NAME in the Python script character for character;
// change them together.
const QString kSubject =
    QStringLiteral("Ответ таможенного поста Шереметьево-Карго на запрос стоимости по декларации 10005020/211226/0001234");
const QString kSender = QStringLiteral("Таможенный пост Шереметьево-Карго отдел контроля таможенной стоимости");
const QString kName = QStringLiteral("Ответ поста Шереметьево-Карго на запрос стоимости товаров по декларации 10005020.xlsx");
}  // namespace

// Nine letters cover three charsets, each with the text cut into 2, 3 or 10 pieces; those in 3
// pieces use Q encoding in their encoded words, the others base64. The 85 characters of the file
// name cut by 10 give nine pieces of 9 and one of 4. White space between neighbouring encoded
// words must vanish, while spaces encoded inside them must stay.
TEST(MimeLetter, LongRussianNamesSplitOverSeveralWordsComeOutWhole) {
  for (const char* name : {"long_utf-8_2", "long_utf-8_3", "long_utf-8_10", "long_windows-1251_2",
                           "long_windows-1251_3", "long_windows-1251_10", "long_koi8-r_2", "long_koi8-r_3",
                           "long_koi8-r_10", "long_python", "long_python_quoted"}) {
    SCOPED_TRACE(name);
    const ParsedLetter l = parsed(name);
    EXPECT_EQ(l.subject, kSubject);
    EXPECT_EQ(l.fromName, kSender);
    EXPECT_EQ(l.fromAddress, "post@customs.test");
    // Without this check an empty list would skip the loop below and pass unnoticed. A failure
    // here ends the whole test, so the remaining fixtures are not tried.
    ASSERT_FALSE(l.attachments.isEmpty());
    for (const LetterAttachment& a : l.attachments) {
      EXPECT_EQ(a.fileName, kName);
      EXPECT_EQ(a.data, "PK");
    }
  }
  // The loop is content with one attachment; this makes sure that each of the four ways of writing
  // the name gave its own part.
  EXPECT_EQ(parsed("long_utf-8_3").attachments.size(), 4);
}

TEST(MimeLetter, HeadersLabelledUtf8ThatHoldWindows1251AreRepaired) {
  const ParsedLetter l = parsed("mislabel");
  // The encoded words claim UTF-8, but their bytes are windows-1251 and fail as UTF-8, so the
  // label has to give way to the bytes.
  EXPECT_EQ(l.subject, "Счет на оплату");
  EXPECT_EQ(l.fromName, "Иван Петров");
}

TEST(MimeLetter, PartHeadersWithoutTheirBlankLineKeepTheContent) {
  const ParsedLetter l = parsed("no_blank");
  // The text line is neither a header nor an indented continuation, so it has to end the header
  // block and count as the first line of content.
  EXPECT_EQ(l.textParts, QStringList{"текст без пустой строки"});
  ASSERT_EQ(l.attachments.size(), 2);
  EXPECT_EQ(l.attachments[0].fileName, "a.pdf");
  // The transfer encoding read before the missing blank line still applies, so the base64 line is
  // decoded.
  EXPECT_EQ(l.attachments[0].data, "%PDF-1.4 first");
  // Content that does not follow its transfer encoding is kept as it stands, not emptied.
  EXPECT_EQ(l.attachments[1].fileName, "b.pdf");
  EXPECT_FALSE(l.attachments[1].data.isEmpty());
  EXPECT_EQ(parsed("no_blank_single").body.trimmed(), "тело письма");
  // The body line directly after the subject must not be joined to it as a folded line.
  EXPECT_EQ(parsed("no_blank_single").subject, "s");
}

TEST(MimeLetter, SmallerHeaderFaults) {
  const ParsedLetter bom = parsed("bom");
  // From is the first header, so a byte order mark left in place would become part of its name and
  // the sender would be lost.
  EXPECT_EQ(bom.fromAddress, "bom@b.test");
  EXPECT_EQ(bom.fromName, "Boris");
  EXPECT_EQ(bom.messageId, "<bom@b.test>");

  struct Zone {
    const char* date;
    int offsetHours;  // the letter's clock ahead of UTC
  };
  // Covers zone names in any letter case, a numeric offset followed by a comment, and a zone name
  // followed by one.
  for (const Zone& z : {Zone{"cst", -6}, Zone{"CST", -6}, Zone{"edt", -4}, Zone{"Gmt", 0},
                        Zone{"+0300 (MSK)", 3}, Zone{"pdt (Pacific)", -7}}) {
    SCOPED_TRACE(z.date);
    const ParsedLetter l = parseLetter(QByteArray("From: a@b.test\r\nDate: Mon, 21 Dec 2026 10:00:00 ") + z.date +
                                       "\r\n\r\nx\r\n");
    // UTC is the letter's clock minus its offset: 10:00 CST at -6 adds 21600 seconds and gives
    // 16:00, while 10:00 at +3 gives 07:00.
    EXPECT_EQ(l.date.toUTC(), QDateTime(QDate(2026, 12, 21), QTime(10, 0), Qt::UTC).addSecs(-3600 * z.offsetHours));
  }
}
