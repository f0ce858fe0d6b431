#!/usr/bin/env python3
"""Writes text/gbk_table.inc: the character of every GBK byte pair.

The program reads and writes GBK through this table alone, on every system,
so the saved file's bytes never depend on the converter a machine happens to
have. The table comes from the system's converter once, here: glibc's iconv
"GBK" (through ctypes, the same calls the program used to make), checked
against Python's own "gbk" codec. Run it on Debian 12 and commit the result:

    python3 scripts/make_gbk_table.py            # writes text/gbk_table.inc
    python3 scripts/make_gbk_table.py --check    # fails if the file differs

Pairs in GBK's code space that the converter does not map stand for
private-use characters, as code page 936 assigns them: the user-defined
areas AAA1-AFFE, F8A1-FEFE and A140-A7A0 are U+E000-U+E765 in that order,
and the 255 unassigned pairs elsewhere are U+E766-U+E864 in byte order.
Python's "gb18030" codec, which keeps most of that assignment, confirms it
for every pair it maps into that range. Writing never uses these pairs (a
strict GBK reader refuses them); reading turns them back into the
characters they stand for.
"""

import argparse
import ctypes
import ctypes.util
import os
import sys

FIRST_LEAD, LAST_LEAD = 0x81, 0xFE
FIRST_TRAIL, LAST_TRAIL = 0x40, 0xFE
COLUMNS = LAST_TRAIL - FIRST_TRAIL + 1
PUA_FIRST, PUA_LAST = 0xE000, 0xE864
HOLES_FIRST = 0xE766

OUT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                   "..", "text", "gbk_table.inc"))


class Iconv:
    """One glibc iconv converter, converting a whole string at a time."""

    def __init__(self, to, frm):
        self.libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
        self.libc.iconv_open.restype = ctypes.c_void_p
        self.libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
        self.libc.iconv.restype = ctypes.c_size_t
        self.libc.iconv.argtypes = [
            ctypes.c_void_p,
            ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_size_t),
            ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_size_t)]
        self.handle = self.libc.iconv_open(to.encode(), frm.encode())
        if self.handle in (None, ctypes.c_void_p(-1).value):
            sys.exit(f"iconv cannot convert {frm} to {to}")

    def __call__(self, data):
        """The converted bytes, or None when iconv refuses any of them."""
        failed = ctypes.c_size_t(-1).value
        self.libc.iconv(self.handle, None, None, None, None)
        src = ctypes.create_string_buffer(data, len(data))
        dst = ctypes.create_string_buffer(64)
        src_p = ctypes.c_char_p(ctypes.addressof(src))
        src_left = ctypes.c_size_t(len(data))
        dst_p = ctypes.c_char_p(ctypes.addressof(dst))
        dst_left = ctypes.c_size_t(len(dst))
        if self.libc.iconv(self.handle, ctypes.byref(src_p),
                           ctypes.byref(src_left), ctypes.byref(dst_p),
                           ctypes.byref(dst_left)) == failed:
            return None
        if self.libc.iconv(self.handle, None, None, ctypes.byref(dst_p),
                           ctypes.byref(dst_left)) == failed:
            return None
        return dst.raw[:len(dst) - dst_left.value]


def pairs():
    for lead in range(FIRST_LEAD, LAST_LEAD + 1):
        for trail in range(FIRST_TRAIL, LAST_TRAIL + 1):
            yield lead, trail


def user_defined(lead, trail):
    """The private-use character of a pair in a user-defined area, or None."""
    if trail == 0x7F:
        return None
    if 0xAA <= lead <= 0xAF and trail >= 0xA1:
        return 0xE000 + (lead - 0xAA) * 94 + (trail - 0xA1)
    if 0xF8 <= lead <= 0xFE and trail >= 0xA1:
        return 0xE234 + (lead - 0xF8) * 94 + (trail - 0xA1)
    if 0xA1 <= lead <= 0xA7 and trail <= 0xA0:
        return 0xE4C6 + (lead - 0xA1) * 96 + trail - 0x40 - (trail > 0x7F)
    return None


