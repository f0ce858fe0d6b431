#!/usr/bin/python3
"""The whole job as an operator's own Python script would do it.

    /usr/bin/python3 xml_peer.py [--current-year=YYYY] -o OUT.xml INPUT

Reads the first worksheet of INPUT with xlrd (.xls) or openpyxl (.xlsx,
.xlsm), checks every record and writes the same XML file as
`excel2xml -o OUT.xml INPUT`: GBK, CR LF after every line. When the check
finds problems, the report goes to standard error instead (UTF-8, one line
each) and the exit code is 1, as excel2xml does; 2 when the input cannot be
read or the output not written.

Cells become text as excel2xml's import makes them: text as it is, numbers in
the general number form (15 significant digits), dates as yyyy-mm-dd,
booleans as True/False. The table ends at the first row whose name and
identity card number are both empty. It is written for the bench's
workbooks and plain record sheets; currency formats, rich layouts and the
other formats excel2xml reads are beyond it.
"""

import datetime
import os
import sys

TAGS = ["name", "identity_type", "id_card", "sex", "birthday", "nation", "polity",
        "culture", "grad_school", "domicile", "message_addr", "phone", "mobile", "post",
        "email"]

NATIONS = ["汉族", "蒙古族", "回族", "藏族", "朝鲜族", "维吾尔族", "苗族", "壮族", "满族",
           "布依族", "侗族", "彝族", "瑶族", "白族", "土家族", "哈尼族", "哈萨克族", "傣族",
           "黎族", "傈僳族", "佤族", "高山族", "畲族", "拉祜族", "水族", "东乡族", "纳西族",
           "景颇族", "柯尔克孜族", "土族", "达斡尔族", "仫佬族", "羌族", "布朗族", "撒拉族",
           "毛南族", "仡佬族", "锡伯族", "阿昌族", "普米族", "塔吉克族", "怒族", "乌孜别克族",
           "京族", "独龙族", "德昂族", "保安族", "鄂温克族", "俄罗斯族", "塔塔尔族", "裕固族",
           "鄂伦春族", "赫哲族", "门巴族", "珞巴族", "基诺族"]

# The labels of each labelled column (by column number) and their codes.
CODES = {
    2: {"身份证": "1", "军官证": "2", "士兵证": "3", "警官证": "4", "护照": "5",
        "港澳通行证": "6", "台胞证": "7"},
    4: {"男": "1", "女": "2"},
    6: dict([(n, str(i + 1)) for i, n in enumerate(NATIONS)]
            + [("无法认定", "97"), ("外籍入国", "98")]),
    7: {"中共党员": "1", "中共预备党员": "2", "共青团员": "3", "民革会员": "4",
        "民盟盟员": "5", "民建会员": "6", "民进会员": "7", "农工党党员": "8",
        "致公党党员": "9", "九三学社社员": "10", "台盟盟员": "11",
        "无党派民主人士": "12", "群众": "13"},
    8: {"博士": "10", "硕士": "20", "本科": "30", "大专": "40", "高中": "50",
        "职高": "51", "中专": "60", "技校": "61", "初中": "70", "初中以下": "80"},
}

HEADING = "导入的EXECL文件数据出错："
EMPTY = "数据为空！"
BIRTHDAY_FORMAT = "出生日期格式不正确！应为 yyyy-mm-dd "
BIRTH_YEAR = "出生年份不正确！"
BIRTH_MONTH = "出生月份不正确！"
BIRTH_DAY = "出生日期不正确！"
MOBILE_LENGTH = "移动电话长度应该是11位数字！"
MOBILE_DIGITS = "移动电话应该是11位数字！"
POST_LENGTH = "邮政编码长度应该是6位数字！"
POST_DIGITS = "邮政编码应该是6位数字！"
NO_CODE = "出错！"

# Every character up to 32 and the ideographic space go.
BLANKS = {c: None for c in range(33)}
BLANKS[0x3000] = None

