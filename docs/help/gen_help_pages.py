#!/usr/bin/env python3
"""Makes the help pages of the built-ins from the built-in lists and the
page sources.

The calling forms of every page come from the lists the registry's tables
are generated from (builtins/tables), so a page shows exactly the argument
counts, types and options the argument check accepts. What a built-in does
comes from its source file, docs/help/functions/NAME.txt or
docs/help/procedures/NAME.txt:

    One-sentence summary.

    Description paragraphs, separated by blank lines.

    Messages:
    "text" - when it appears.

    Example:
    DAVAVE> input line
    output line

Each page is written twice: NAME.html for the desktop's browser and NAME.txt,
the same text without markup, for the console.

Usage: gen_help_pages.py FUNCTIONS.txt PROCEDURES.txt ALIASES.txt SOURCEDIR OUTDIR
"""
import html
import os
import re
import sys

# The lists are read by the same code that makes the registry's tables (no
# compiled copy of it is left in the source tree).
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "builtins"))
import gen_builtin_tables as tables  # noqa: E402

TYPE_WORDS = [
    ("n", "integer"),
    ("r", "real"),
    ("c", "complex"),
    ("s", "string"),
    ("a", "array"),
    ("f", "FITS file name"),
    ("t", "string array"),
    ("l", "list"),
    ("v", "variable"),
]


def read_rows(path, option_room):
    rows = []
    for name, low, high, masks, options in tables.read_rows(path, option_room):
        # Each argument position's type letters, from its mask.
        words = ["".join(letter for letter, bit in tables.TYPE_BITS.items() if mask & bit) for mask in masks]
        rows.append({"name": name, "min": low, "max": high, "types": words, "masks": masks, "options": options})
    return rows


def read_aliases(path, functions):
    return tables.read_aliases(path, functions)


def read_source(path):
    """The summary, description paragraphs, message lines and example lines
    of a page source; None when the file does not exist."""
    if not os.path.exists(path):
        return None
    with open(path, encoding="utf-8") as f:
        lines = [l.rstrip("\n").rstrip("\r") for l in f]
    part = "text"
    text, messages, example = [], [], []
    for line in lines:
        if line.strip() == "Messages:" and part == "text":
            part = "messages"
        elif line.strip() == "Example:" and part in ("text", "messages"):
            part = "example"
        elif part == "text":
            text.append(line)
        elif part == "messages":
            if line.strip():
                messages.append(line.strip())
        else:
            example.append(line)
    while example and not example[-1].strip():
        example.pop()
    paragraphs, current = [], []
    for line in text:
        if line.strip():
            current.append(line.strip())
        elif current:
            paragraphs.append(" ".join(current))
            current = []
    if current:
        paragraphs.append(" ".join(current))
    summary = paragraphs[0] if paragraphs else ""
    return {"summary": summary, "paragraphs": paragraphs[1:], "messages": messages, "example": example}


def type_text(word):
    words = [w for letter, w in TYPE_WORDS if letter in word]
    if not words:
        return "any"
    return words[0] if len(words) == 1 else ", ".join(words[:-1]) + " or " + words[-1]


def argument_types(row):
    """The type word of each argument position 1..max (positions past the
    listed masks take any type)."""
    return [row["types"][i] if i < len(row["types"]) else "" for i in range(row["max"])]


def call_text(name, row, is_function):
    """The calling forms: one line, optional arguments in brackets."""
    args = ["arg%d" % (i + 1) for i in range(row["max"])]
    required = ", ".join(args[: row["min"]])
    optional = ""
    sep = ", " if row["min"] > 0 else ""
    if row["max"] - row["min"] > 3:
        # Many optional arguments: any number of them up to the last.
        optional = "[%s%s, ..., %s]" % (sep, args[row["min"]], args[-1])
    else:
        for i in range(row["max"] - 1, row["min"] - 1, -1):
            optional = "[" + (", " if i > 0 else "") + args[i] + optional + "]"
    inner = required + optional
    if is_function:
        return "result = %s(%s)" % (name, inner)
    return ("%s %s" % (name, inner)).rstrip()


