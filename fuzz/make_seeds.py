#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets from the cases of the unit
tests: typed input lines, formats, numbers and OPEN specifiers. Run from any
directory; it rewrites fuzz/corpus/<target>/ (files named after the content's
hash, so running it again adds nothing new)."""
import hashlib
import pathlib
import re
import struct

ROOT = pathlib.Path(__file__).resolve().parent.parent
TESTS = ROOT / "tests" / "unit"
CORPUS = ROOT / "fuzz" / "corpus"

LITERAL = r'"((?:[^"\\]|\\.)*)"'


def unescape(text):
    """The bytes of a C string literal's body."""
    out = bytearray()
    i = 0
    while i < len(text):
        c = text[i]
        if c != "\\":
            out += c.encode("utf-8")
            i += 1
            continue
        i += 1
        c = text[i]
        simple = {"n": 10, "r": 13, "t": 9, "\\": 92, '"': 34, "'": 39, "a": 7, "b": 8, "f": 12, "v": 11}
        if c in simple:
            out.append(simple[c])
            i += 1
        elif c == "x":
            j = i + 1
            while j < len(text) and text[j] in "0123456789abcdefABCDEF":
                j += 1
            out.append(int(text[i + 1:j], 16) & 0xFF)
            i = j
        elif c in "01234567":
            j = i
            while j < len(text) and j < i + 3 and text[j] in "01234567":
                j += 1
            out.append(int(text[i:j], 8) & 0xFF)
            i = j
        else:
            out += c.encode()
            i += 1
    return bytes(out)


def joined_literal(source, pattern):
    """Adjacent literals ("a" "b") are one string, as in C."""
    return [unescape("".join(re.findall(LITERAL, m))) for m in re.findall(pattern, source, re.S)]


def read(name):
    return (TESTS / name).read_text()


def write(target, seeds):
    folder = CORPUS / target
    folder.mkdir(parents=True, exist_ok=True)
    for seed in seeds:
        (folder / hashlib.sha1(seed).hexdigest()[:16]).write_bytes(seed)
    print(f"{target}: {len(set(seeds))} seeds")


def typed_inputs(*files):
    # {"Name", "typed" "more", {...}
    typed = []
    for f in files:
        for m in re.finditer(r'\{"\w+",\s*((?:' + LITERAL + r'\s*)+),', read(f)):
            typed.append(unescape("".join(re.findall(LITERAL, m.group(1)))))
    return typed


def formats(*files):
    found = set()
    for f in files:
        for m in re.findall(r'"(\((?:[^"\\]|\\.)*)"', read(f)):
            found.add(unescape(m))
    return sorted(found)


def list_read():
    seeds = []
    for text in typed_inputs("list_input_test.cpp", "record_input_test.cpp"):
        seeds.append(b"\x00" + text)
        seeds.append(b"\x01" + text)  # non-advancing
    seeds.append(b"\x00" + b"1 2 3 T 1.5 2.5 (1,2) (3,4) a 'bcd' \"efg\"\r\n")
    seeds.append(b"\x04" + b" 1 2 / \r\n3*7,2*,'x''y'\r\n")
    return seeds


def formatted_read():
    seeds = []
    src = read("formatted_input_test.cpp")
    for m in re.finditer(r'\{"\w+",\s*((?:' + LITERAL + r'\s*)+),\s*\{\{' + LITERAL, src):
        typed = unescape("".join(re.findall(LITERAL, m.group(1))))
        fmt = unescape(m.group(m.lastindex))
        seeds.append(b"\x00" + fmt + b"\x00" + typed)
    seeds.append(b"\x00(I4,F8.2,A10,L2,E12.4,2F6.1,I3,I5,2D10.3,A1,L1)\x00"
                 b"  12   3.50abcdefghij T  1.2500E+02 1.5-2.0  7  300 1.0D0 2.0D0xF\r\n")
    return seeds


