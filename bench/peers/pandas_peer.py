#!/usr/bin/python3
"""pandas reading the first worksheet and writing it as CSV.

    /usr/bin/python3 pandas_peer.py INPUT OUT.csv

read_excel with every cell as text (xlrd for .xls, openpyxl for .xlsx),
then to_csv (UTF-8). No checks: what a user gets from two lines of pandas.
"""

import sys

import pandas.compat._optional as optional

# Debian 12 ships xlrd 1.2, which reads .xls as well as 2.0 does; pandas
# 1.5 asks for 2.0.1 only because 2.0 dropped .xlsx.
optional.VERSIONS["xlrd"] = "1.2.0"

import pandas  # noqa: E402


def main(source, target):
    frame = pandas.read_excel(source, sheet_name=0, header=None, dtype=str)
    frame.to_csv(target, index=False, header=False)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
