#!/usr/bin/python3
"""Writes a large .xlsx of sign-up records for the xlsx benchmarks.

    make_xlsx_bench_data.py --rows N [--writer openpyxl|direct] [--valid] OUT.xlsx

A heading row and N records of 15 columns of realistic Chinese record text:
the birthday is a date cell, the mobile number a number cell, the rest text.

--writer openpyxl (the default) writes through openpyxl, as an operator's
export script would; it takes minutes for a million rows. --writer direct
writes the same kind of package itself, as Excel and WPS lay it out (shared
strings, styles, one worksheet), in a fraction of the time: for the
million-record benchmark.

The records carry two labels the code table lacks ("居民身份证" and the
education "…研究生"), so the million makes the problem report; --valid
writes the code table's labels instead and no identity card number twice,
so every record converts and the output is the XML document.
"""

import argparse
import datetime
import os
import random
import zipfile

SURNAMES = "王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘于蒋蔡余杜叶程苏魏吕丁任沈姚卢姜崔钟谭陆汪范金石廖贾夏韦付方白邹孟熊秦邱江尹薛闫段雷侯龙史陶黎贺顾毛郝龚邵万钱严覃武戴莫孔向汤"
GIVEN = "伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超秀兰霞平刚桂英华建国志红玉兰桂芝淑珍海燕欣怡梓涵子轩浩宇雨萱思远嘉怡俊杰晓东文博佳琪晨阳"
NATIONS = ["汉族"] * 12 + ["回族", "满族", "壮族", "蒙古族", "维吾尔族", "藏族", "苗族", "土家族"]
POLITICS = ["共青团员"] * 5 + ["群众"] * 4 + ["中共党员", "中共预备党员"]
EDUCATION = ["本科", "大专", "高中", "中专", "硕士研究生", "博士研究生"]
VALID_EDUCATION = ["本科", "大专", "高中", "中专", "硕士", "博士"]
SCHOOLS = ["北京大学", "清华大学", "复旦大学", "浙江大学", "南京大学", "武汉大学", "中山大学",
           "四川大学", "山东大学", "吉林大学", "厦门大学", "兰州大学", "郑州市第一中学",
           "长沙师范学院", "河北工业职业技术学院", "哈尔滨工程大学", "西安电子科技大学"]
PLACES = [("北京市", "海淀区", "110108"), ("上海市", "浦东新区", "310115"),
          ("广东省广州市", "天河区", "440106"), ("四川省成都市", "武侯区", "510107"),
          ("湖北省武汉市", "洪山区", "420111"), ("浙江省杭州市", "西湖区", "330106"),
          ("河南省郑州市", "金水区", "410105"), ("陕西省西安市", "雁塔区", "610113"),
          ("江苏省南京市", "鼓楼区", "320106"), ("山东省济南市", "历下区", "370102")]
STREETS = ["中关村大街", "人民路", "解放路", "建设大道", "学府路", "长江路", "黄河路", "文化路",
           "新华街", "和平里", "光明小区", "幸福家园"]
HEADINGS = ["姓名", "证件类型", "证件号码", "性别", "出生日期", "民族", "政治面貌", "学历",
            "毕业学校", "户籍所在地", "通讯地址", "联系电话", "手机号码", "邮政编码", "电子邮箱"]


def id_check_digit(first17):
    weights = [7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2]
    total = sum(int(d) * w for d, w in zip(first17, weights))
    return "10X98765432"[total % 11]


def records(n, seed=20240305, valid=False):
    """Yields n records: 15 values, the birthday a date, the mobile an int."""
    rng = random.Random(seed)
    education = VALID_EDUCATION if valid else EDUCATION
    used = set()  # with valid, every identity card number once
    for i in range(n):
        province, district, area = rng.choice(PLACES)
        birthday = datetime.date(1970, 1, 1) + datetime.timedelta(days=rng.randrange(0, 13000))
        sex = rng.choice("男女")
        seq = "%03d" % rng.randrange(0, 1000)
        first17 = area + birthday.strftime("%Y%m%d") + seq
        while valid and first17 in used:
            birthday += datetime.timedelta(days=1)
            first17 = area + birthday.strftime("%Y%m%d") + seq
        if valid:
            used.add(first17)
        name = rng.choice(SURNAMES) + "".join(rng.choice(GIVEN) for _ in range(rng.choice((1, 2))))
        street = rng.choice(STREETS)
        yield [
            name,
            "身份证" if valid else "居民身份证",
            first17 + id_check_digit(first17),
            sex,
            birthday,
            rng.choice(NATIONS),
            rng.choice(POLITICS),
            rng.choice(education),
            rng.choice(SCHOOLS),
            province + district,
            "%s%s%s%d号%d栋%d单元%d室" % (province, district, street, rng.randrange(1, 999),
                                     rng.randrange(1, 30), rng.randrange(1, 6),
                                     rng.randrange(101, 2800)),
            "0%d-%08d" % (rng.randrange(10, 999), rng.randrange(0, 10 ** 8)),
            int("1" + rng.choice("3578") + "%09d" % rng.randrange(0, 10 ** 9)),
            area[:4] + "%02d" % rng.randrange(0, 100),
            "user%d_%d@example.com.cn" % (i, rng.randrange(1000, 9999)),
        ]