def formatted_write():
    seeds = []
    items = (struct.pack("<Bi", 2, 42) + struct.pack("<Bd", 7, -12.375) + struct.pack("<BB", 10, 5) + b"abcde"
             + struct.pack("<Bi", 5, 1) + struct.pack("<Bff", 8, 1.5, -2.0) + struct.pack("<Bf", 6, 3.0e-5))
    for fmt in formats("formatted_output_test.cpp", "format_compile_test.cpp", "format_interpreter_test.cpp"):
        seeds.append(b"\x00" + fmt + b"\x00" + items)
    seeds.append(b"\x01\x00" + items)  # list-directed
    seeds.append(b"\x26(' ',I5,$)\x00" + items)
    return seeds


def number_parse():
    seeds = []
    src = read("number_parse_test.cpp")
    texts = set()
    for m in re.findall(r'\{"[^"]*",\s*' + LITERAL, src):
        texts.add(unescape(m))
    for text in sorted(texts):
        seeds.append(b"\x08" + text)                      # integer, Int4
        seeds.append(b"\x06\x00\x00\x00" + text)          # F real, Real8
        seeds.append(b"\x03\x00\x00" + text)              # decimal_to_binary
        if text[:1] in (b".", b"T", b"F", b"t", b"f"):
            seeds.append(b"\x09" + text)                  # logical, Log4
    seeds.append(b"\x02\x01\x04\x06" + b"1.5E+3")         # E form, k = 2, d = 3
    return seeds


def character():
    seeds = []
    words = []
    for line in read("character_test.cpp").splitlines():
        if line.lstrip().startswith(("//", "#")):
            continue
        words += [unescape(m) for m in re.findall(LITERAL, line) if 0 < len(m) < 40]
    words = sorted(set(words))[:40] or [b"abc"]
    for i, w in enumerate(words):
        other = words[(i + 7) % len(words)]
        head = bytes([len(w) - 1]) + w + bytes([len(other) - 1]) + other
        ops = bytes([0, 0, 1, 1, 1, 2, 3,   # assign
                     7, 0, 1, 3, 3, 0,      # compare
                     8, 0, 1, 5, 1, 0,      # index
                     9, 0, 1, 5, 2, 1,      # scan and verify
                     10, 0, 5,              # len_trim
                     5, 2, 0, 1, 2, 1, 1, 3,  # concat_new of two
                     1, 0, 202, 3, 1, 1, 2])  # checked assignment out of range
        seeds.append(head + ops)
    return seeds


OPEN_ORDER = ["file", "status", "access", "form", "recl", "blank", "position", "action", "delim", "pad",
              "buffer_size", "carriage_control", "iofocus", "mode", "share", "title"]


def open_seeds():
    seeds = []
    src = read("open_test.cpp")
    for group in sorted(set(re.findall(r'\{(\.[a-z_]+ = [^{}]*)\}', src))):
        fields = dict(re.findall(r'\.([a-z_]+) = ("(?:[^"\\]|\\.)*"|[^,]+)', group))
        given = 0
        body = b""
        for bit, key in enumerate(OPEN_ORDER):
            if key not in fields:
                continue
            given |= 1 << bit
            value = fields[key].strip()
            if key in ("recl", "buffer_size", "iofocus"):
                body += struct.pack("<i", 80 if key == "recl" else 1024)
            elif value.startswith('"'):
                body += unescape(value[1:-1]) + b"\x00"
            else:
                body += b"s.dat\x00"
        seeds.append(struct.pack("<HB", given, 0) + body + b"\x02")
    # A scratch file, then a second OPEN of the same unit on a named file.
    seeds.append(struct.pack("<HB", 0b10, 0) + b"SCRATCH\x00" + struct.pack("<HB", 0b1, 0) + b"b.dat\x00" + b"\x00")
    return seeds


def format_compile():
    return [b"\x05" + f for f in formats("format_compile_test.cpp", "format_interpreter_test.cpp",
                                          "formatted_output_test.cpp", "formatted_input_test.cpp")]


# The differential targets (diff_*): an options byte, then for the READ
# targets the item list (a count byte, 0 for the target's default list, and
# a kind byte per item), then what the single-copy target takes.
READ_KINDS = {"I1": 0, "I2": 1, "I4": 2, "L1": 3, "L2": 4, "L4": 5, "R4": 6, "R8": 7, "X8": 8, "X16": 9}


