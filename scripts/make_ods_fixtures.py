#!/usr/bin/python3
"""Writes the OpenDocument and markup fixtures of the import tests.

openpyxl writes a source workbook with every kind of value the readers
tell apart; LibreOffice (soffice --headless) converts it to .ods, to a flat
.fods, to HTML and to XML Spreadsheet 2003, as an operator's office suite
would save it. Run from the repository root:

    /usr/bin/python3 scripts/make_ods_fixtures.py

With --bench OUT.ods RECORDS it writes instead a record workbook for the
benchmark: a heading row and RECORDS generated sign-up records in the
fifteen columns, as CSV that LibreOffice imports and saves as .ods.

Needs python3-openpyxl and libreoffice-calc-nogui.
"""
import datetime
import os
import shutil
import subprocess
import sys
import tempfile

import openpyxl
from openpyxl.comments import Comment

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ODS_DIR = os.path.join(ROOT, "import", "ods", "testdata")
MARKUP_DIR = os.path.join(ROOT, "import", "markup", "testdata")


def build_source(path):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "记录"
    # Row 1: text forms.
    ws["A1"] = "文本"
    ws["A1"].comment = Comment("批注不是单元格文本", "tester")
    ws["B1"] = "  前后空格  "
    ws["C1"] = "a   b"
    ws["D1"] = "第一行\n第二行"
    ws["E1"] = "制表\t符"
    # Row 2: numbers.
    ws["A2"] = 13800138000
    ws["B2"] = 0.5
    ws["C2"] = 1e-5
    ws["D2"] = -3.25
    ws["E2"] = 123456789012345678
    # Row 3: dates and times.
    ws["A3"] = datetime.date(2024, 3, 5)
    ws["A3"].number_format = "yyyy-mm-dd"
    ws["B3"] = datetime.datetime(2024, 3, 5, 10, 20, 30)
    ws["B3"].number_format = "yyyy-mm-dd hh:mm:ss"
    ws["C3"] = datetime.time(12, 30, 0)
    ws["C3"].number_format = "hh:mm:ss"
    ws["D3"] = datetime.date(1900, 3, 1)
    ws["D3"].number_format = "yyyy-mm-dd"
    ws["E3"] = datetime.date(1990, 12, 31)
    ws["E3"].number_format = 'yyyy"年"m"月"d"日"'
    # Row 4: currency, percentage, booleans, an error result.
    ws["A4"] = 12.5
    ws["A4"].number_format = '[$¥-804]#,##0.00'
    ws["B4"] = 0.125
    ws["B4"].number_format = "0.0%"
    ws["C4"] = True
    ws["D4"] = False
    ws["E4"] = "=1/0"
    # Row 5: five equal cells (written as one repeated cell).
    for col in "ABCDE":
        ws[col + "5"] = "同"
    # Rows 6..9: four equal rows (written as one repeated row).
    for row in range(6, 10):
        ws.cell(row=row, column=1, value="重复")
        ws.cell(row=row, column=3, value=7)
    # Row 10 empty; row 11 has text in column C only.
    ws["C11"] = "空行之后"
    # Row 12: a merged area A12:B12, then C12.
    ws["A12"] = "合并"
    ws.merge_cells("A12:B12")
    ws["C12"] = "x"
    second = wb.create_sheet("第二张")
    second["A1"] = "不应读取"
    wb.save(path)


# A flat OpenDocument source for what the xlsx route cannot give: boolean
# cells, spans and links inside text.
VALUES_FODS = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:xlink="http://www.w3.org/1999/xlink"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
 <office:automatic-styles>
  <number:boolean-style style:name="N99"><number:boolean/></number:boolean-style>
  <style:style style:name="ce1" style:family="table-cell" style:data-style-name="N99"/>
 </office:automatic-styles>
 <office:body><office:spreadsheet>
  <table:table table:name="值">
   <table:table-row>
    <table:table-cell table:style-name="ce1" office:value-type="boolean" office:boolean-value="true"><text:p>TRUE</text:p></table:table-cell>
    <table:table-cell table:style-name="ce1" office:value-type="boolean" office:boolean-value="false"><text:p>FALSE</text:p></table:table-cell>
    <table:table-cell office:value-type="currency" office:currency="CNY" office:value="1234.5"><text:p>1234.50</text:p></table:table-cell>
    <table:table-cell office:value-type="string"><text:p>链接<text:a xlink:href="http://example.com/">网址</text:a><text:span>加粗</text:span></text:p></table:table-cell>
   </table:table-row>
   <table:table-row table:number-rows-repeated="3">
    <table:table-cell office:value-type="string"><text:p>张三</text:p></table:table-cell>
    <table:table-cell table:number-columns-repeated="2" office:value-type="float" office:value="1"><text:p>1</text:p></table:table-cell>
   </table:table-row>
   <table:table-row>
    <table:table-cell table:number-columns-repeated="2"/>
    <table:table-cell office:value-type="string"><text:p>末行</text:p></table:table-cell>
   </table:table-row>
  </table:table>
 </office:spreadsheet></office:body>
