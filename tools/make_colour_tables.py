#!/usr/bin/env python3
"""Writes display/colourTableData.cpp: the 42 stored colour tables.

Each table is known by its colour at nine indices (0, 32, ..., 224, 255).
The entries in between are made here from those samples:
- smooth tables are piecewise linear between neighbouring samples
  (rounded to the nearest integer, halves up);
- piecewise-constant tables get exactly their number of runs of equal
  entries: the 256 indices are cut into runs of (nearly) equal length, a run
  that holds a sample takes its colour, and a run between samples takes the
  linear blend of its neighbours' samples at its centre, or, where that would
  repeat a neighbouring run's colour, the next colour of the table's own
  samples that does not;
- "flag" changes at every index among its three sample colours.

Run:  python3 tools/make_colour_tables.py [OUTPUT]
(OUTPUT defaults to display/colourTableData.cpp in the source tree). The
script checks its tables; the display tests check that the committed file is
what the script writes.
"""
import os
import sys

INDICES = [0, 32, 64, 96, 128, 160, 192, 224, 255]

# name: nine (red, green, blue) samples, in the order the tables are stored.
SAMPLES = [
    ("alex", "255,255,0 163,12,0 244,185,185 97,0,179 0,70,157 0,159,3 0,236,0 0,198,0 255,255,0"),
    ("backgr", "0,0,0 129,129,129 0,0,255 0,129,125 0,255,0 129,255,0 255,255,0 255,125,0 255,0,0"),
    ("bl", "0,0,0 0,0,32 1,1,64 5,5,96 16,16,128 40,40,160 82,82,192 152,152,224 255,255,255"),
    ("flag", "0,0,0 250,250,250 250,250,250 250,250,250 250,250,250 250,250,250 250,250,250 250,250,250 0,125,250"),
    ("halley", "0,0,0 0,255,0 0,255,0 255,0,0 0,255,0 252,185,0 255,0,180 120,0,220 0,0,0"),
    ("heat", "0,0,0 96,32,0 192,64,0 255,96,0 255,128,0 255,160,0 255,192,81 255,224,177 255,255,255"),
    ("idl11", "0,0,0 0,123,123 0,255,255 0,126,255 0,0,255 129,0,255 255,0,255 255,0,124 255,0,0"),
    ("idl12", "0,0,0 0,255,0 0,255,168 0,0,255 255,0,220 255,0,128 255,0,0 220,220,220 255,255,255"),
    ("idl14", "0,0,0 0,0,0 0,0,0 0,0,0 63,0,0 181,1,1 251,2,2 255,70,30 255,255,255"),
    ("idl15", "0,0,0 161,32,63 64,64,127 96,96,191 128,128,255 160,160,119 192,192,15 224,224,137 255,255,255"),
    ("idl2", "0,0,0 24,240,0 216,48,0 237,0,41 216,0,108 192,0,174 168,0,241 160,32,255 255,255,255"),
    ("idl4", "0,0,0 0,0,66 0,100,100 0,150,50 120,100,0 208,36,0 224,110,0 240,184,0 255,255,0"),
    ("idl5", "0,0,0 0,0,166 81,0,174 164,0,0 255,81,0 255,163,0 255,255,51 255,255,154 255,255,255"),
    ("idl6", "0,0,0 121,0,0 243,0,0 134,127,0 0,255,7 0,126,131 0,0,255 0,0,126 0,0,0"),
    ("ikon", "0,0,0 0,0,144 0,0,0 84,0,144 84,0,0 168,0,144 168,0,0 252,0,144 252,252,252"),
    ("imtoolrgb", "0,0,0 97,0,0 194,0,0 0,33,0 0,131,0 0,228,0 0,0,67 0,0,164 255,255,255"),
    ("isophot", "0,0,0 0,24,255 0,218,255 0,255,95 225,255,0 254,137,0 255,0,0 255,255,255 255,255,255"),
    ("light", "0,1,0 7,33,119 103,65,162 198,97,189 233,129,207 248,161,222 254,193,235 255,225,246 255,0,255"),
    ("lnspiral", "0,0,0 120,0,220 255,0,180 252,185,0 0,255,0 120,200,255 255,180,255 0,255,0 0,0,0"),
    ("manycol", "89,89,89 0,176,0 0,225,0 89,89,89 255,0,0 0,225,0 114,200,236 255,0,0 185,0,185"),
    ("mousse", "0,0,0 0,0,68 0,0,136 68,0,136 136,0,136 204,0,0 255,0,0 255,238,0 255,255,255"),
    ("pastel", "0,0,0 117,7,138 161,19,94 188,35,67 207,56,48 222,85,33 235,125,20 246,180,9 255,253,0"),
    ("pseudo1", "0,0,255 21,3,217 48,23,180 78,41,144 111,9,110 145,150,77 181,16,47 218,97,20 255,255,0"),
    ("pseudo2", "79,74,57 183,210,164 170,148,131 160,210,122 233,148,186 225,248,116 199,255,188 95,76,142 222,210,200"),
    ("rainbow", "0,0,42 59,0,205 0,85,131 0,171,0 0,248,0 33,207,0 250,255,0 175,0,0 255,255,255"),
    ("rainbow1", "0,0,42 59,0,205 0,85,144 0,171,42 0,248,0 181,207,0 255,255,0 249,0,0 187,0,0"),
    ("rainbow2", "0,0,0 255,0,255 0,0,255 0,255,255 0,255,0 255,255,0 255,127,0 255,0,0 255,248,248"),
    ("rainbow3", "0,0,0 0,24,255 0,218,255 0,255,96 225,255,0 254,137,0 255,0,0 255,18,255 255,255,255"),
    ("rainbow4", "0,0,3 0,0,129 0,0,255 0,225,255 0,255,13 253,228,0 255,18,0 255,18,255 255,255,255"),
    ("random", "0,0,0 0,255,0 255,180,255 120,200,255 0,255,0 252,185,0 255,0,180 120,0,220 0,0,0"),
    ("random1", "0,0,42 59,0,205 0,85,144 0,171,42 0,248,0 181,207,0 255,255,0 249,0,0 201,0,0"),
    ("random2", "0,0,0 1,200,1 0,200,160 60,120,255 160,1,160 255,120,0 251,217,0 255,255,255 255,255,255"),
    ("random3", "0,0,0 0,0,180 0,0,255 0,255,255 0,255,0 252,185,0 255,0,0 255,120,255 255,255,255"),
    ("random4", "0,0,0 0,0,220 255,0,255 255,120,0 251,217,0 0,255,0 120,200,255 200,120,255 255,255,255"),
    ("real", "2,1,0 66,33,0 130,65,0 194,97,0 255,129,2 255,161,66 255,193,130 255,225,194 255,255,255"),
    ("smooth", "0,0,255 138,0,117 255,10,0 254,93,0 253,164,0 251,205,0 199,183,0 64,58,0 0,0,0"),
    ("staircase", "1,1,80 33,33,160 65,65,240 12,80,12 44,160,44 76,240,76 120,23,23 200,55,55 255,255,255"),
    ("stairs8", "195,0,255 255,0,255 0,0,255 0,255,0 255,255,0 255,127,0 255,0,0 255,255,255 255,255,255"),
    ("stairs9", "0,0,0 155,0,121 200,0,0 236,167,95 0,145,0 0,246,0 0,255,255 0,177,255 0,0,255"),
    ("standard", "1,1,85 33,33,149 65,65,213 12,107,12 44,171,44 76,235,76 129,23,23 193,55,55 255,86,86"),
    ("velmap", "0,0,255 0,64,255 0,201,255 0,255,211 66,255,61 215,255,0 255,199,0 255,61,0 255,0,0"),
    ("sauron", "0,0,0 0,0,191 51,109,255 116,237,255 8,230,0 255,235,0 255,104,0 248,62,62 229,229,229"),
]