def read_kind(name):
    """The kind byte of a test's item: a character item of n takes the
    smallest of the 1, 7 and 300 long variables that holds it."""
    m = re.fullmatch(r"chars\((\d+)\)", name)
    if m:
        n = int(m.group(1))
        return 10 if n <= 1 else 11 if n <= 7 else 12
    return READ_KINDS[name]


def split_cases():
    """The cases of the tests that put every split point of a record at the
    end of a buffer load: (record, format or None, item kinds)."""
    cases = []
    src = read("input_speed_paths_test.cpp")
    for m in re.finditer(r'\{"\w+",\s*' + LITERAL + r',\s*(nullptr|' + LITERAL + r'),\s*\{([^{}]*)\}', src):
        record = unescape(m.group(1))
        fmt = None if m.group(2) == "nullptr" else unescape(m.group(3))
        kinds = [read_kind(k.strip()) for k in m.group(4).split(",") if k.strip()]
        cases.append((record, fmt, kinds))
    return cases


def item_list(kinds):
    return bytes([len(kinds)] + kinds)


def diff_list_read():
    seeds = []
    for text in typed_inputs("list_input_test.cpp"):
        seeds.append(b"\x00\x00" + text)
        seeds.append(b"\x21\x00" + text)  # non-advancing, no final line end
    for record, fmt, kinds in split_cases():
        if fmt is not None:
            continue
        # The value at the start of the file, and again pushed across the
        # first refill of the 37-byte stretches by blanks before it.
        seeds.append(b"\x00" + item_list(kinds + [2]) + record + b"\r\n7\r\n")
        seeds.append(b"\xA0" + item_list(kinds + [2]) + b" " * 33 + record + b"\r\n7")
    seeds.append(b"\x00\x04\x07\x07\x06\x02" + b"1.5 2.5e3,-0.125 17\n2*0.1 , 3\n")
    return seeds


def diff_formatted_read():
    seeds = []
    for seed in formatted_read():
        seeds.append(seed[:1] + b"\x00" + seed[1:])
    for record, fmt, kinds in split_cases():
        if fmt is None:
            continue
        seeds.append(b"\x00" + item_list(kinds) + fmt + b"\x00" + record + b"\r\n7\r\n")
        # A line of 35 first: the record starts just before the first refill.
        seeds.append(b"\xC0" + item_list(kinds) + fmt + b"\x00" + b"0" * 35 + b"\r\n" + record)
    return seeds


def write_items():
    """One WRITE of every item kind, a statement break (the next statement
    non-advancing), then more integers and a real."""
    return (struct.pack("<Bb", 0, -7) + struct.pack("<Bh", 1, 300) + struct.pack("<Bi", 2, 42)
            + struct.pack("<Bb", 3, 1) + struct.pack("<Bh", 4, 0) + struct.pack("<Bi", 5, 1)
            + struct.pack("<Bf", 6, 3.0e-5) + struct.pack("<Bd", 7, -12.375) + struct.pack("<Bff", 8, 1.5, -2.0)
            + struct.pack("<Bdd", 9, 1e300, -0.1) + struct.pack("<BB", 10, 5) + b"abcde"
            + struct.pack("<BB", 11, 3) + b"x'y" + b"\x0c\x01"
            + struct.pack("<Bi", 2, -2147483648) + struct.pack("<Bi", 2, 7) + struct.pack("<Bd", 7, 0.1))


def diff_formatted_write():
    seeds = []
    for seed in formatted_write():
        if seed[:1] == b"\x00":
            seeds.append(seed)
    seeds.append(b"\x00(I12,F10.3,E12.4E3,G15.7,L3,A,1X,I0)\x00" + write_items())
    seeds.append(b"\x08\x13(3I7/)\x00" + write_items())  # RECL=20
    return seeds


def diff_list_write():
    items = write_items()
    nan_and_infinity = struct.pack("<BI", 6, 0x7FC00000) + struct.pack("<BQ", 7, 0xFFF0000000000000)
    return [b"\x00" + items, b"\x01" + items, b"\x04" + items, b"\x10" + items,
            b"\x08\x1d" + items,  # RECL=30
            b"\x02" + items + nan_and_infinity]


