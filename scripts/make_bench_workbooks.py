#!/usr/bin/python3
"""Writes record workbooks for the benchmarks with a real writer (xlwt).

    /usr/bin/python3 scripts/make_bench_workbooks.py OUT.xls RECORDS
    /usr/bin/python3 scripts/make_bench_workbooks.py OUT.csv RECORDS

OUT.xls gets a heading row and RECORDS rows of 15 columns of made-up
personal records in Chinese (65535 records fill an .xls sheet); OUT.csv
the same records as UTF-8 delimited text (Python's csv writer), for as
many records as a worksheet holds. The same arguments give the same file.
"""

import csv
import random
import sys

import xlwt

SURNAMES = "王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘于蒋蔡余杜叶程苏魏吕丁任沈姚卢姜崔钟谭陆汪范金石廖贾夏韦付方白邹孟熊秦邱江尹薛闫段雷侯龙史陶黎贺顾毛郝龚邵万钱严覃武戴莫孔向汤"
GIVEN = "伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超秀兰霞平刚桂英华玉萍红娥玲芬芳燕彩春菊兰凤洁梅琳素云莲真环雪荣爱妹霞香月莺媛艳瑞凡佳嘉琼勤珍贞莉桂娣叶璧璐娅琦晶妍茜秋珊莎锦黛青倩婷姣婉娴瑾颖露瑶怡婵雁蓓纨仪荷丹蓉眉君琴蕊薇菁梦岚苑婕馨瑗琰韵融园艺咏卿聪澜纯毓悦昭冰爽琬茗羽希宁欣飘育滢馥筠柔竹霭凝晓欢霄枫芸菲寒伊亚宜可姬舒影荔枝思丽"
NATIONS = ["汉族"] * 20 + ["蒙古族", "回族", "藏族", "维吾尔族", "苗族", "彝族", "壮族", "满族"]
POLITICS = ["群众", "共青团员", "中共党员", "中共预备党员"]
EDUCATION = ["本科", "大专", "高中", "硕士", "博士", "中专"]
PROVINCES = [("北京市", "110101", "100"), ("上海市", "310101", "200"),
             ("广东省广州市", "440103", "510"), ("四川省成都市", "510104", "610"),
             ("湖北省武汉市", "420102", "430"), ("浙江省杭州市", "330102", "310"),
             ("陕西省西安市", "610102", "710"), ("江苏省南京市", "320102", "210")]
SCHOOLS = ["北京大学", "清华大学", "复旦大学", "浙江大学", "武汉大学", "四川大学",
           "中山大学", "南京大学", "西安交通大学", "华中科技大学", "第一中学", "师范学院"]
STREETS = ["人民路", "解放大道", "中山北路", "建设路", "长安街", "和平里东街", "科技园南路"]
WEIGHTS = [7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2]
CHECK = "10X98765432"


def id_number(rng, region, birthday, male):
    seq = rng.randrange(0, 500) * 2 + (1 if male else 0)
    body = region + birthday.replace("-", "") + "%03d" % seq
    return body + CHECK[sum(int(d) * w for d, w in zip(body, WEIGHTS)) % 11]


def record(rng, used_ids):
    male = rng.random() < 0.5
    name = rng.choice(SURNAMES) + "".join(rng.choice(GIVEN) for _ in range(rng.choice([1, 2])))
    province, region, post = rng.choice(PROVINCES)
    birthday = "%04d-%02d-%02d" % (rng.randrange(1960, 2006), rng.randrange(1, 13),
                                   rng.randrange(1, 29))
    street = rng.choice(STREETS)
    number = id_number(rng, region, birthday, male)
    while number in used_ids:  # every identity card number once
        number = id_number(rng, region, birthday, male)
    used_ids.add(number)
    return [
        name,
        "身份证",
        number,
        "男" if male else "女",
        birthday,
        rng.choice(NATIONS),
        rng.choice(POLITICS),
        rng.choice(EDUCATION),
        rng.choice(SCHOOLS),
        province,
        "%s%s%d号%d栋%d单元%d室" % (province, street, rng.randrange(1, 999),
                               rng.randrange(1, 30), rng.randrange(1, 6), rng.randrange(101, 2999)),
        "0%d-%d" % (rng.randrange(10, 999), rng.randrange(20000000, 89999999)),
        "1%d%09d" % (rng.choice([3, 5, 8]), rng.randrange(0, 10**9)),
        post + "%03d" % rng.randrange(0, 1000),
        "user%d@example.com" % rng.randrange(0, 10**8),
    ]


HEADING = ["姓名", "证件类型", "身份证号", "性别", "出生日期", "民族", "政治面貌", "学历",
           "毕业学校", "户籍所在地", "通讯地址", "联系电话", "手机", "邮政编码", "电子邮箱"]


def write_csv(out, count):
    rng = random.Random(count)
    used_ids = set()
    with open(out, "w", newline="", encoding="utf-8") as f:
        writer = csv.writer(f)
        writer.writerow(HEADING)
        for _ in range(count):
            writer.writerow(record(rng, used_ids))


def main():
    out, count = sys.argv[1], int(sys.argv[2])
    if out.endswith(".csv"):
        write_csv(out, count)
        return
    rng = random.Random(count)
    book = xlwt.Workbook(encoding="utf-8")
    sheet = book.add_sheet("考生信息")
    for c, text in enumerate(HEADING):
        sheet.write(0, c, text)
    used_ids = set()
    for r in range(1, count + 1):
        row = sheet.row(r)
        for c, text in enumerate(record(rng, used_ids)):
            row.set_cell_text(c, text)
        if r % 1000 == 0:
            sheet.flush_row_data()
    book.save(out)


if __name__ == "__main__":
    main()
