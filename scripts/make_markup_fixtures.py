#!/usr/bin/python3
"""Writes the hand-made web-page fixture of the markup reader's tests.

Web systems export "Excel" files that are HTML pages, often GBK-encoded with
a <meta charset=gb2312>, in sloppy markup. This script writes one such page
the way such an export looks. Run from the repository root:

    /usr/bin/python3 scripts/make_markup_fixtures.py

The LibreOffice-written fixtures come from scripts/make_ods_fixtures.py.
"""
import os

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MARKUP_DIR = os.path.join(ROOT, "import", "markup", "testdata")

PAGE = """<html xmlns:x="urn:schemas-microsoft-com:office:excel">
<head>
<meta http-equiv="Content-Type" content="text/html; charset=gb2312">
<title>考生报名信息导出</title>
<style>td { mso-number-format:'\\@'; }</style>
</head>
<body>
<table border=1>
<tr><td colspan=4 align=center><b>考生报名信息</b></td></tr>
<tr><th>姓名</th><th>证件类型</th><th>身份证号</th><th>性别</th></tr>
<tr>
  <td>张三</td>
  <td rowspan=2>身份证</td>
  <td x:str>110101199001011234</td>
  <td>男</td>
</tr>
<tr>
  <td>李&nbsp;四</td>
  <td>11010119900202&#x31;&#50;34</td>
  <td>女
</tr>
<tr><td>  王
     五  </td><td>&lt;无&gt; &amp; 其他</td><td>&nbsp;</td><td>男<br>（备注）</td></tr>
</table>
<table><tr><td>第二个表格不读</td></tr></table>
</body>
</html>
"""


def main():
    os.makedirs(MARKUP_DIR, exist_ok=True)
    with open(os.path.join(MARKUP_DIR, "gbk_web_export.xls"), "wb") as f:
        f.write(PAGE.encode("gbk"))


if __name__ == "__main__":
    main()