# Operation codes of fuzz/targets/interface.cpp, in the order of its Op
# enumeration, and the places of some units in its unit table.
INTERFACE_OPS = {name: code for code, name in enumerate(
    ["begin_read", "begin_write", "nest_writes", "write_int1", "write_int2", "write_int4", "write_log1",
     "write_log2", "write_log4", "write_real4", "write_real8", "write_complex8", "write_complex16", "write_char",
     "write_char_fixed", "read_int1", "read_int2", "read_int4", "read_log1", "read_log2", "read_log4",
     "read_real4", "read_real8", "read_complex8", "read_complex16", "read_char", "end_read", "end_write", "open",
     "rewind", "data_file", "repeat_items"])}
UNIT_1, UNIT_2, UNIT_5, UNIT_6, UNIT_32768, DEFAULT_READ, DEFAULT_WRITE = 0, 1, 4, 5, 9, 11, 12
ABSENT = b"\x00"


def op(name, *parts):
    return bytes([INTERFACE_OPS[name]]) + b"".join(bytes(p) if isinstance(p, list) else p for p in parts)


def text(value, terminated=False):
    """A raw text argument, passed with its exact length or as -1."""
    return bytes([0x07 if terminated else 0x03, len(value)]) + value


def open_unit(unit, file_name, status):
    # FILE= and STATUS= given; RECL, BUFFERSIZE and IOFOCUS bytes; errors handled.
    return op("open", [unit], struct.pack("<H", 0b11), text(file_name), text(status), [0, 0, 1, 1])


def write_all_kinds():
    return (op("write_int1", struct.pack("<i", -7)) + op("write_int2", struct.pack("<i", 300))
            + op("write_int4", struct.pack("<i", 123456)) + op("write_log1", [1]) + op("write_log2", [0, 0])
            + op("write_log4", struct.pack("<i", 1)) + op("write_real4", struct.pack("<f", 2.5))
            + op("write_real8", struct.pack("<d", -0.125)) + op("write_complex8", struct.pack("<ff", 1.0, -2.0))
            + op("write_complex16", struct.pack("<dd", 3.5, 4.25)) + op("write_char", [0, 5], b"ab'cd")
            + op("write_char_fixed", [0, 0]))


def read_all_kinds():
    names = ["read_int1", "read_int2", "read_int4", "read_log1", "read_log2", "read_log4", "read_real4",
             "read_real8", "read_complex8", "read_complex16"]
    return b"".join(op(n, [0]) for n in names) + op("read_char", [0, 4])


