#!/usr/bin/python3
"""Independent check of a ZIP archive with Python's zipfile.

Prints "comment<TAB>text" (line feeds as \\n), then one line per member:
"member<TAB>name<TAB>flags<TAB>method<TAB>external<TAB>size<TAB>YYYY-MM-DD hh:mm:ss".
Exits 1 when a member's CRC is wrong. With --extract DIR the members are
also extracted there.
"""
import sys
import zipfile


def main():
    path = sys.argv[1]
    with zipfile.ZipFile(path) as archive:
        bad = archive.testzip()
        print("comment\t" + archive.comment.decode("utf-8").replace("\n", "\\n"))
        for info in archive.infolist():
            stamp = "%04d-%02d-%02d %02d:%02d:%02d" % info.date_time
            print("member\t%s\t%d\t%d\t%d\t%d\t%s" % (info.filename, info.flag_bits,
                  info.compress_type, info.external_attr, info.file_size, stamp))
        if "--extract" in sys.argv:
            archive.extractall(sys.argv[sys.argv.index("--extract") + 1])
    if bad:
        print("bad\t" + bad)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
