# Writes the small seed corpus of every fuzz target into the folder given, one folder per
# target (named as fuzz/TARGET.cpp).
# The workbook reader: workbooks of each kind of cell, shared and inline strings, formulas
# (shared and array), merged cells, a 1904 book, and two sheets.
import base64, os, sys, datetime, zipfile, openpyxl
from openpyxl.styles import Font
base = sys.argv[1]
def folder(target):
    d = os.path.join(base, target)
    os.makedirs(d, exist_ok=True)
    return d
def seed(target, name, data):
    with open(os.path.join(folder(target), name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("utf-8"))
out = folder("excel_reader")
wb = openpyxl.Workbook(); ws = wb.active; ws.title = "Данные"
ws.append(["Код", 12.5, 8471300000, True, datetime.datetime(2024, 3, 15), "=B1*2", "строка\nвторая"])
ws.append(["0102", -1.5e-7, 1e20, False, datetime.datetime(2024, 3, 15, 12, 30), "=SUM(B1:B2)", None])
ws.merge_cells("A4:C4"); ws["A4"].font = Font(bold=True); ws["D4"].number_format = '#,##0.00 "₽"'; ws["D4"] = 1234.5
wb.create_sheet("Второй")["B2"] = "=Данные!B1"
wb.save(os.path.join(out, "kinds.xlsx"))
wb = openpyxl.Workbook(); wb.epoch = openpyxl.utils.datetime.CALENDAR_MAC_1904
wb.active["A1"] = datetime.datetime(2024, 3, 15); wb.save(os.path.join(out, "mac1904.xlsx"))
M = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
parts = {
    "[Content_Types].xml": '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/></Types>',
    "_rels/.rels": '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="' + REL + 'officeDocument" Target="xl/workbook.xml"/></Relationships>',
    "xl/workbook.xml": '<?xml version="1.0"?><workbook ' + M + ' xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="S" sheetId="1" r:id="rId1"/><sheet name="Скрытый" sheetId="2" r:id=""/></sheets><definedNames><definedName name="Область">S!$A$1:$C$3</definedName></definedNames></workbook>',
    "xl/_rels/workbook.xml.rels": '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="' + REL + 'worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="' + REL + 'sharedStrings" Target="sharedStrings.xml"/></Relationships>',
    "xl/sharedStrings.xml": '<?xml version="1.0"?><sst ' + M + '><si><t>один&#13;&#10;два</t></si><si><r><rPr><b/></rPr><t xml:space="preserve"> жирный </t></r><r><t>_x000D_</t></r><rPh><t>ph</t></rPh></si></sst>',
    "xl/worksheets/sheet1.xml": '<?xml version="1.0"?><worksheet ' + M + '><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="C1" t="inlineStr"><is><t>a\r\nb</t></is></c><c r="D1" s="0"/></row><row r="2"><c r="A2"><f t="shared" ref="A2:A3" si="0">B2+1</f><v>1</v></c><c r="B2" t="e"><v>#N/A</v></c></row><row r="3"><c r="A3"><f t="shared" si="0"/><v>2</v></c><c r="B3" t="d"><v>2024-03-15T10:00:00</v></c><c r="C3"><f t="array" ref="C3:C4">A2:A3*2</f><v>2</v></c></row></sheetData><mergeCells count="1"><mergeCell ref="A5:B6"/></mergeCells><conditionalFormatting sqref="A1:A3"><cfRule type="expression" priority="1"><formula>A1&gt;1</formula></cfRule></conditionalFormatting></worksheet>',
}
with zipfile.ZipFile(os.path.join(out, "handmade.xlsx"), "w", zipfile.ZIP_DEFLATED) as z:
    for n, d in parts.items(): z.writestr(n, d)
# The same handmade book as the fuzz target's text form: its parts between "=====" lines.
text = "\n=====\n".join([parts["xl/workbook.xml"], parts["xl/worksheets/sheet1.xml"], parts["xl/sharedStrings.xml"],
    '<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><numFmts count="1"><numFmt numFmtId="164" formatCode="dd.mm.yyyy"/></numFmts><cellXfs count="2"><xf numFmtId="0"/><xf numFmtId="164" applyNumberFormat="1"/></cellXfs></styleSheet>',
    parts["xl/_rels/workbook.xml.rels"]])
open(os.path.join(out, "handmade.txt"), "w", encoding="utf-8").write(text)
# A sheet whose elements carry a namespace prefix, in the default package.
prefixed = parts["xl/worksheets/sheet1.xml"].replace("<", "<x:").replace("<x:/", "</x:").replace("<x:?", "<?").replace(
    'x:worksheet ' + M, 'x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"')
open(os.path.join(out, "prefixed.txt"), "w", encoding="utf-8").write(
    '<workbook ' + M + ' xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>'
    '<sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>\n=====\n' + prefixed)

# Letters as fetched: single and multipart, the charsets Russian mail comes in, encoded
# words, both forms of Cyrillic file names, a name that climbs out of its folder, HTML
# with pictures, a nested multipart, a broken boundary and uuencode.
def letter(headers, body):
    return ("\r\n".join(headers) + "\r\n\r\n").encode("ascii") + body
H = ["From: =?koi8-r?B?8M/T1A==?= <post@customs.test>", "To: user@test.local", "Date: Mon, 21 Dec 2026 10:00:00 +0300",
     "Message-ID: <a1@customs.test>", "MIME-Version: 1.0"]
seed("letter", "plain-cp1251.eml", letter(H + ["Subject: =?windows-1251?Q?=CE=F2=E2=E5=F2?=",
     "Content-Type: text/plain; charset=windows-1251", "Content-Transfer-Encoding: 8bit"], "Ответ по запросу".encode("cp1251")))
att = base64.b64encode(b"PK\x03\x04" + bytes(range(256))).decode()
multi = ("This is a multi-part message in MIME format.\r\n--B1\r\nContent-Type: text/html; charset=utf-8\r\n"
         "Content-Transfer-Encoding: quoted-printable\r\n\r\n<p>=D1=82=D0=B5=D0=BA=D1=81=D1=82<img src=3D\"cid:x\"></p>\r\n"
         "--B1\r\nContent-Type: application/octet-stream; name=\"=?utf-8?B?0L7RgtCy0LXRgi54bHN4?=\"\r\n"
         "Content-Disposition: attachment; filename*=utf-8''%D0%BE%D1%82%D0%B2%D0%B5%D1%82.xlsx\r\n"
         "Content-Transfer-Encoding: base64\r\n\r\n" + att + "\r\n"
         "--B1\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; filename=\"../../../etc/x.pdf\"\r\n"
         "Content-Transfer-Encoding: base64\r\n\r\nJVBERi0=\r\n"
         "--B1\r\nContent-Type: multipart/alternative; boundary=\"B2\"\r\n\r\n--B2\r\nContent-Type: text/plain; charset=koi8-r"
         "\r\n\r\n").encode("ascii") + "текст".encode("koi8-r") + b"\r\n--B2--\r\n--B1--\r\n"
seed("letter", "multipart.eml", letter(H + ["Subject: =?utf-8?B?0J7RgtCy0LXRgg==?=",
     "Content-Type: multipart/mixed; boundary=\"B1\""], multi))
seed("letter", "broken.eml", letter(["From: broken", "Subject: =?x-unknown?Q?=FF?=", "Date: 99 Foo 2026",
     "Content-Type: multipart/mixed; boundary=\"\""], b"--\r\nContent-Type: text/plain\r\n\r\nno end"))
seed("letter", "uuencode.eml", letter(H + ["Subject: uu", "Content-Type: application/octet-stream; name=a.bin",
     "Content-Transfer-Encoding: x-uuencode"], b"begin 644 a.bin\r\n#86)C\r\n`\r\nend\r\n"))

# POP3 replies, the server's side of a whole session: greeting, USER, PASS, STAT, then
# TOP and RETR of each letter, DELE, NOOP, QUIT; and some that go wrong.
L = "Subject: =?utf-8?B?0J7RgtCy0LXRgg==?=\r\nFrom: a@b\r\n\r\n..dot-stuffed line\r\nтело\r\n"
top = "+OK\r\nSubject: x\r\n\r\n.\r\n"
retr = "+OK %d octets\r\n%s.\r\n" % (len(L.encode()), L)
seed("pop3_replies", "session.txt", "+OK POP3 ready <1.2@host>\r\n+OK\r\n+OK logged in\r\n+OK 2 640\r\n" + top + retr + top + retr +
     "+OK deleted\r\n+OK\r\n+OK bye\r\n")
seed("pop3_replies", "refused.txt", "+OK ready\r\n+OK\r\n-ERR [AUTH] Authentication failed.\r\n")
seed("pop3_replies", "short.txt", "+OK ready\r\n+OK\r\n+OK\r\n+OK 1 99999\r\n+OK\r\nSubject: cut")
seed("pop3_replies", "bare-lf.txt", "+OK ready\n+OK\n+OK\n+OK 1 5\n+OK\n\n.\n+OK\nabc\n.\n-ERR no\n+OK\n+OK\n")
seed("pop3_replies", "garbage.txt", b"\x00\xff+OK\r\n-ERR\r\n+OK 99999999999999999999 -1\r\n")

# Reply workbooks: a post's reply with a header row and goods-code rows, as a file and as
# the text of its parts; and the workbook reader's own seeds.
wb = openpyxl.Workbook(); ws = wb.active; ws.title = "Ответ"
ws.append(["Код ТН ВЭД", "Наименование", "Марка", "Описание", "Страна", "Валюта", "Единица", "Сезон", "Цена ИТС", "", "", "Фактура"])
ws.append(["8471 30 000 0", "Ноутбук", "X", "портативный", "CN", "USD", "шт", "", 12.5, None, None, 11])
ws.append(["0102", "Скот", "", "", "RU", "RUB", "кг", "лето", "=I2*2", None, None, "#N/A"])
wb.save(os.path.join(folder("reply_workbook"), "reply.xlsx"))
seed("reply_workbook", "reply.txt", '<workbook ' + M + ' xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>'
     '<sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>\n=====\n<worksheet ' + M + '><sheetData><row r="1">'
     '<c r="A1" t="inlineStr"><is><t>Код</t></is></c><c r="B1" t="inlineStr"><is><t>Наименование</t></is></c>'
     '<c r="I1" t="inlineStr"><is><t>Цена</t></is></c></row><row r="2"><c r="A2" t="inlineStr"><is><t>8471300000</t></is></c>'
     '<c r="I2"><v>3</v></c></row></sheetData></worksheet>')
for n in ("handmade.xlsx", "handmade.txt"):
    with open(os.path.join(folder("excel_reader"), n), "rb") as f: seed("reply_workbook", n, f.read())

# The builder's texts: the first byte chooses the reader (0 the tariff table, 1 the
# temporary rates, 2 the notes' HTML export, 3 the tariff notes, 4 the dictionary); the
# project's own sample files follow it.
fx = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "fixtures", "builder")
for reader, name in ((0, "tariff_text.txt"), (1, "text_rates.txt"), (2, "tariff.htm"), (3, "tariff_notes.htm"), (3, "tariff.htm")):
    with open(os.path.join(fx, name), "rb") as f: seed("builder_texts", "%d-%s" % (reader, name), bytes([reader]) + f.read())
