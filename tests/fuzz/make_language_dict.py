#!/usr/bin/env python3
"""Writes a libFuzzer dictionary for the language fuzz target: the names of
the built-in functions (with their opening parenthesis) and procedures
(with a blank) from the built-in lists, their options, the keywords and the
operators of the scanner, so that mutations reach the built-ins by name.

Usage: make_language_dict.py OUTPUT.dict   (then -dict=OUTPUT.dict)"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TABLES = os.path.join(ROOT, "builtins", "tables")
LINE = re.compile(r"^- \d+ `([A-Za-z0-9_]+)` \d+-\d+: [a-z ]+(?:; (.*))?$")

WORDS = ["if ", "else ", "for ", "while(", "return ", "function ", "procedure ",
         "begin", "end", "endfor", " do ", " then ", "break", "exit",
         " and ", " or ", " eq ", " ne ", " ge ", " le ", " gt ", " lt ",
         "==", "!=", ">=", "<=", "&&", "||", "+=", "-=", "*=", "/=", "++", "--",
         "//", "/*", "*/", "[", "]", ":", "*", "{", "}", ";", ",", "#", "^",
         "1e308", "-2147483648", "2147483647", "nan", "inf", "1i", "0.5",
         "tmpmem", "naxis1", "naxis2", "plotdevice", "method", "pi",
         "\"", "\\\"", "%s", "%n", "&"]


def escape(text):
    return "".join("\\x%02x" % ord(c) if c in '"\\' or not 32 <= ord(c) < 127 else c
                   for c in text)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_language_dict.py OUTPUT.dict")
    entries = []
    for list_name, suffix in (("functions.txt", "("), ("procedures.txt", " ")):
        with open(os.path.join(TABLES, list_name), encoding="utf-8") as f:
            for line in f:
                match = LINE.match(line.strip())
                if not match:
                    continue
                entries.append(match.group(1) + suffix)
                for option in (match.group(2) or "").split():
                    entries.append("," + option)
    entries += WORDS
    seen = set()
    with open(sys.argv[1], "w", encoding="ascii") as out:
        for entry in entries:
            if entry in seen:
                continue
            seen.add(entry)
            out.write('"%s"\n' % escape(entry))
    print("%d entries written to %s" % (len(seen), sys.argv[1]))


if __name__ == "__main__":
    main()
