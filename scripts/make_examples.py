#!/usr/bin/python3
"""Writes examples/sample.xls (xlwt) and examples/sample.xlsx (openpyxl) from
examples/sample.csv: invented records, as an operator would type them, with
the birthday as a date cell and the mobile number as a number cell.

    apt-get install -y python3-xlwt python3-openpyxl
    /usr/bin/python3 scripts/make_examples.py
"""
import csv
import datetime
import os

import openpyxl
import xlwt

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLES = os.path.join(HERE, "..", "examples")


def rows():
    with open(os.path.join(EXAMPLES, "sample.csv"), encoding="utf-8") as f:
        return list(csv.reader(f))


def typed(r, c, text):
    """The value a spreadsheet user would enter for column c of row r."""
    if r == 0 or text == "":
        return text
    if c == 4:  # birthday
        return datetime.datetime.strptime(text, "%Y-%m-%d")
    if c == 12:  # mobile
        return int(text)
    return text


def write_xls(data):
    book = xlwt.Workbook(encoding="utf-8")
    sheet = book.add_sheet("报名表")
    date_style = xlwt.easyxf(num_format_str="yyyy-mm-dd")
    for r, row in enumerate(data):
        for c, text in enumerate(row):
            value = typed(r, c, text)
            if isinstance(value, datetime.datetime):
                sheet.write(r, c, value, date_style)
            else:
                sheet.write(r, c, value)
    book.save(os.path.join(EXAMPLES, "sample.xls"))


def write_xlsx(data):
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.title = "报名表"
    for r, row in enumerate(data):
        for c, text in enumerate(row):
            cell = sheet.cell(row=r + 1, column=c + 1, value=typed(r, c, text))
            if isinstance(cell.value, datetime.datetime):
                cell.number_format = "yyyy-mm-dd"
    book.save(os.path.join(EXAMPLES, "sample.xlsx"))


if __name__ == "__main__":
    data = rows()
    write_xls(data)
    write_xlsx(data)