def paragraph_html(text):
    parts = re.split(r"(`[^`]*`)", text)
    out = []
    for p in parts:
        if len(p) >= 2 and p.startswith("`") and p.endswith("`"):
            out.append("<code>%s</code>" % html.escape(p[1:-1]))
        else:
            out.append(html.escape(p))
    return "".join(out)


def page_head(title):
    return [
        "<!DOCTYPE html>",
        "<html><head><meta charset=\"utf-8\"><title>%s</title>" % html.escape(title),
        "<link rel=\"stylesheet\" href=\"davave.css\"></head><body>",
        "<p class=\"nav\"><a href=\"index.html\">Introduction</a> | <a href=\"functions.html\">Functions</a>"
        " | <a href=\"procedures.html\">Procedures</a> | <a href=\"pgplot.html\">PGPLOT procedures</a></p>",
    ]


def builtin_page(name, row, is_function, source, alias_of=None):
    kind = "function" if is_function else "procedure"
    types = argument_types(row)
    forms = call_text(name, row, is_function)
    h = page_head("%s %s" % (name, kind))
    h.append("<h1>%s <span class=\"kind\">%s</span></h1>" % (html.escape(name), kind))
    t = ["%s (%s)" % (name, kind), ""]
    if alias_of:
        line = "%s is another name for the function %s; it takes and does the same." % (name, alias_of)
        h.append("<p class=\"alias\">%s is another name for the function <a href=\"function_%s.html\">%s</a>;"
                 " it takes and does the same.</p>" % (html.escape(name), alias_of, html.escape(alias_of)))
        t += [line, ""]
    summary = source["summary"] if source else ""
    if summary:
        h.append("<p class=\"summary\">%s</p>" % paragraph_html(summary))
        t += [summary, ""]
    h.append("<h2>Calling forms</h2>")
    h.append("<pre class=\"forms\">%s</pre>" % html.escape(forms))
    t += ["Calling forms:", "  " + forms]
    count = ("no arguments" if row["max"] == 0 else
             "%d argument%s" % (row["max"], "" if row["max"] == 1 else "s") if row["min"] == row["max"] else
             "%d to %d arguments" % (row["min"], row["max"]))
    h.append("<p>Takes %s.</p>" % count)
    t.append("  Takes %s." % count)
    h.append("<table class=\"arguments\" data-min=\"%d\" data-max=\"%d\">" % (row["min"], row["max"]))
    for i, word in enumerate(types):
        out = " (an output: the call assigns it)" if word == "v" else ""
        mask = row["masks"][i] if i < len(row["masks"]) else 0
        h.append("<tr data-mask=\"0x%x\"><td>arg%d</td><td>%s%s</td></tr>" % (
            mask, i + 1, html.escape(type_text(word)), out))
        t.append("  arg%d: %s%s" % (i + 1, type_text(word), out))
    h.append("</table>")
    opts = " ".join("/" + o for o in row["options"])
    h.append("<p class=\"options\" data-options=\"%s\">Options: %s</p>" % (
        html.escape(" ".join(row["options"])), html.escape(opts) if opts else "none"))
    t.append("  Options: %s" % (opts if opts else "none"))
    t.append("")
    if source:
        if source["paragraphs"]:
            h.append("<h2>Description</h2>")
            for p in source["paragraphs"]:
                h.append("<p>%s</p>" % paragraph_html(p))
                t += [p, ""]
        if source["messages"]:
            h.append("<h2>Messages</h2><ul class=\"messages\">")
            t.append("Messages:")
            for m in source["messages"]:
                h.append("<li>%s</li>" % paragraph_html(m))
                t.append("  " + m)
            h.append("</ul>")
            t.append("")
        if source["example"]:
            h.append("<h2>Example</h2>")
            h.append("<pre class=\"example\">%s</pre>" % html.escape("\n".join(source["example"])))
            t.append("Example:")
            t += ["  " + l for l in source["example"]]
    else:
        h.append("<p>No description has been written for this built-in yet.</p>")
    h.append("</body></html>")
    return "\n".join(h) + "\n", "\n".join(t).rstrip("\n") + "\n"