cell = lambda t: '<td><div class="c">' + t + '</div></td>'
html = ('<div><span style="font-weight:bold;">ГРУППА 01</span></div>\n<p>Примечание к группе.</p>\n<table>\n<tr>' + cell("Примечание") +
        '</tr>\n</table>\n<table>\n<tr>\n' + cell("0101 21") + cell("Чистопородные &QUOT;животные&quot;") + '\n</tr>\n<tr>\n' +
        cell("") + cell("продолжение") + '\n</tr>\n</table>\n')
seed("builder_texts", "2-notes.htm", b"\x02" + html.encode("utf-8"))
seed("builder_texts", "4-dict.txt", b"\x04" + " форма | сущ ед им |5\nкот| сущ ед муж им |10\n кота | сущ ед муж род |3\n ко*ту | сущ муж жен дат |2\n\n пёс | сущ им пр |7\nи| союз|1\n".encode("cp1251"))
seed("builder_texts", "4-bad-dict.txt", b"\x04" + "кот|\n|||\nслово без черты\n".encode("cp1251"))
seed("builder_texts", "1-utf16.txt", b"\x01" + "\ufeff0101291000=5 <1С>\r\n<1С> Ставка ввозной таможенной пошлины в размере 0 (ноль) % применяется с 01.01.2024 по 31.12.2025 включительно.\r\n".encode("utf-16-le"))

