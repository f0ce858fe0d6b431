#!/usr/bin/python3
"""Writes large markup inputs for the memory measurements: a web page's
table, an XML Spreadsheet 2003 document or a flat OpenDocument file.

    /usr/bin/python3 scripts/make_markup_bench_data.py KIND OUT [RECORDS]

KIND: html (UTF-8), gbk-html (GBK, declared by its meta charset),
xml2003, fods: a heading and RECORDS made-up records (1,048,575 by
default); long-html: about 912 MB of a heading and rows of 15 long texts,
which the import refuses at its cell-text budget; bare-html: a page of
about 1 GB of paragraphs and no table. The same arguments give the same
file.
"""

import html
import random
import sys

sys.path.insert(0, __import__("os").path.dirname(__file__))
import make_bench_workbooks as m  # noqa: E402

XML2003_HEAD = (
    '<?xml version="1.0"?>\n'
    '<Workbook xmlns="urn:schemas-microsoft-com:office:spreadsheet"'
    ' xmlns:ss="urn:schemas-microsoft-com:office:spreadsheet">\n'
    '<Worksheet ss:Name="Sheet1"><Table>\n')
XML2003_TAIL = "</Table></Worksheet></Workbook>\n"
FODS_HEAD = (
    '<?xml version="1.0" encoding="UTF-8"?>\n'
    '<office:document'
    ' xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"'
    ' xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"'
    ' xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"'
    ' office:version="1.2"'
    ' office:mimetype="application/vnd.oasis.opendocument.spreadsheet">\n'
    '<office:body><office:spreadsheet><table:table table:name="Sheet1">\n')
FODS_TAIL = "</table:table></office:spreadsheet></office:body></office:document>\n"


def row(kind, cells):
    cells = [html.escape(c) for c in cells]
    if kind == "xml2003":
        return "<Row>" + "".join(
            '<Cell><Data ss:Type="String">%s</Data></Cell>' % c
            for c in cells) + "</Row>\n"
    if kind == "fods":
        return "<table:table-row>" + "".join(
            '<table:table-cell office:value-type="string"><text:p>%s</text:p>'
            "</table:table-cell>" % c for c in cells) + "</table:table-row>\n"
    return "<tr>" + "".join("<td>%s</td>" % c for c in cells) + "</tr>\n"


def main():
    kind, out = sys.argv[1], sys.argv[2]
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 1048575
    encoding = "gbk" if kind == "gbk-html" else "utf-8"
    with open(out, "w", encoding=encoding, newline="\n") as f:
        if kind == "bare-html":
            f.write("<html><body>\n")
            n = 0
            while f.tell() < 1 << 30:
                n += 1
                f.write("<p>%07d 段落，没有表格。</p>\n" % n * 10)
            f.write("</body></html>\n")
            return
        form = {"xml2003": "xml2003", "fods": "fods"}.get(kind, "html")
        head, tail = {
            "xml2003": (XML2003_HEAD, XML2003_TAIL),
            "fods": (FODS_HEAD, FODS_TAIL),
        }.get(form, ('<html><head><meta charset="%s"></head><body><table>\n'
                     % encoding, "</table></body></html>\n"))
        f.write(head)
        f.write(row(form, m.HEADING))
        if kind == "long-html":
            n = 0
            while f.tell() < 912 << 20:
                n += 1
                f.write(row(form, [("%07d文本" % n) * 20] * 15))
        else:
            rng = random.Random(count)
            used = set()
            for _ in range(count):
                f.write(row(form, m.record(rng, used)))
        f.write(tail)


if __name__ == "__main__":
    main()
