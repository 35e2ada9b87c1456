# Writes a small seed corpus for the workbook reader's fuzz target into the folder given:
# workbooks of each kind of cell, shared and inline strings, formulas (shared and array),
# merged cells, a 1904 book, and two sheets.
import os, sys, datetime, zipfile, openpyxl
from openpyxl.styles import Font
out = sys.argv[1]
os.makedirs(out, exist_ok=True)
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
