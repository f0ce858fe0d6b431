#!/usr/bin/python3
"""Writes workbooks made to take memory: small files whose parts inflate to
about a gigabyte, for measuring what the import holds of them.

    make_crafted_workbooks.py KIND OUT [--mb N]

KIND:
  gap       .xlsx: a heading row, an empty row 2, then rows of 15 text cells
            (a sheet of one record, with N MB of cells below its end)
  strings   .xlsx: a shared string table of N MB that no cell uses
  rows      .xlsx: rows of 15 short text cells without row numbers, past the
            worksheet's last row (N MB of records)
  counter   .xlsx: records whose 15 text cells repeat the row's number for
            320 bytes each (N MB of rows, far more text than records
            of that many rows hold)
  numbers   .xlsx: records of 15 number cells of 16 digits counting up, each
            a long number the hints list (N MB of rows)
  ods-gap   .ods: as gap, in an OpenDocument spreadsheet
"""

import argparse
import zipfile

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG = "http://schemas.openxmlformats.org/package/2006"
CONTENT_TYPES = (
    '<?xml version="1.0" encoding="UTF-8"?>'
    f'<Types xmlns="{PKG}/content-types">'
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
    '<Default Extension="xml" ContentType="application/xml"/>'
    '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
    '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
    '<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
    '</Types>')
ROOT_RELS = (
    f'<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="{PKG}/relationships">'
    f'<Relationship Id="rId1" Type="{REL}/officeDocument" Target="xl/workbook.xml"/>'
    '</Relationships>')
WORKBOOK = (
    f'<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="{MAIN}" xmlns:r="{REL}">'
    '<sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>')
WORKBOOK_RELS = (
    f'<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="{PKG}/relationships">'
    f'<Relationship Id="rId1" Type="{REL}/worksheet" Target="worksheets/sheet1.xml"/>'
    f'<Relationship Id="rId2" Type="{REL}/sharedStrings" Target="sharedStrings.xml"/>'
    '</Relationships>')


def repeat(f, unit, limit):
    """Writes `unit` over and over until `limit` bytes are written."""
    block = unit * max(1, (1 << 20) // len(unit))
    written = 0
    while written < limit:
        f.write(block)
        written += len(block)


def xlsx(kind, out, limit):
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as z:
        z.writestr("[Content_Types].xml", CONTENT_TYPES)
        z.writestr("_rels/.rels", ROOT_RELS)
        z.writestr("xl/workbook.xml", WORKBOOK)
        z.writestr("xl/_rels/workbook.xml.rels", WORKBOOK_RELS)
        with z.open("xl/sharedStrings.xml", "w", force_zip64=True) as f:
            f.write(f'<?xml version="1.0" encoding="UTF-8"?><sst xmlns="{MAIN}">'
                    "<si><t>姓名</t></si>".encode())
            if kind == "strings":
                repeat(f, ("<si><t>" + "张" * 300 + "</t></si>").encode(), limit)
            f.write(b"</sst>")
        with z.open("xl/worksheets/sheet1.xml", "w", force_zip64=True) as f:
            f.write(f'<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="{MAIN}">'
                    '<sheetData><row r="1"><c r="A1" t="s"><v>0</v></c></row>'.encode()
                    if kind not in ("counter", "numbers") else
                    f'<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="{MAIN}">'
                    '<sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>姓名</t></is>'
                    '</c></row>'.encode())
            if kind == "gap":
                cell = '<c t="inlineStr"><is><t>' + "李" * 20 + "</t></is></c>"
                written, row = 0, 3
                while written < limit and row <= 1048576:
                    data = (f'<row r="{row}">' + cell * 15 + "</row>").encode()
                    f.write(data)
                    written += len(data)
                    row += 1
            elif kind == "counter":
                written, row = 0, 2
                while written < limit and row <= 1048576:
                    text = (str(row) * (320 // len(str(row)) + 1))[:320]
                    cell = '<c t="inlineStr"><is><t>' + text + "</t></is></c>"
                    data = (f'<row r="{row}">' + cell * 15 + "</row>").encode()
                    f.write(data)
                    written += len(data)
                    row += 1
            elif kind == "numbers":
                written, row = 0, 2
                while written < limit and row <= 1048576:
                    value = 1000000000000000 + row * 15
                    data = (f'<row r="{row}">' + "".join(
                        f"<c><v>{value + c}</v></c>" for c in range(15)) +
                        "</row>").encode()
                    f.write(data)
                    written += len(data)
                    row += 1
            elif kind == "rows":
                cell = '<c t="inlineStr"><is><t>' + "a" * 30 + "</t></is></c>"
                repeat(f, ("<row>" + cell * 15 + "</row>").encode(), limit)
            f.write(b"</sheetData></worksheet>")


def ods(out, limit):
    ns = "urn:oasis:names:tc:opendocument:xmlns:"
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as z:
        z.writestr(zipfile.ZipInfo("mimetype"),
                   "application/vnd.oasis.opendocument.spreadsheet",
                   compress_type=zipfile.ZIP_STORED)
        with z.open("content.xml", "w", force_zip64=True) as f:
            f.write(('<?xml version="1.0" encoding="UTF-8"?><office:document-content'
                     f' xmlns:office="{ns}office:1.0" xmlns:table="{ns}table:1.0"'
                     f' xmlns:text="{ns}text:1.0"><office:body><office:spreadsheet>'
                     '<table:table table:name="S"><table:table-row><table:table-cell'
                     ' office:value-type="string"><text:p>姓名</text:p></table:table-cell>'
                     "</table:table-row><table:table-row/>").encode())
            cell = ('<table:table-cell office:value-type="string"><text:p>'
                    + "李" * 20 + "</text:p></table:table-cell>")
            written, rows = 0, 2
            row = ("<table:table-row>" + cell * 15 + "</table:table-row>").encode()
            while written < limit and rows < 1048576:
                f.write(row)
                written += len(row)
                rows += 1
            f.write(b"</table:table></office:spreadsheet></office:body>"
                    b"</office:document-content>")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("kind", choices=("gap", "strings", "rows", "counter", "numbers",
                                         "ods-gap"))
    parser.add_argument("out")
    parser.add_argument("--mb", type=int, default=1000)
    args = parser.parse_args()
    if args.kind == "ods-gap":
        ods(args.out, args.mb << 20)
    else:
        xlsx(args.kind, args.out, args.mb << 20)


if __name__ == "__main__":
    main()
