#!/usr/bin/python3
"""Writes the .xls fixtures of the reader's tests into import/xls/testdata/.

Real writers only: python3-xlwt and LibreOffice headless, both BIFF8. Run from anywhere:

    /usr/bin/python3 scripts/make_xls_fixtures.py

The expected cells live in import/xls_fixture_test.cpp.
"""

import datetime
import os
import shutil
import subprocess
import sys
import tempfile

import xlwt

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "import", "xls", "testdata")


def kinds_workbook(path):
    """Every cell kind xlwt writes, BIFF8, in the normal stream (xlwt pads
    the workbook stream to whole 4096 bytes)."""
    book = xlwt.Workbook(encoding="utf-8")
    hidden = book.add_sheet("隐藏")  # first tab, hidden: still the first
    hidden.write(0, 0, "隐藏的第一张工作表")
    hidden.visibility = 1
    sheet = book.add_sheet("考生")
    sheet.write(1, 1, "not the first worksheet")
    ws = hidden
    date_style = xlwt.easyxf(num_format_str="yyyy-mm-dd")
    cn_date_style = xlwt.easyxf(num_format_str='yyyy"年"m"月"d"日"')
    time_style = xlwt.easyxf(num_format_str="h:mm:ss")
    stamp_style = xlwt.easyxf(num_format_str="yyyy/m/d h:mm")
    money_style = xlwt.easyxf(num_format_str='"¥"#,##0.00')
    quoted_style = xlwt.easyxf(num_format_str='0.0"天"')
    ws.write(1, 0, "张三")
    ws.write(1, 1, " 前后空格 ")
    ws.write(1, 2, "café")
    ws.write(2, 0, 13912345678)          # NUMBER (too big for RK)
    ws.write(2, 1, 100081)               # RK integer
    ws.write(2, 2, 0.5)                  # RK or NUMBER
    ws.write(2, 3, -1234.5678)
    ws.write(2, 4, 110101199003070035)   # 18 digits as a number
    ws.write(2, 5, 1e-5)
    ws.write(3, 0, datetime.date(1990, 3, 7), date_style)
    ws.write(3, 1, datetime.date(2001, 12, 31), cn_date_style)
    ws.write(3, 2, datetime.time(8, 30, 15), time_style)
    ws.write(3, 3, datetime.datetime(2020, 2, 29, 23, 59, 59), stamp_style)
    ws.write(3, 4, 12.345678, money_style)
    ws.write(3, 5, 3, quoted_style)
    ws.write(4, 0, True)
    ws.write(4, 1, False)
    ws.row(4).set_cell_error(2, 0x07)  # #DIV/0!
    ws.row(4).set_cell_error(3, 0x2A)  # #N/A
    ws.write(5, 0, "", xlwt.easyxf("pattern: pattern solid"))   # BLANK
    for c in range(1, 5):                                        # MULBLANK
        ws.write(5, c, None, xlwt.easyxf("pattern: pattern solid"))
    ws.write(6, 0, "later")
    book.save(path)


def long_workbook(path):
    """A workbook stream of many sectors whose SST runs over CONTINUE
    records, with long UTF-16 and one-byte strings split across them."""
    book = xlwt.Workbook(encoding="utf-8")
    ws = book.add_sheet("名单")
    for r in range(400):
        ws.write(r, 0, "考生%04d号" % r)
        ws.write(r, 1, ("北京市海淀区中关村大街%d号" % r) * 8)
        ws.write(r, 2, ("Latin text row %d " % r) * 20)
        ws.write(r, 3, r * 1.25)
    book.save(path)


def soffice(source, target_dir, filter_name):
    # The CSV import options: comma, double quote, UTF-8.
    subprocess.run(
        ["soffice", "--headless", "--infilter=CSV:44,34,76", "--convert-to",
         filter_name, "--outdir", target_dir, source],
        check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def libreoffice_workbooks():
    """A tiny BIFF8 workbook, its stream in the mini stream, converted by
    LibreOffice from a CSV file. (This LibreOffice only reads "MS Excel 95";
    the BIFF5 cases are built in the tests and come from the corpus.)"""
    if shutil.which("soffice") is None:
        sys.exit("soffice is needed for the LibreOffice fixtures")
    with tempfile.TemporaryDirectory() as tmp:
        csv = os.path.join(tmp, "mini.csv")
        with open(csv, "w", encoding="utf-8") as f:
            f.write("姓名,证件类型,身份证号\n")
            f.write("李四,身份证,110101199003070035\n")
            f.write("Zoë,护照,12.5\n")
        soffice(csv, tmp, "xls")
        shutil.copy(os.path.join(tmp, "mini.xls"),
                    os.path.join(OUT, "soffice_mini_stream.xls"))


def main():
    os.makedirs(OUT, exist_ok=True)
    kinds_workbook(os.path.join(OUT, "xlwt_kinds.xls"))
    long_workbook(os.path.join(OUT, "xlwt_long_sst.xls"))
    libreoffice_workbooks()


if __name__ == "__main__":
    main()