def write_openpyxl(path, n, valid):
    import openpyxl

    wb = openpyxl.Workbook(write_only=True)
    ws = wb.create_sheet("报名信息")
    ws.append(HEADINGS)
    for record in records(n, valid=valid):
        ws.append(record)
    wb.save(path)


def xml_escape(s):
    return s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


COLUMNS = "ABCDEFGHIJKLMNO"
NS = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
CT = "application/vnd.openxmlformats-officedocument.spreadsheetml"


def write_direct(path, n, valid):
    """The package Excel would write: shared strings, a date style."""
    strings = {}
    order = []

    def sst(s):
        index = strings.get(s)
        if index is None:
            index = strings[s] = len(order)
            order.append(s)
        return index

    epoch = datetime.date(1899, 12, 30)
    rows = []
    cells = ['<c r="%s1" t="s"><v>%d</v></c>' % (COLUMNS[c], sst(h)) for c, h in enumerate(HEADINGS)]
    rows.append('<row r="1">%s</row>' % "".join(cells))
    for r, record in enumerate(records(n, valid=valid), start=2):
        parts = []
        for c, value in enumerate(record):
            ref = COLUMNS[c] + str(r)
            if isinstance(value, datetime.date):
                parts.append('<c r="%s" s="1"><v>%d</v></c>' % (ref, (value - epoch).days))
            elif isinstance(value, int):
                parts.append('<c r="%s"><v>%d</v></c>' % (ref, value))
            else:
                parts.append('<c r="%s" t="s"><v>%d</v></c>' % (ref, sst(value)))
        rows.append('<row r="%d">%s</row>' % (r, "".join(parts)))

    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as z:
        z.writestr("[Content_Types].xml",
                   '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                   '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                   '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                   '<Default Extension="xml" ContentType="application/xml"/>'
                   '<Override PartName="/xl/workbook.xml" ContentType="%s.sheet.main+xml"/>'
                   '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="%s.worksheet+xml"/>'
                   '<Override PartName="/xl/styles.xml" ContentType="%s.styles+xml"/>'
                   '<Override PartName="/xl/sharedStrings.xml" ContentType="%s.sharedStrings+xml"/>'
                   "</Types>" % (CT, CT, CT, CT))
        z.writestr("_rels/.rels",
                   '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                   '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   '<Relationship Id="rId1" Type="%s/officeDocument" Target="xl/workbook.xml"/>'
                   "</Relationships>" % REL)
        z.writestr("xl/workbook.xml",
                   '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                   '<workbook %s xmlns:r="%s"><sheets>'
                   '<sheet name="报名信息" sheetId="1" r:id="rId1"/></sheets></workbook>' % (NS, REL))
        z.writestr("xl/_rels/workbook.xml.rels",
                   '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                   '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   '<Relationship Id="rId1" Type="%s/worksheet" Target="worksheets/sheet1.xml"/>'
                   '<Relationship Id="rId2" Type="%s/styles" Target="styles.xml"/>'
                   '<Relationship Id="rId3" Type="%s/sharedStrings" Target="sharedStrings.xml"/>'
                   "</Relationships>" % (REL, REL, REL))
        z.writestr("xl/styles.xml",
                   '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                   '<styleSheet %s><numFmts count="1"><numFmt numFmtId="176" formatCode="yyyy\\-mm\\-dd"/>'
                   '</numFmts><cellXfs count="2"><xf numFmtId="0"/><xf numFmtId="176" applyNumberFormat="1"/>'
                   "</cellXfs></styleSheet>" % NS)
        with z.open("xl/worksheets/sheet1.xml", "w", force_zip64=True) as f:
            f.write(('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                     "<worksheet %s><sheetData>" % NS).encode())
            for start in range(0, len(rows), 10000):
                f.write("".join(rows[start:start + 10000]).encode())
            f.write(b"</sheetData></worksheet>")
        del rows
        with z.open("xl/sharedStrings.xml", "w", force_zip64=True) as f:
            f.write(('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                     '<sst %s count="%d" uniqueCount="%d">' % (NS, len(order), len(order))).encode())
            for start in range(0, len(order), 10000):
                f.write("".join("<si><t>%s</t></si>" % xml_escape(s)
                                for s in order[start:start + 10000]).encode())
            f.write(b"</sst>")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rows", type=int, required=True)
    parser.add_argument("--writer", choices=("openpyxl", "direct"), default="openpyxl")
    parser.add_argument("--valid", action="store_true")
    parser.add_argument("out")
    args = parser.parse_args()
    tmp = args.out + ".part"
    (write_openpyxl if args.writer == "openpyxl" else write_direct)(tmp, args.rows, args.valid)
    os.replace(tmp, args.out)


if __name__ == "__main__":
    main()
