#!/usr/bin/python3
"""Writes the compound-file fixtures in import/xls/testdata/cfb/.

No program at hand writes compound files with 4096-byte sectors (major
version 4), so this script takes workbooks written by xlwt (Debian's
python3-xlwt) and stores the very same BIFF8 stream in a version 4 compound
file of its own making:

  xlwt_small.xls   xlwt's own file: a heading and 3 records (its Workbook
                   stream is padded by xlwt to 4096 bytes)
  v4_mini.xls      the BIFF8 stream of xlwt_small.xls, unpadded (< 4096
                   bytes, so in the mini stream), in 4096-byte sectors
  xlwt_large.xls   xlwt's own file: a heading and 300 records
  v4_regular.xls   the BIFF8 stream of xlwt_large.xls (> 4096 bytes, so in
                   regular sectors), in 4096-byte sectors

The first worksheet "报名表" holds in row 1 the headings 姓名, 证件类型,
身份证号, 性别, 出生日期, 成绩; record row r (r = 2, 3, ...) holds
"考生" + str(r - 1), "身份证", the text "11010119900101" + "%04d" % (r - 1),
"男" or "女" (even r: 男), the date 1990-01-01 plus r - 2 days with number
format yyyy-mm-dd, and the number (r - 1) * 1.5.

Each version 4 file is read back with python3-olefile when it is installed.
Run from the repository root:  /usr/bin/python3 scripts/make_cfb_fixtures.py
"""

import datetime
import os
import struct

import xlwt

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'import',
                   'xls', 'testdata', 'cfb')

END_OF_CHAIN = 0xFFFFFFFE
FREE = 0xFFFFFFFF
FAT_SECTOR = 0xFFFFFFFD
NO_ENTRY = 0xFFFFFFFF
SECTOR = 4096
MINI = 64
CUTOFF = 4096


def make_workbook(records):
    wb = xlwt.Workbook(encoding='utf-8')
    ws = wb.add_sheet('报名表')
    for c, heading in enumerate(['姓名', '证件类型', '身份证号', '性别', '出生日期', '成绩']):
        ws.write(0, c, heading)
    date_style = xlwt.easyxf(num_format_str='yyyy-mm-dd')
    for i in range(1, records + 1):
        r = i + 1  # sheet row number
        ws.write(i, 0, '考生%d' % i)
        ws.write(i, 1, '身份证')
        ws.write(i, 2, '11010119900101%04d' % i)
        ws.write(i, 3, '男' if r % 2 == 0 else '女')
        ws.write(i, 4, datetime.date(1990, 1, 1) + datetime.timedelta(days=r - 2),
                 date_style)
        ws.write(i, 5, i * 1.5)
    return wb


def entry(name, kind, child, start, size):
    encoded = name.encode('utf-16-le')
    raw = encoded + b'\0' * (64 - len(encoded))
    name_len = len(encoded) + 2 if name else 0
    return (raw + struct.pack('<HBB', name_len, kind, 1) +
            struct.pack('<III', NO_ENTRY, NO_ENTRY, child) + b'\0' * 16 +
            struct.pack('<I', 0) + b'\0' * 16 + struct.pack('<IQ', start, size))


def sectors_of(data):
    data += b'\0' * (-len(data) % SECTOR)
    return [data[i:i + SECTOR] for i in range(0, len(data), SECTOR)]


def compound_file_v4(stream_name, data):
    """One stream in the root storage; sectors: FAT, directory, then either
    mini FAT and mini stream or the stream itself."""
    fat = [FAT_SECTOR]
    body = []  # sectors after the FAT

    def chain(count):
        first = len(fat)
        for k in range(count):
            fat.append(first + k + 1 if k + 1 < count else END_OF_CHAIN)
        return first

    directory_sector = chain(1)
    mini_fat_first, mini_fat_count = END_OF_CHAIN, 0
    root_start, root_size = END_OF_CHAIN, 0
    if len(data) < CUTOFF:
        count = -(-len(data) // MINI)
        mini_fat = [k + 1 if k + 1 < count else END_OF_CHAIN for k in range(count)]
        mini_fat += [FREE] * (-len(mini_fat) % (SECTOR // 4))
        mini_fat_sectors = sectors_of(struct.pack('<%dI' % len(mini_fat), *mini_fat))
        mini_fat_count = len(mini_fat_sectors)
        mini_fat_first = chain(mini_fat_count)
        mini_stream = data + b'\0' * (-len(data) % MINI)
        mini_sectors = sectors_of(mini_stream)
        root_start, root_size = chain(len(mini_sectors)), len(mini_stream)
        stream_start = 0
        body = mini_fat_sectors + mini_sectors
    else:
        stream_sectors = sectors_of(data)
        stream_start = chain(len(stream_sectors))
        body = stream_sectors
    assert len(fat) <= SECTOR // 4
    fat += [FREE] * (SECTOR // 4 - len(fat))

    directory = (entry('Root Entry', 5, 1, root_start, root_size) +
                 entry(stream_name, 2, NO_ENTRY, stream_start, len(data)))
    while len(directory) < SECTOR:
        directory += entry('', 0, NO_ENTRY, 0, 0)

    header = (b'\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1' + b'\0' * 16 +
              struct.pack('<HHHHH', 0x3E, 4, 0xFFFE, 12, 6) + b'\0' * 6 +
              struct.pack('<IIIIIIIII', 1, 1, directory_sector, 0, CUTOFF,
                          mini_fat_first, mini_fat_count, END_OF_CHAIN, 0) +
              struct.pack('<109I', 0, *([FREE] * 108)))
    assert len(header) == 512
    header += b'\0' * (SECTOR - len(header))
    return (header + struct.pack('<%dI' % len(fat), *fat) + directory +
            b''.join(body))


def main():
    os.makedirs(OUT, exist_ok=True)
    for records, xlwt_name, v4_name in ((3, 'xlwt_small.xls', 'v4_mini.xls'),
                                        (300, 'xlwt_large.xls', 'v4_regular.xls')):
        wb = make_workbook(records)
        wb.save(os.path.join(OUT, xlwt_name))
        data = wb.get_biff_data()
        with open(os.path.join(OUT, v4_name), 'wb') as f:
            f.write(compound_file_v4('Workbook', data))
        print(v4_name, 'Workbook stream', len(data), 'bytes')
        check(os.path.join(OUT, v4_name), data)


def check(path, data):
    """Reads the file back with python3-olefile, when it is installed."""
    try:
        import olefile
    except ImportError:
        return
    ole = olefile.OleFileIO(path, raise_defects=olefile.DEFECT_INCORRECT)
    assert ole.sector_size == SECTOR
    assert ole.openstream('Workbook').read() == data


if __name__ == '__main__':
    main()