def digits(text):
    """The value of a text of ASCII digits 0-9 only (at least one), or None.

    Mobile numbers, post codes and the parts of a birthday take digits
    alone: no sign, blank or hexadecimal form."""
    if text and text.isascii() and text.isdigit():
        return int(text)
    return None


DAYS = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31]


def days_in_month(month, year):
    """February has 29 days when the year is a leap year or no number."""
    if month == 2 and (year is None or (year % 4 == 0 and year % 100 != 0) or year % 400 == 0):
        return 29
    return DAYS[month - 1]


def width(text):
    """Bytes in GBK as the checks count them: 1 for ASCII, 2 for the rest."""
    if text.isascii():
        return len(text)
    return sum(1 if ord(ch) < 128 else 2 for ch in text)


def general_number(v):
    v = float(v)
    if v == 0 or v != v or v in (float("inf"), float("-inf")):
        if v != v:
            return "NaN"
        if v == float("inf"):
            return "INF"
        if v == float("-inf"):
            return "-INF"
        return "0"
    if v.is_integer() and abs(v) < 1e15:
        return str(int(v))
    text = "%.40e" % abs(v)
    mantissa, exp = text.split("e")
    digits = mantissa.replace(".", "")
    exponent = int(exp) + 1
    kept = list(digits[:15])
    if digits[15] >= "5":
        i = 14
        while i >= 0 and kept[i] == "9":
            kept[i] = "0"
            i -= 1
        if i >= 0:
            kept[i] = chr(ord(kept[i]) + 1)
        else:
            kept.insert(0, "1")
            kept.pop()
            exponent += 1
    kept = "".join(kept).rstrip("0") or "0"
    k = len(kept)
    out = "-" if v < 0 else ""
    if -3 <= exponent <= 15:
        if exponent <= 0:
            out += "0." + "0" * -exponent + kept
        else:
            out += "".join(kept[i] if i < k else "0" for i in range(exponent))
            if k > exponent:
                out += "." + kept[exponent:]
    else:
        out += kept[0]
        if k > 1:
            out += "." + kept[1:]
        out += "E" + str(exponent - 1)
    return out


def date_text(value):
    if isinstance(value, datetime.datetime):
        if value.microsecond >= 500000:
            value += datetime.timedelta(microseconds=1000000 - value.microsecond)
        value = value.replace(microsecond=0)
        if value.time() == datetime.time(0):
            return value.strftime("%Y-%m-%d")
        return value.strftime("%Y-%m-%d %H:%M:%S")
    if isinstance(value, datetime.date):
        return value.strftime("%Y-%m-%d")
    return value.strftime("%H:%M:%S")  # datetime.time