def topic_page(name, source):
    """The page of a dialog that is not a built-in: its summary and text."""
    h = page_head(name)
    h.append("<h1>%s</h1>" % html.escape(name))
    t = [name, ""]
    for p in [source["summary"]] + source["paragraphs"]:
        h.append("<p>%s</p>" % paragraph_html(p))
        t += [p, ""]
    h.append("</body></html>")
    return "\n".join(h) + "\n", "\n".join(t).rstrip("\n") + "\n"


def index_page(title, intro, entries):
    """A list page: every name with its summary and a link."""
    h = page_head(title)
    h.append("<h1>%s</h1>" % html.escape(title))
    t = [title, ""]
    for p in intro:
        h.append("<p>%s</p>" % p)
        t += [re.sub(r"<[^>]*>", "", html.unescape(p)), ""]
    h.append("<table class=\"index\">")
    for name, page, summary in entries:
        h.append("<tr><td><a href=\"%s\">%s</a></td><td>%s</td></tr>" % (
            page, html.escape(name), paragraph_html(summary)))
        t.append("  %-16s %s" % (name, summary))
    h.append("</table></body></html>")
    return "\n".join(h) + "\n", "\n".join(t) + "\n"


def intro_page(source_dir):
    """index.html from index.txt: paragraphs, and blocks of lines indented by
    four blanks shown as code."""
    with open(os.path.join(source_dir, "index.txt"), encoding="utf-8") as f:
        lines = [l.rstrip("\n") for l in f]
    h = page_head("Davave")
    blocks, current, code = [], [], False
    for line in lines + [""]:
        is_code = line.startswith("    ")
        if not line.strip() or (current and is_code != code):
            if current:
                blocks.append((code, current))
            current = []
            if not line.strip():
                continue
        code = is_code
        current.append(line[4:] if is_code else line)
    t = []
    for is_code, block in blocks:
        if is_code:
            h.append("<pre>%s</pre>" % html.escape("\n".join(block)))
            t += ["    " + l for l in block] + [""]
        elif block[0].startswith("# "):
            h.append("<h1>%s</h1>" % html.escape(block[0][2:]))
            t += [block[0][2:], ""]
        elif block[0].startswith("## "):
            h.append("<h2>%s</h2>" % html.escape(block[0][3:]))
            t += [block[0][3:], ""]
        else:
            h.append("<p>%s</p>" % paragraph_html(" ".join(block)))
            t += [" ".join(block), ""]
    h.append("</body></html>")
    return "\n".join(h) + "\n", "\n".join(t).rstrip("\n") + "\n"


CSS = """body { font-family: sans-serif; max-width: 50em; margin: 1em auto; padding: 0 1em; }
pre { background: #f4f4f4; padding: 0.5em; }
.nav { font-size: small; }
.kind { font-size: medium; color: #666; }
table.index td { vertical-align: top; padding-right: 1em; }
table.arguments td { padding-right: 1em; }
"""