def python_decode(codec, data):
    try:
        return data.decode(codec)
    except UnicodeDecodeError:
        return None


def build_table():
    decode = Iconv("UTF-8", "GBK")
    encode = Iconv("GBK", "UTF-8")
    table = []
    next_hole = HOLES_FIRST
    for lead, trail in pairs():
        data = bytes([lead, trail])
        text = decode(data)
        if text is not None:
            text = text.decode("utf-8")
            if len(text) != 1 or ord(text) < 0x80 or ord(text) > 0xFFFF:
                sys.exit(f"iconv decodes {data.hex()} as {text!r}")
            if python_decode("gbk", data) != text:
                sys.exit(f"iconv and Python disagree on {data.hex()}")
            table.append(ord(text))
            continue
        if python_decode("gbk", data) is not None:
            sys.exit(f"Python decodes {data.hex()}, iconv does not")
        if trail == 0x7F:
            table.append(0)
            continue
        cp = user_defined(lead, trail)
        if cp is None:
            cp = next_hole
            next_hole += 1
        other = python_decode("gb18030", data)
        if other is not None and PUA_FIRST <= ord(other[0]) <= PUA_LAST \
                and ord(other[0]) != cp:
            sys.exit(f"gb18030 has U+{ord(other[0]):04X} for {data.hex()}, "
                     f"not U+{cp:04X}")
        table.append(cp)
    if next_hole != PUA_LAST + 1:
        sys.exit(f"the unassigned pairs end at U+{next_hole - 1:04X}")
    pua = sorted(cp for cp in table if PUA_FIRST <= cp <= PUA_LAST)
    if pua != list(range(PUA_FIRST, PUA_LAST + 1)):
        sys.exit("the private-use characters are not U+E000-U+E864 once each")

    # Writing is the inverse of reading: every character iconv writes as
    # two bytes is the character of exactly that pair, and of no other.
    written = {}
    for index, cp in enumerate(table):
        if cp and not PUA_FIRST <= cp <= PUA_LAST:
            if cp in written:
                sys.exit(f"U+{cp:04X} has two pairs")
            written[cp] = index
    for cp in range(0x80, 0x10000):
        if 0xD800 <= cp <= 0xDFFF:
            continue
        data = encode(chr(cp).encode("utf-8"))
        expected = None
        if cp in written:
            lead, trail = divmod(written[cp], COLUMNS)
            expected = bytes([FIRST_LEAD + lead, FIRST_TRAIL + trail])
        if (data if data is not None and len(data) == 2 else None) != expected:
            sys.exit(f"iconv writes U+{cp:04X} as {data!r}, not {expected!r}")
    return table


def render(table):
    lines = [
        "// Generated by scripts/make_gbk_table.py from glibc's GBK converter;",
        "// do not edit. The character of each GBK byte pair, row by row: lead",
        "// bytes 0x81-0xFE, trail bytes 0x40-0xFE in each row (0 for 0x7F, which",
        "// ends no pair). Private-use characters U+E000-U+E864 stand for the",
        "// pairs GBK leaves to users and unassigned.",
    ]
    per_line = 12
    for start in range(0, len(table), per_line):
        lines.append(",".join(str(cp) for cp in table[start:start + per_line])
                     + ",")
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true",
                        help="compare with the committed file instead")
    parser.add_argument("--output", default=OUT)
    args = parser.parse_args()
    text = render(build_table())
    if args.check:
        with open(args.output, encoding="ascii") as f:
            if f.read() != text:
                sys.exit(f"{args.output} differs from the system's converter")
        print(f"{args.output} matches the system's converter")
        return
    with open(args.output, "w", encoding="ascii", newline="\n") as f:
        f.write(text)
    print(f"wrote {args.output}")


if __name__ == "__main__":
    main()
