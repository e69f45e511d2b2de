"""What lunet leaves in its two files, for checking them after any exit.

Both files are connected before the first READ and every record is written
after the third, so a run that ends early leaves them as they were (created
empty when they did not exist) and a complete run leaves 18 records in each.
The records of neformatirano.dat never depend on the input; in
formatirano.dat six records hold the three values read, once written
list-directed and once through a format, which must agree with each other.
"""

LINE = b"_" * 56

NEFORMATIRANO = b"".join(b" " + r + b"\r\n" for r in [
    b"neformatiran citanje promenljivih", b"123456789", LINE, b"neformatiran ispis",
    b"ime1*5", b"12345", b"ime2*6", b"123456", b"ime3*3", b"123", LINE, b"formatiran ispis",
    b"ime1*5 ispisano u formatu a5", b"12345", b"ime2*6 ispisano u formatu a3", b"123",
    b"ime3*3 ispisano u formatu a7", b"    123"])

# formatirano.dat with None where a record holds a value read.
_FORMATIRANO_FIXED = [
    b"formatirano citanje promenljivih", b"123456789", LINE, b"neformatiran ispis",
    b"ime4*5 procitano u formatu a5", None, b"ime4*6 procitano u formatu a3", None,
    b"ime6*3 procitano u formatu a7", None, LINE, b"formatiran ispis",
    b"ime4*5 procitano u formatu a5, pa ispisano u formatu a5", None,
    b"ime5*6 procitano u formatu a3, pa ispisano u formatu a3", None,
    b"ime6*3 procitano u formatu a7, pa ispisano u formatu a7", None]


def formatirano_problem(data):
    """None when data is a complete formatirano.dat, else what is wrong.

    A value may hold any byte but a line feed, a carriage return among them,
    so the records are found by their fixed lengths rather than by splitting."""
    # The values: ime4 (5 characters), ime5 (6), ime6 (3).
    lengths = {5: 5, 7: 6, 9: 3, 13: 5, 15: 3, 17: 7}
    records, at = [], 0
    for index, fixed in enumerate(_FORMATIRANO_FIXED):
        size = 1 + (len(fixed) if fixed is not None else lengths[index])
        record, end = data[at:at + size], data[at + size:at + size + 2]
        if len(record) < size or end != b"\r\n" or record[:1] != b" ":
            return f"record {index + 1} is not a blank, {size - 1} characters and CR LF"
        if fixed is not None and record[1:] != fixed:
            return f"record {index + 1} is {record!r}"
        records.append(record[1:])
        at += size + 2
    if at != len(data):
        return f"{len(data) - at} bytes after the 18th record"
    ime4, ime5, ime6 = records[5], records[7], records[9]
    if ime5[3:] != b"   ":
        return f"ime5 read with A3 is {ime5!r}: its last three characters are not blanks"
    if records[13] != ime4 or records[15] != ime5[:3] or records[17] != b"    " + ime6:
        return "the formatted copies of the values differ from the list-directed ones"
    return None