def serial_date_text(serial):
    if not serial >= 0 or serial > 2958465.99999:
        return general_number(serial)
    total = round(serial * 86400.0)
    day, second = divmod(total, 86400)
    clock = "%02d:%02d:%02d" % (second // 3600, second // 60 % 60, second % 60)
    if day == 0:
        return clock
    if day == 60:
        text = "1900-02-29"
    else:
        date = datetime.date(1899, 12, 30) + datetime.timedelta(days=day + (1 if day < 60 else 0))
        text = date.strftime("%Y-%m-%d")
    return text if second == 0 else text + " " + clock


class Failure(Exception):
    pass


ERROR_VALUE = "Could not convert variant of type (Error) into type (String)"


def xls_rows(path):
    import xlrd

    try:
        book = xlrd.open_workbook(path, on_demand=True)
        sheet = book.sheet_by_index(0)
    except Exception as e:  # xlrd raises many kinds
        raise Failure("%s: %s" % (path, e))
    width_ = min(sheet.ncols, 15)
    for r in range(sheet.nrows):
        types = sheet.row_types(r, 0, width_)
        values = sheet.row_values(r, 0, width_)
        row = []
        for t, v in zip(types, values):
            if t == xlrd.XL_CELL_TEXT:
                row.append(v)
            elif t in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                row.append("")
            elif t == xlrd.XL_CELL_NUMBER:
                row.append(general_number(v))
            elif t == xlrd.XL_CELL_DATE:
                row.append(serial_date_text(v))
            elif t == xlrd.XL_CELL_BOOLEAN:
                row.append("True" if v else "False")
            else:
                raise Failure(ERROR_VALUE)
        yield row


def xlsx_rows(path):
    import warnings

    import openpyxl

    # openpyxl warns on standard error of workbooks without a default
    # style; standard error carries the report alone.
    warnings.simplefilter("ignore")

    try:
        book = openpyxl.load_workbook(path, read_only=True, data_only=True)
        sheet = book.worksheets[0]
    except Exception as e:
        raise Failure("%s: %s" % (path, e))
    for values in sheet.iter_rows(max_col=15, values_only=True):
        row = []
        for v in values:
            if v is None:
                row.append("")
            elif isinstance(v, str):
                if v.startswith("#") and v in ("#NULL!", "#DIV/0!", "#VALUE!", "#REF!",
                                                "#NAME?", "#NUM!", "#N/A"):
                    raise Failure(ERROR_VALUE)
                row.append(v)
            elif isinstance(v, bool):
                row.append("True" if v else "False")
            elif isinstance(v, (int, float)):
                row.append(general_number(v))
            elif isinstance(v, (datetime.datetime, datetime.date, datetime.time)):
                row.append(date_text(v))
            else:
                row.append(str(v))
        yield row


def record_table(path):
    """The record rows (heading row left out), 15 texts each."""
    lower = path.lower()
    rows = xls_rows(path) if lower.endswith(".xls") else xlsx_rows(path)
    table = []
    first = True
    for row in rows:
        if len(row) < 15:
            row += [""] * (15 - len(row))
        if row[0] == "" and row[2] == "":
            break
        if first:
            first = False
            continue
        table.append(row)
    return table


def convert(table, year):
    """(record lines, problems) of the XML document for `table`."""
    errors = []
    seen = {}  # identity card number -> sheet rows that held it
    lines = []
    opens = ["<%s>" % t for t in TAGS]
    closes = ["</%s>" % t for t in TAGS]
    letters = [""] + [chr(64 + c) for c in range(1, 16)]
    lookup = [None, None] + [CODES.get(c) for c in range(2, 16)]
    for index, row in enumerate(table):
        r = index + 2
        parts = ["      <one-exam>"]
        for c0 in range(15):
            c = c0 + 1
            text = row[c0].translate(BLANKS)
            value = text
            codes = lookup[c]
            if codes is not None:
                code = codes.get(text)
                if code is None:
                    errors.append("第%d行，第%d列，%s%d%s" % (r, c, letters[c], r, NO_CODE))
                else:
                    value = code
            elif c in (1, 10, 11):
                if text == "":
                    errors.append("第%d行，第%d列，%s%d%s" % (r, c, letters[c], r, EMPTY))
            elif c == 3:
                if text == "":
                    errors.append("第%d行，第%d列，%s%d%s" % (r, c, letters[c], r, EMPTY))
                earlier = seen.get(text)
                if earlier is None:
                    seen[text] = [r]
                else:
                    for e in earlier:
                        errors.append("(第%d行，第%d列)与(第%d行，第%d列)重复，C%d与C%d数据重复！"
                                      % (r, c, e, c, r, e))
                    earlier.append(r)
            elif c == 5:
                check_birthday(text, r, errors, year)
            elif c == 13:
                if text == "":
                    errors.append("第%d行，第13列，M%d%s" % (r, r, EMPTY))
                elif width(text) != 11:
                    errors.append("第%d行，第13列，M%d%s" % (r, r, MOBILE_LENGTH))
                elif digits(text) is None:
                    errors.append("第%d行，第13列，M%d%s" % (r, r, MOBILE_DIGITS))
            elif c == 14:
                if text != "":
                    if width(text) != 6:
                        errors.append("第%d行，第14列，N%d%s" % (r, r, POST_LENGTH))
                    elif digits(text) is None:
                        errors.append("第%d行，第14列，N%d%s" % (r, r, POST_DIGITS))
            if "&" in value or "<" in value or ">" in value:
                value = value.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            parts.append(opens[c0])
            parts.append(value)
            parts.append(closes[c0])
        parts.append("      </one-exam>")
        lines.append("".join(parts))
    return lines, errors


def check_birthday(t, r, errors, year):
    prefix = "第%d行，第5列，E%d" % (r, r)
    if t == "":
        errors.append(prefix + EMPTY)
    if len(t) < 5 or t[4] != "-":
        errors.append(prefix + BIRTHDAY_FORMAT)
    if width(t) > 10:
        errors.append(prefix + BIRTHDAY_FORMAT)
        return
    year_text = t[:4]
    rest = t[5:]
    i = rest.find("-")
    p = 0 if i < 0 else width(rest[:i]) + 1  # a byte position
    day_text = rest[p:p + 4]
    month_text = rest[:p - 1] if p > 1 else ""
    year_value = digits(year_text)
    if year_value is None or year_value > year - 16 or year_value < year - 100:
        errors.append(prefix + BIRTH_YEAR)
    month = digits(month_text)
    month_ok = month is not None and 1 <= month <= 12
    if not month_ok:
        errors.append(prefix + BIRTH_MONTH)
    day = digits(day_text)
    day_ok = day is not None and 1 <= day <= 31
    if day_ok and month_ok:
        day_ok = day <= days_in_month(month, year_value)
    if not day_ok:
        errors.append(prefix + BIRTH_DAY)


MAX_LISTED = 100000


def gbk_or_reference(error):
    """Characters GBK lacks become "&#xHEX;"."""
    return ("".join("&#x%X;" % ord(ch) for ch in error.object[error.start:error.end]),
            error.end)


def main(argv):
    import codecs

    codecs.register_error("gbk_reference", gbk_or_reference)
    out = None
    year = datetime.date.today().year
    inputs = []
    i = 0
    while i < len(argv):
        a = argv[i]
        if a == "-o":
            out = argv[i + 1]
            i += 1
        elif a.startswith("--current-year="):
            year = int(a[15:])
        else:
            inputs.append(a)
        i += 1
    if out is None or len(inputs) != 1:
        sys.stderr.write("usage: xml_peer.py [--current-year=YYYY] -o OUT.xml INPUT\n")
        return 2
    try:
        table = record_table(inputs[0])
        lines, errors = convert(table, year)
    except (Failure, OSError) as e:
        sys.stderr.write("%s\n" % e)
        return 2
    if errors:
        # As excel2xml: at most 100,000 problem lines, then how many more.
        if len(errors) > MAX_LISTED:
            unlisted = len(errors) - MAX_LISTED
            errors = errors[:MAX_LISTED] + ["……另有%d个问题未列出。" % unlisted]
        report = HEADING + "\n" + "\n".join(errors) + "\n"
        sys.stderr.buffer.write(report.encode("utf-8"))
        return 1
    document = "\r\n".join(['<?xml version="1.0" encoding="GBK" ?>', "  <examinfo>",
                            "    <exam-score>"] + lines + ["    </exam-score>",
                                                           "  </examinfo>", ""])
    data = document.encode("gbk", "gbk_reference")
    # Python's GBK gives the euro sign one byte (0x80); the file gets the
    # reference instead, as for every character without a two-byte form.
    if "\u20ac" in document:
        data = document.replace("\u20ac", "&#x20AC;").encode("gbk", "gbk_reference")
    try:
        with open(out + ".part", "wb") as f:
            f.write(data)
        os.replace(out + ".part", out)
    except OSError as e:
        sys.stderr.write("%s\n" % e)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