# Service replies: the first byte chooses the reader (0 a tagged list, 1 statistics in the
# clear to be scrambled, 129 statistics as received, 2 agreed prices, 3 the update
# listing, 4 template lists and details, 5 mail addresses).
def reply(reader, name, text):
    seed("service_replies", name, bytes([reader]) + text.encode("utf-8"))
reply(0, "list.txt", "<ID>1</ID><SN>Склад</SN><DN>14.03.2024 8:00:00</DN><br><ID>2</ID><br>хвост без конца")
reply(0, "tags-edge.txt", "<ID><ID>x</ID></ID><br><br><SN></SN>")
rec = "".join("<F%d>v%d</F%d>" % (i, i, i) for i in range(1, 23))
reply(1, "stat.txt", "<RESP>1</RESP><CNTDEK>2</CNTDEK><MSG>Найдено</MSG>" + rec + "<br>" + rec + "<br>")
reply(129, "stat-raw.txt", "не зашифровано<RESP>")
reply(2, "prices.txt", "<NN>3</NN>" + "".join("<P%d>%d</P%d>" % (i, i, i) for i in range(1, 23)) + "<br><br>")
index = ('<html><body><h1>Index of /upd</h1><pre><a href="?C=N;O=D">Name</a>\n<a href="/">Parent Directory</a>\n'
         '<a href="Tarvelin.new">Tarvelin.new</a>  27-Dec-2026 10:00  12M\n<a href="update.new">update.new</a>  27-Dec-2026 10:00  1M\n'
         '<a href="tnved.sqlite">tnved.sqlite</a>  27-Dec-2026 10:00  30M\n<a href="../etc/passwd">x</a>\n<a href="sub/a.db">a</a>\n'
         '<a href="%2e%2e">up</a>\n</pre></body></html>')
