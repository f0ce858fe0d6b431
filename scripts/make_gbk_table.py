#!/usr/bin/env python3
"""Writes text/gbk_table.inc and text/gb18030_table.inc.

gbk_table.inc holds the character of every GBK byte pair; gb18030_table.inc
what GB18030 reads differently: the pairs it maps to other characters, and
its four-byte sequences for the Basic Multilingual Plane as runs of
consecutive characters (those beyond it follow from arithmetic alone).

The program reads and writes GBK through this table alone, on every system,
so the saved file's bytes never depend on the converter a machine happens to
have. The tables come from the system's converter once, here: glibc's iconv
"GBK" and "GB18030" (through ctypes, the same calls the program used to make), checked
against Python's own "gbk" codec. Run it on Debian 12 and commit the result:

    python3 scripts/make_gbk_table.py            # writes both files
    python3 scripts/make_gbk_table.py --check    # fails if either differs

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

TEXT_DIR = os.path.normpath(
    os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "text"))
GBK_OUT = os.path.join(TEXT_DIR, "gbk_table.inc")
GB18030_OUT = os.path.join(TEXT_DIR, "gb18030_table.inc")
FOUR_BYTE_BMP_END = 39420      # 8431A439 is the last sequence in the plane
SUPPLEMENTARY_START = 189000   # the linear index of 90308130, U+10000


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


def four_byte(index):
    """The four-byte GB18030 sequence of a linear index."""
    index, b3 = divmod(index, 10)
    index, b2 = divmod(index, 126)
    b0, b1 = divmod(index, 10)
    return bytes([0x81 + b0, 0x30 + b1, 0x81 + b2, 0x30 + b3])


def build_gb18030(gbk_table):
    """Pairs GB18030 reads differently from GBK, and its four-byte runs."""
    decode = Iconv("UTF-8", "GB18030")
    for byte in range(0x80, 0x100):
        if decode(bytes([byte])) is not None:
            sys.exit(f"GB18030 reads the single byte {byte:02X}")
    changed = []
    for index, (lead, trail) in enumerate(pairs()):
        if trail == 0x7F:
            continue
        text = decode(bytes([lead, trail]))
        if text is None or len(text.decode("utf-8")) != 1:
            sys.exit(f"GB18030 does not read {lead:02X}{trail:02X} as one "
                     "character")
        cp = ord(text.decode("utf-8"))
        if cp != gbk_table[index]:
            changed.append(((lead << 8) | trail, cp))
    runs = []
    for index in range(FOUR_BYTE_BMP_END):
        text = decode(four_byte(index))
        if text is None:
            continue
        cp = ord(text.decode("utf-8"))
        if len(text.decode("utf-8")) != 1 or cp > 0xFFFF:
            sys.exit(f"GB18030 reads {four_byte(index).hex()} as {text!r}")
        last = runs[-1] if runs else None
        if last and last[0] + last[2] == index and last[1] + last[2] == cp:
            last[2] += 1
        else:
            runs.append([index, cp, 1])
    for index in range(FOUR_BYTE_BMP_END, SUPPLEMENTARY_START):
        if decode(four_byte(index)) is not None:
            sys.exit(f"GB18030 reads {four_byte(index).hex()}")
    for cp in (0x10000, 0x20000, 0x2A6D6, 0x10FFFF, 0x110000):
        text = decode(four_byte(SUPPLEMENTARY_START + cp - 0x10000))
        expected = chr(cp).encode("utf-8") if cp <= 0x10FFFF else None
        if text != expected:
            sys.exit(f"GB18030 reads U+{cp:04X}'s sequence as {text!r}")
    return changed, runs


def render_gb18030(changed, runs):
    lines = [
        "// Generated by scripts/make_gbk_table.py from glibc's GB18030",
        "// converter; do not edit. The byte pairs GB18030 reads differently from",
        "// GBK: {lead << 8 | trail, character}.",
        "constexpr Gb18030Pair kGb18030Pairs[] = {",
    ]
    for start in range(0, len(changed), 4):
        lines.append("    " + " ".join(f"{{0x{p:04X}, 0x{cp:04X}}},"
                                       for p, cp in changed[start:start + 4]))
    lines += [
        "};",
        "// Four-byte sequences of the Basic Multilingual Plane as runs of",
        "// consecutive characters: {first linear index, first character, length},",
        "// where the linear index of bytes b0 b1 b2 b3 is",
        "// ((b0 - 0x81) * 10 + b1 - 0x30) * 1260 + (b2 - 0x81) * 10 + b3 - 0x30.",
        "constexpr Gb18030Run kGb18030Runs[] = {",
    ]
    for start in range(0, len(runs), 3):
        lines.append("    " + " ".join(f"{{{i}, 0x{cp:04X}, {n}}},"
                                       for i, cp, n in runs[start:start + 3]))
    lines.append("};")
    return "\n".join(lines) + "\n"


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
                        help="compare with the committed files instead")
    args = parser.parse_args()
    table = build_table()
    outputs = [(GBK_OUT, render(table)),
               (GB18030_OUT, render_gb18030(*build_gb18030(table)))]
    for path, text in outputs:
        if args.check:
            with open(path, encoding="ascii") as f:
                if f.read() != text:
                    sys.exit(f"{path} differs from the system's converter")
            print(f"{path} matches the system's converter")
        else:
            with open(path, "w", encoding="ascii", newline="\n") as f:
                f.write(text)
            print(f"wrote {path}")


if __name__ == "__main__":
    main()