def write(path, text):
    # Only a changed page is written, so that an unchanged page keeps its time.
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main():
    if len(sys.argv) != 6:
        sys.stderr.write(__doc__)
        sys.exit(2)
    functions = read_rows(sys.argv[1], tables.FUNCTION_OPTIONS)
    procedures = read_rows(sys.argv[2], tables.PROCEDURE_OPTIONS)
    aliases = read_aliases(sys.argv[3], [(r["name"],) for r in functions])
    source_dir, out_dir = sys.argv[4], sys.argv[5]
    os.makedirs(out_dir, exist_ok=True)
    write(os.path.join(out_dir, "davave.css"), CSS)

    by_name = {r["name"]: r for r in functions}
    summaries = {}
    for is_function, rows, folder in ((True, functions, "functions"), (False, procedures, "procedures")):
        prefix = "function_" if is_function else "procedure_"
        for row in rows:
            source = read_source(os.path.join(source_dir, folder, row["name"] + ".txt"))
            page_html, page_text = builtin_page(row["name"], row, is_function, source)
            write(os.path.join(out_dir, prefix + row["name"] + ".html"), page_html)
            write(os.path.join(out_dir, prefix + row["name"] + ".txt"), page_text)
            summaries[(is_function, row["name"])] = source["summary"] if source else ""
    # An alias of a function gets the page of its target under its own name.
    shown_aliases = []
    for alias, target in aliases:
        if target not in by_name:
            continue
        source = read_source(os.path.join(source_dir, "functions", target + ".txt"))
        page_html, page_text = builtin_page(alias, by_name[target], True, source, alias_of=target)
        write(os.path.join(out_dir, "function_" + alias + ".html"), page_html)
        write(os.path.join(out_dir, "function_" + alias + ".txt"), page_text)
        shown_aliases.append((alias, target))

    # The pages the help buttons of dialogs ask for that are not built-ins:
    # topics/NAME.txt makes function_NAME.html (no calling forms).
    topic_dir = os.path.join(source_dir, "topics")
    for file_name in sorted(os.listdir(topic_dir)) if os.path.isdir(topic_dir) else []:
        if not file_name.endswith(".txt"):
            continue
        name = file_name[:-4]
        page_html, page_text = topic_page(name, read_source(os.path.join(topic_dir, file_name)))
        write(os.path.join(out_dir, "function_" + name + ".html"), page_html)
        write(os.path.join(out_dir, "function_" + name + ".txt"), page_text)

    function_entries = [(r["name"], "function_%s.html" % r["name"], summaries[(True, r["name"])]) for r in functions]
    function_entries += [(a, "function_%s.html" % a, "Another name for %s." % t) for a, t in shown_aliases]
    function_entries.sort(key=lambda e: e[0])
    plain = sorted((r for r in procedures if not r["name"].startswith("pg")), key=lambda r: r["name"])
    plot = sorted((r for r in procedures if r["name"].startswith("pg")), key=lambda r: r["name"])
    pages = [
        ("functions", "Davave functions",
         ["Every built-in function, with what it does. A function returns a value: "
          "<code>x = median(a)</code>."], function_entries),
        ("procedures", "Davave procedures",
         ["Every built-in procedure but the PGPLOT ones (see <a href=\"pgplot.html\">PGPLOT procedures</a>). "
          "A procedure is called as a statement, its arguments after its name: <code>writefits \"a.fits\", a</code>."],
         [(r["name"], "procedure_%s.html" % r["name"], summaries[(False, r["name"])]) for r in plain]),
        ("pgplot", "PGPLOT procedures",
         ["The plotting procedures, which call the PGPLOT routines of the same names. Plots go to the device "
          "named by the variable <code>plotdevice</code>, or to the one a procedure such as "
          "<code>pgbeg</code> opens."],
         [(r["name"], "procedure_%s.html" % r["name"], summaries[(False, r["name"])]) for r in plot]),
    ]
    for page, title, intro, entries in pages:
        page_html, page_text = index_page(title, intro, entries)
        write(os.path.join(out_dir, page + ".html"), page_html)
        write(os.path.join(out_dir, page + ".txt"), page_text)
    page_html, page_text = intro_page(source_dir)
    write(os.path.join(out_dir, "index.html"), page_html)
    write(os.path.join(out_dir, "index.txt"), page_text)


if __name__ == "__main__":
    main()