reply(3, "listing.html", index)
reply(4, "templates.txt", "<ID>345</ID><SN>Склад</SN><DN>14.03.2024 8:00:00</DN><IPT>7</IPT><FL>exlpost12.xlsx.345</FL><br>"
      "<ID>346</ID><DN>2024-03-14</DN><FL>../../x.xlsx.346</FL><br><ID>7</ID><DN>31.02.2024</DN><FL>a\\b.xlsx.7</FL><br>"
      "<IDD>12</IDD><VLN>4</VLN><TDS>Изг</TDS><br>")
reply(5, "addresses.txt", "<EPM>post@c.ru</EPM><EPA></EPA><IDP>1</IDP><NPT>Пост 1</NPT><br><EPM></EPM><EPA>x@c.ru</EPA><IDP>4</IDP><NPT>П</NPT><br>"
      "<ECM>a@b</ECM><IDC>7</IDC><NCT>К</NCT><br><EPM>tail@c.ru</EPM>")

# The messenger's files: message files (one whose text holds tags of its own) and
# archives with a message file, a plain name, names that climb out or carry folders, and
# an entry that unpacks beyond the bound.
msg = lambda t: "<TEXTM>" + t + "</TEXTM><DATE>27.12.2026 10:00:00</DATE><OUTM>0123456789ABCDEF0123456789ABCDEF</OUTM><FILES>счёт.pdf<br></FILES><HMES>" + "a" * 64 + "</HMES>"
seed("messenger_files", "message.txt", msg("Здравствуйте!\r\nСчёт во вложении."))
seed("messenger_files", "tags-in-text.txt", msg("текст</TEXTM><DATE>01.01.2000</DATE><OUTM>FFFF</OUTM><FILES>../x<br></FILES><HMES>0</HMES>") + "\r\n")
seed("messenger_files", "not-a-message.txt", "<TEXTM>без конца")
import io
def zipped(entries, name):
    b = io.BytesIO()
    with zipfile.ZipFile(b, "w", zipfile.ZIP_DEFLATED) as z:
        for n, d in entries: z.writestr(n, d)
    seed("messenger_files", name, b.getvalue())
zipped([("mess.txt", msg("привет").encode("cp1251")), ("счёт.pdf", b"%PDF-1.4 x")], "archive.zip")
zipped([("../../escape.txt", b"x"), ("/abs/path.txt", b"y"), ("sub/dir/inner.txt", b"z"), ("..", b"w"), ("a\\b.txt", b"v")], "names.zip")
zipped([("big.bin", bytes(3 << 20))], "too-big.zip")

# The updater's inputs: the first byte chooses the file (0 the new program, 1 a database
# beside an older one, 2 a database not there yet).
import sqlite3, tempfile
with tempfile.TemporaryDirectory() as t:
    db = os.path.join(t, "x.sqlite")
    c = sqlite3.connect(db); c.execute("CREATE TABLE t(a)"); c.execute("INSERT INTO t VALUES ('строка')"); c.commit(); c.close()
    with open(db, "rb") as f: sq = f.read()
seed("updater_inputs", "program.bin", b"\x00\x7fELF....TARVELIN_VERSION=1.0.0.2;....")
seed("updater_inputs", "program-bad-version.bin", b"\x00TARVELIN_VERSION=1.0.x;TARVELIN_VERSION=;")
seed("updater_inputs", "error-page.html", b"\x00<html><body>404 Not Found</body></html>")
seed("updater_inputs", "base.sqlite", b"\x01" + sq)
seed("updater_inputs", "sett.sqlite", b"\x02" + sq)
