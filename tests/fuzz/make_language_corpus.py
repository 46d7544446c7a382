#!/usr/bin/env python3
"""Writes the seed corpus of the language fuzz target: the Davave lines of
the project's own tests (the scripts the console and interpreter tests run),
one seed file per script, into the directory given as the argument."""
import ast
import hashlib
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SOURCES = ["tests/interp", "tests/builtins", "tests/compiled", "tests/translate",
           "tests/processing", "tests/cube", "tests/analysis", "tests/app"]

# A run of adjacent C++ string literals (concatenated by the compiler).
LITERAL = r'"(?:[^"\\\n]|\\.)*"'
RUN = re.compile(r'(?:%s\s*)+' % LITERAL)
# What a line of the language looks like: a call, an assignment, a block.
STATEMENT = re.compile(r'^\s*(print|[A-Za-z_][A-Za-z0-9_]*\s*(=|,|\(|\[)|for|while|if|'
                       r'function|procedure|[{}])')


def literal_text(run):
    text = ""
    for piece in re.findall(LITERAL, run):
        try:
            text += ast.literal_eval(piece)
        except (ValueError, SyntaxError):
            return None
    return text


def scripts(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        source = f.read()
    for match in RUN.finditer(source):
        text = literal_text(match.group(0))
        if not text:
            continue
        lines = [l for l in text.split("\n") if l.strip()]
        if lines and any(STATEMENT.match(l) for l in lines):
            yield "\n".join(lines) + "\n"


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_language_corpus.py DIRECTORY")
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    written = 0
    for directory in SOURCES:
        full = os.path.join(ROOT, directory)
        if not os.path.isdir(full):
            continue
        for name in sorted(os.listdir(full)):
            if not name.endswith((".cpp", ".h")):
                continue
            for script in scripts(os.path.join(full, name)):
                data = script.encode("latin-1", errors="replace")[:4096]
                seed = os.path.join(out, hashlib.sha1(data).hexdigest())
                if not os.path.exists(seed):
                    with open(seed, "wb") as f:
                        f.write(data)
                    written += 1
    print("%d seeds written to %s" % (written, out))


if __name__ == "__main__":
    main()