# Piecewise-constant tables and their number of runs of equal entries.
RUNS = {"random": 62, "random1": 30, "random2": 23, "random3": 20, "random4": 22,
        "halley": 61, "lnspiral": 62, "manycol": 29, "mousse": 57, "idl12": 20,
        "stairs9": 10}


def parse(text):
    return [tuple(int(v) for v in triple.split(",")) for triple in text.split()]


def blend(samples, x2):
    """Linear blend of the samples at position x2 / 2 (x2 in half indices)."""
    for k in range(len(INDICES) - 1):
        a, b = INDICES[k], INDICES[k + 1]
        if 2 * a <= x2 <= 2 * b:
            d = 2 * (b - a)
            t = x2 - 2 * a
            return tuple((ca * (d - t) * 2 + cb * t * 2 + d) // (2 * d)
                         for ca, cb in zip(samples[k], samples[k + 1]))
    raise ValueError(x2)


def smooth(samples):
    return [blend(samples, 2 * i) for i in range(256)]


def stepped(name, samples, runs):
    bounds = [(k * 256 + runs // 2) // runs for k in range(runs + 1)]
    run_of = [0] * 256
    for k in range(runs):
        for i in range(bounds[k], bounds[k + 1]):
            run_of[i] = k
    fixed = {}
    for index, colour in zip(INDICES, samples):
        k = run_of[index]
        if fixed.get(k, colour) != colour:
            sys.exit(f"{name}: two samples in run {k}")
        fixed[k] = colour
    palette = []
    for c in samples:
        if c not in palette:
            palette.append(c)
    colours = []
    for k in range(runs):
        if k in fixed:
            c = fixed[k]
        else:
            avoid = {colours[-1]} if colours else set()
            if k + 1 in fixed:
                avoid.add(fixed[k + 1])
            c = blend(samples, bounds[k] + bounds[k + 1] - 1)
            if c in avoid:
                choices = [p for p in palette[k % len(palette):] + palette if p not in avoid]
                if not choices:
                    sys.exit(f"{name}: no colour for run {k}")
                c = choices[0]
        if colours and colours[-1] == c:
            sys.exit(f"{name}: runs {k - 1} and {k} share a colour")
        colours.append(c)
    return [colours[run_of[i]] for i in range(256)]


def flag(samples):
    black, white, blue = samples[0], samples[1], samples[8]
    table = []
    for i in range(256):
        if i == 0:
            table.append(black)
        elif i % 2 == 0:
            table.append(white)
        elif i % 4 == 3 and i != 255:
            table.append(black)
        else:
            table.append(blue)
    return table


def run_count(table):
    return 1 + sum(1 for i in range(1, 256) if table[i] != table[i - 1])


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "display", "colourTableData.cpp")
    tables = []
    for name, text in SAMPLES:
        samples = parse(text)
        assert len(samples) == 9, name
        if name == "flag":
            table = flag(samples)
            assert all(table[i] != table[i - 1] for i in range(1, 256))
            assert len(set(table)) == 3
        elif name in RUNS:
            table = stepped(name, samples, RUNS[name])
            assert run_count(table) == RUNS[name], name
        else:
            table = smooth(samples)
        for index, colour in zip(INDICES, samples):
            assert table[index] == colour, (name, index)
        tables.append((name, table))
    assert len(tables) == 42

    lines = [
        "// Generated by tools/make_colour_tables.py; do not edit by hand.",
        "// The stored colour tables: 42 tables of 256 (red, green, blue) triples,",
        "// interleaved, in the order of storedColourTableNames.",
        '#include "colourTables.h"',
        "",
        "const char *const storedColourTableNames[storedColourTableCount] = {",
    ]
    for name, _ in tables:
        lines.append(f'    "{name}",')
    lines.append("};")
    lines.append("")
    lines.append("const unsigned char storedColourTableData[storedColourTableCount * 768] = {")
    for name, table in tables:
        lines.append(f"    // {name}")
        for row in range(0, 256, 8):
            cells = ", ".join(f"{r}, {g}, {b}" for r, g, b in table[row:row + 8])
            lines.append(f"    {cells},")
    lines.append("};")
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