</office:document>
"""


def convert(source, target_dir, fmt, name):
    with tempfile.TemporaryDirectory() as out:
        subprocess.run(["soffice", "--headless", "--convert-to", fmt,
                        "--outdir", out, source], check=True,
                       stdout=subprocess.DEVNULL)
        produced = [f for f in os.listdir(out)]
        if len(produced) != 1:
            sys.exit("soffice produced %r" % produced)
        shutil.move(os.path.join(out, produced[0]), os.path.join(target_dir, name))


def write_bench_workbook(out, records):
    import csv
    import random
    rng = random.Random(records)
    surnames = "王李张刘陈杨赵黄周吴徐孙胡朱高林何郭马罗"
    given = "伟芳娜敏静丽强磊军洋勇艳杰娟涛明超秀霞平刚桂英"
    heading = ["姓名", "证件类型", "身份证号", "性别", "出生日期", "民族", "政治面貌",
               "文化程度", "毕业学校", "户籍所在地", "通讯地址", "联系电话", "手机",
               "邮编", "电子邮件"]
    with tempfile.TemporaryDirectory() as tmp:
        source = os.path.join(tmp, "records.csv")
        with open(source, "w", encoding="utf-8", newline="") as f:
            w = csv.writer(f)
            w.writerow(heading)
            for i in range(records):
                birthday = datetime.date(1970, 1, 1) + datetime.timedelta(days=rng.randrange(12000))
                w.writerow([
                    rng.choice(surnames) + rng.choice(given) + rng.choice(given),
                    "身份证",
                    "110101%s%04d" % (birthday.strftime("%Y%m%d"), i % 10000),
                    rng.choice("男女"),
                    birthday.isoformat(),
                    "汉族",
                    rng.choice(["群众", "共青团员", "中共党员"]),
                    rng.choice(["本科", "大专", "高中", "硕士研究生"]),
                    "第%d中学" % rng.randrange(1, 100),
                    "北京市东城区",
                    "北京市东城区某街道%d号" % rng.randrange(1, 1000),
                    "010-%08d" % rng.randrange(10**8),
                    13800000000 + rng.randrange(10**8),
                    100000 + rng.randrange(900000),
                    "user%d@example.com" % i,
                ])
        # UTF-8, comma, quote; column 3 (identity card number) as text.
        subprocess.run(["soffice", "--headless", "--infilter=CSV:44,34,76,1,3/2",
                        "--convert-to", "ods", "--outdir", tmp, source],
                       check=True, stdout=subprocess.DEVNULL)
        shutil.move(os.path.join(tmp, "records.ods"), out)


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--bench":
        write_bench_workbook(sys.argv[2], int(sys.argv[3]))
        return
    os.makedirs(ODS_DIR, exist_ok=True)
    os.makedirs(MARKUP_DIR, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        source = os.path.join(tmp, "types.xlsx")
        build_source(source)
        convert(source, ODS_DIR, "ods", "libreoffice_types.ods")
        convert(source, ODS_DIR, "fods", "libreoffice_types.fods")
        convert(source, MARKUP_DIR, "html", "libreoffice_types.html")
        values = os.path.join(tmp, "values.fods")
        with open(values, "w", encoding="utf-8") as f:
            f.write(VALUES_FODS)
        convert(values, ODS_DIR, "ods", "libreoffice_values.ods")


if __name__ == "__main__":
    main()