def interface():
    record = b"1 -2 300 T F .TRUE. 2.5 -1.0D2 (1,2) (3,4) 'abc'\r\n7 8\r\n"
    connect = op("data_file", [0], [len(record)], record) + open_unit(UNIT_1, b"d.dat", b"OLD")
    seeds = [
        # A list-directed WRITE of every kind, to the console and to the default unit.
        b"\x00" + op("begin_write", [UNIT_6], ABSENT, ABSENT, [1]) + write_all_kinds() + op("end_write"),
        b"\x01" + op("begin_write", [DEFAULT_WRITE], ABSENT, ABSENT, [0]) + write_all_kinds() + op("end_write"),
        # A formatted, non-advancing WRITE.
        b"\x00" + op("begin_write", [UNIT_6], text(b"(I5,2F8.3,A,L2)", True), text(b"NO"), [1])
        + op("write_int4", struct.pack("<i", 42)) + op("write_complex8", struct.pack("<ff", 1.5, 2.5))
        + op("write_char", [0, 3], b"xyz") + op("write_log4", struct.pack("<i", 0)) + op("end_write"),
        # WRITE to a file, REWIND, READ it back.
        b"\x00" + open_unit(UNIT_1, b"e.dat", b"UNKNOWN") + op("begin_write", [UNIT_1], ABSENT, ABSENT, [1])
        + write_all_kinds() + op("end_write") + op("rewind", [UNIT_1], [0x10])
        + op("begin_read", [UNIT_1], ABSENT, ABSENT, [0], [7]) + read_all_kinds() + op("end_read"),
        # A READ of the default unit, which meets the end of file at once.
        b"\x00" + op("begin_read", [DEFAULT_READ], ABSENT, ABSENT, [0], [1]) + op("read_real4", [0])
        + op("end_read"),
        # A list-directed READ of every kind from a file.
        b"\x00" + connect + op("begin_read", [UNIT_1], ABSENT, ABSENT, [0], [7]) + read_all_kinds() + op("end_read"),
        # A formatted, non-advancing READ with SIZE=.
        b"\x00" + connect + op("begin_read", [UNIT_1], text(b"(I2,I3,I4,A3)"), text(b"NO"), [1], [7])
        + op("read_int4", [0]) + op("read_int2", [0]) + op("read_int4", [0]) + op("read_char", [0, 3])
        + op("end_read"),
        # A WRITE inside a WRITE, as a function called by an output list does.
        b"\x00" + op("begin_write", [UNIT_6], ABSENT, ABSENT, [1]) + op("write_int4", struct.pack("<i", 1))
        + op("begin_write", [UNIT_6], text(b"(A)"), ABSENT, [1]) + op("write_char", [0, 2], b"in")
        + op("end_write") + op("write_real4", struct.pack("<f", 3.0)) + op("end_write"),
        # Descriptors that grow past their first 20000 bytes, one inside the
        # other, and a format too long for the cache.
        b"\x00" + op("begin_write", [UNIT_6], ABSENT, ABSENT, [1])
        + op("repeat_items", [2], struct.pack("<Hidd", 2046, 0, 1.0, 2.0), [0, 3], b"abc")
        + op("begin_write", [UNIT_6], bytes([3, 0xFF, 3]) + b"I2,", ABSENT, [1])
        + op("repeat_items", [3], struct.pack("<Hidd", 1500, 0, 1.0, 2.0), [0, 7], b"xyzzy12")
        + op("end_write") + op("write_int4", struct.pack("<i", 77)) + op("end_write"),
        # Nesting past the limit of saved statements.
        b"\x00" + op("nest_writes", [13], [UNIT_6, 1] * 14) + op("write_int4", struct.pack("<i", 9))
        + op("end_write") * 15,
        # Statements begun between the items of a READ: a READ of another
        # file, and a WRITE to the console.
        b"\x00" + connect + op("data_file", [1], [7], b"4 5 6\r\n") + open_unit(UNIT_2, b"e.dat", b"OLD")
        + op("begin_read", [UNIT_1], ABSENT, ABSENT, [0], [7]) + op("read_int4", [0])
        + op("begin_read", [UNIT_2], text(b"(I2)"), ABSENT, [0], [7]) + op("read_int4", [0]) + op("end_read")
        + op("read_int2", [0]) + op("begin_write", [UNIT_6], ABSENT, ABSENT, [1])
        + op("write_int4", struct.pack("<i", 3)) + op("end_write") + op("read_int4", [0]) + op("end_read"),
        # Out of order: a READ begun between the items of a READ; an item and
        # end calls with no statement; io_end_read ending a WRITE; an illegal
        # unit returned as a status.
        b"\x00" + connect + op("begin_read", [UNIT_1], ABSENT, ABSENT, [0], [7]) + op("read_int4", [0])
        + op("begin_read", [UNIT_5], ABSENT, ABSENT, [0], [7]) + op("read_int4", [0]) + op("end_read")
        + op("read_int4", [0]) + op("end_read"),
        b"\x00" + op("write_int4", struct.pack("<i", 5)) + op("end_write") + op("end_write") + op("read_int4", [0])
        + op("end_read"),
        b"\x00" + op("begin_write", [UNIT_6], ABSENT, ABSENT, [1]) + op("write_int4", struct.pack("<i", 5))
        + op("end_read") + op("begin_write", [UNIT_32768], ABSENT, ABSENT, [0x7F]) + op("end_write"),
    ]
    return seeds


if __name__ == "__main__":
    write("list_read", list_read())
    write("formatted_read", formatted_read())
    write("formatted_write", formatted_write())
    write("number_parse", number_parse())
    write("character", character())
    write("open", open_seeds())
    write("format_compile", format_compile())
    write("diff_list_read", diff_list_read())
    write("diff_formatted_read", diff_formatted_read())
    write("diff_formatted_write", diff_formatted_write())
    write("diff_list_write", diff_list_write())
    write("interface", interface())
