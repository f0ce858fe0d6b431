#!/usr/bin/python3
"""Writes the .xlsx fixtures of the xlsx reader tests (import/xlsx/testdata).

openpyxl writes the workbooks; LibreOffice headless, when installed, writes
its own copy of the cell-type workbook. openpyxl cannot write rich text,
phonetic runs, shared strings (Debian's openpyxl writes every string
inline), _xHHHH_ escapes or cells without an r attribute, so
patched_strings.xlsx is openpyxl's package with a shared strings part added
and its worksheet rewritten the way Excel and other writers put them.

    /usr/bin/python3 scripts/make_xlsx_fixtures.py [OUT_DIR]
"""

import datetime
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

import openpyxl
from openpyxl.utils.datetime import CALENDAR_MAC_1904

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_OUT = os.path.join(HERE, "..", "import", "xlsx", "testdata")


def write_types(path):
    """Row 1: one cell of each type and style; row 2: record-like text."""
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "记录"
    ws["A1"] = "张三"
    ws["B1"] = 42
    ws["C1"] = 0.5
    ws["D1"] = True
    ws["E1"] = False
    ws["F1"] = datetime.datetime(2024, 3, 5, 8, 30, 0)
    ws["G1"] = datetime.date(2024, 3, 5)
    ws["G1"].number_format = "yyyy-mm-dd"
    ws["H1"] = datetime.time(10, 20, 30)
    ws["I1"] = "文本"
    ws["J1"] = 1234.5
    ws["J1"].number_format = "[$¥-804]#,##0.00"
    ws["K1"] = 45000
    ws["K1"].number_format = 'yyyy"年"m"月"d"日"'
    ws["L1"] = 13812345678
    ws["M1"] = 110101199001011234
    ws["N1"] = "  两边有空格  "
    ws["O1"] = 1e-5
    ws["A2"] = "李四"
    ws["B2"] = "居民身份证"
    ws["C2"] = "110101199001011234"
    ws["D2"] = "男"
    ws["E2"] = "1990-01-01"
    # Below an empty row, so the record table ends before it.
    ws["A5"] = "#DIV/0!"  # openpyxl stores a known error name as t="e"
    other = wb.create_sheet("第二页")
    other["A1"] = "不应读到"
    wb.save(path)


def write_order(path):
    """A chart sheet first, then a hidden worksheet, then a visible one."""
    wb = openpyxl.Workbook()
    hidden = wb.active
    hidden.title = "隐藏"
    hidden["A1"] = "隐藏的第一张工作表"
    hidden.sheet_state = "hidden"
    visible = wb.create_sheet("可见")
    visible["A1"] = "可见的工作表"
    chart = wb.create_chartsheet("图表", 0)
    del chart
    wb.active = 1
    wb.save(path)


def write_1904(path):
    wb = openpyxl.Workbook()
    wb.epoch = CALENDAR_MAC_1904
    ws = wb.active
    ws["A1"] = datetime.date(2017, 2, 27)
    ws["A1"].number_format = "yyyy-mm-dd"
    ws["B1"] = datetime.datetime(2017, 2, 28, 13, 45, 10)
    ws["C1"] = 7
    wb.save(path)


def write_patched_strings(path):
    """openpyxl's package with strings and cells as other writers write them."""
    wb = openpyxl.Workbook()
    ws = wb.active
    ws["A1"] = "placeholder rich"
    ws["B1"] = "placeholder inline"
    ws["C1"] = "placeholder escapes"
    ws["A2"] = 1
    ws["A3"] = 3
    tmp = path + ".tmp"
    wb.save(tmp)
    sst = (
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
        '<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
        ' count="3" uniqueCount="3">'
        # Rich text: two runs; phonetic runs of the reading left out.
        '<si><r><rPr><b/></rPr><t>東京</t></r><r><t xml:space="preserve"> 都庁</t></r>'
        '<rPh sb="0" eb="2"><t>トウキョウ</t></rPh><phoneticPr fontId="1"/></si>'
        '<si><t>unused</t></si>'
        # Escapes: a carriage return, an escaped underscore, a tab.
        '<si><t>行一_x000D_\n行二_x005F_x000D_和_x0009_制表</t></si>'
        "</sst>"
    )
    sheet = (
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
        '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
        "<sheetData>"
        '<row r="1">'
        '<c r="A1" t="s"><v>0</v></c>'
        '<c r="B1" t="inlineStr"><is><r><t>内联</t></r><r><t>文本</t></r>'
        '<rPh sb="0" eb="1"><t>ナイ</t></rPh></is></c>'
        '<c r="C1" t="s"><v>2</v></c>'
        "</row>"
        # Cells without r count on from the previous cell of the row; a row
        # without r follows the previous row.
        '<row r="2"><c><v>1</v></c><c t="inlineStr"><is><t>B2</t></is></c>'
        '<c r="E2"><v>5</v></c><c><v>6</v></c></row>'
        "<row><c><v>3</v></c></row>"
        '<row r="5"><c r="C5" t="str"><f>"公式"</f><v>公式结果_x000A_</v></c></row>'
        "</sheetData></worksheet>"
    )
    with zipfile.ZipFile(tmp) as src, zipfile.ZipFile(
        path, "w", zipfile.ZIP_DEFLATED
    ) as dst:
        for item in src.infolist():
            data = src.read(item.filename)
            if item.filename == "xl/worksheets/sheet1.xml":
                data = sheet.encode("utf-8")
            elif item.filename == "xl/_rels/workbook.xml.rels":
                data = data.replace(
                    b"</Relationships>",
                    b'<Relationship Id="rIdSst" Type="http://schemas.openxmlformats.org'
                    b'/officeDocument/2006/relationships/sharedStrings"'
                    b' Target="sharedStrings.xml"/></Relationships>',
                )
            elif item.filename == "[Content_Types].xml":
                data = data.replace(
                    b"</Types>",
                    b'<Override PartName="/xl/sharedStrings.xml" ContentType="application'
                    b'/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
                    b"</Types>",
                )
            dst.writestr(item, data)
        dst.writestr("xl/sharedStrings.xml", sst.encode("utf-8"))
    os.remove(tmp)


def write_libreoffice_copy(source, path):
    """LibreOffice's own package of the same cells, if LibreOffice is here."""
    soffice = shutil.which("soffice")
    if soffice is None:
        print("soffice not found: libreoffice_types.xlsx not written")
        return
    with tempfile.TemporaryDirectory() as tmp:
        copy = os.path.join(tmp, "in.xlsx")
        shutil.copy(source, copy)
        subprocess.run(
            [
                soffice,
                "-env:UserInstallation=file://" + os.path.join(tmp, "profile"),
                "--headless",
                "--convert-to",
                "xlsx:Calc MS Excel 2007 XML",
                "--outdir",
                os.path.join(tmp, "out"),
                copy,
            ],
            check=True,
            stdout=subprocess.DEVNULL,
        )
        shutil.copy(os.path.join(tmp, "out", "in.xlsx"), path)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else DEFAULT_OUT
    os.makedirs(out, exist_ok=True)
    types = os.path.join(out, "openpyxl_types.xlsx")
    write_types(types)
    write_order(os.path.join(out, "openpyxl_sheet_order.xlsx"))
    write_1904(os.path.join(out, "openpyxl_1904.xlsx"))
    write_patched_strings(os.path.join(out, "patched_strings.xlsx"))
    write_libreoffice_copy(types, os.path.join(out, "libreoffice_types.xlsx"))


if __name__ == "__main__":
    main()
