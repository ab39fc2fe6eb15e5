#!/usr/bin/env python3
"""Generate one data set of mixed literals in three notations.

    gen_literals.py OUTDIR [--mb 10] [--seed 1]

writes OUTDIR/data.vt (VANTO text of about the given size), OUTDIR/data.lua
(a Lua chunk returning the same data as a table constructor), OUTDIR/data.py
(the same data as a Python list literal) and OUTDIR/data.marshal (the Python
list already built, in marshal format, so Python can have the data without
compiling it), plus the empty baselines empty.* used to measure start-up alone.

The data: integers, decimals, strings, words, nested blocks (up to three
levels), dates and pairs, in a fixed random mix.  Lua and Python have no
words, dates or pairs, so they get the nearest literal of their own: a word
becomes a string, a date a {year, month, day} table or (year, month, day)
tuple, a pair a two-element table or tuple.  The output depends only on the
size and the seed.
"""
import argparse
import marshal
import os
import random

MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]
SYLLABLES = ["al", "be", "ka", "do", "ri", "mu", "zen", "tor", "ix", "lo", "pa", "sen"]
KINDS = [("int", 25), ("dec", 15), ("str", 15), ("word", 20), ("block", 10), ("date", 8), ("pair", 7)]


def make_vocabulary(rng, n=300):
    words = set()
    while len(words) < n:
        w = "".join(rng.choice(SYLLABLES) for _ in range(rng.randint(1, 3)))
        if rng.random() < 0.2:
            w += "-" + rng.choice(SYLLABLES)
        words.add(w)
    return sorted(words)


class Generator:
    def __init__(self, seed):
        self.rng = random.Random(seed)
        self.words = make_vocabulary(self.rng)
        self.kinds = [k for k, weight in KINDS for _ in range(weight)]

    def item(self, depth=0):
        rng = self.rng
        kind = rng.choice(self.kinds)
        if kind == "block" and depth >= 3:
            kind = "int"
        if kind == "int":
            return ("int", rng.choice([rng.randint(-999, 999), rng.randint(-10**12, 10**12)]))
        if kind == "dec":
            if rng.random() < 0.1:
                return ("dec", f"{rng.uniform(1, 10):.3f}e{rng.randint(-20, 20)}")
            return ("dec", f"{rng.uniform(-10000, 10000):.{rng.randint(1, 6)}f}")
        if kind == "str":
            parts = [rng.choice(self.words) for _ in range(rng.randint(1, 6))]
            return ("str", parts, rng.random() < 0.1)  # sometimes a line feed inside
        if kind == "word":
            return ("word", rng.choice(self.words))
        if kind == "block":
            return ("block", [self.item(depth + 1) for _ in range(rng.randint(2, 8))])
        if kind == "date":
            return ("date", (rng.randint(1900, 2100), rng.randint(1, 12), rng.randint(1, 28)))
        return ("pair", (rng.randint(-2000, 2000), rng.randint(-2000, 2000)))


def text_of(parts, newline):
    # The line feed goes between the first two words when asked for.
    return parts[0] + ("\n" if newline else " ") + " ".join(parts[1:]) if len(parts) > 1 else parts[0]


def vanto(item, out):
    kind = item[0]
    if kind in ("int", "dec"):
        out.append(str(item[1]))
    elif kind == "str":
        out.append('"' + text_of(item[1], item[2]).replace("\n", "^/") + '"')
    elif kind == "word":
        out.append(item[1])
    elif kind == "block":
        out.append("[")
        for i, sub in enumerate(item[1]):
            if i:
                out.append(" ")
            vanto(sub, out)
        out.append("]")
    elif kind == "date":
        y, m, d = item[1]
        out.append(f"{d}-{MONTHS[m - 1]}-{y}")
    else:
        out.append(f"{item[1][0]}x{item[1][1]}")


def c_like(item, out, lua):
    """Lua and Python share the notation but for the brackets of lists."""
    kind = item[0]
    if kind in ("int", "dec"):
        out.append(str(item[1]))
    elif kind == "str":
        out.append('"' + text_of(item[1], item[2]).replace("\n", "\\n") + '"')
    elif kind == "word":
        out.append('"' + item[1] + '"')
    elif kind == "block":
        out.append("{" if lua else "[")
        for i, sub in enumerate(item[1]):
            if i:
                out.append(",")
            c_like(sub, out, lua)
        out.append("}" if lua else "]")
    else:  # date and pair: a small table or tuple of integers
        inner = ",".join(str(x) for x in item[1])
        out.append("{" + inner + "}" if lua else "(" + inner + ")")


def python_value(item):
    kind = item[0]
    if kind == "int":
        return item[1]
    if kind == "dec":
        return float(item[1])
    if kind == "str":
        return text_of(item[1], item[2])
    if kind == "word":
        return item[1]
    if kind == "block":
        return [python_value(sub) for sub in item[1]]
    return tuple(item[1])


def generate(size_bytes, seed=1, with_python_data=False):
    """Returns (vanto text, lua text, python text[, python list]) for about
    size_bytes of VANTO."""
    gen = Generator(seed)
    vt, lua, py = [], ["return {\n"], ["[\n"]
    data = []
    size = 0
    count = 0
    while size < size_bytes:
        item = gen.item()
        piece = []
        vanto(item, piece)
        piece = "".join(piece)
        count += 1
        sep = "\n" if count % 10 == 0 else " "
        vt.append(piece + sep)
        if with_python_data:
            data.append(python_value(item))
        size += len(piece) + 1
        for out, is_lua in ((lua, True), (py, False)):
            c_like(item, out, is_lua)
            out.append(",\n" if count % 10 == 0 else ",")
    lua.append("\n}\n")
    py.append("\n]\n")
    texts = ("".join(vt), "".join(lua), "".join(py))
    return texts + (data,) if with_python_data else texts


def write(path, text):
    with open(path, "w", encoding="ascii", newline="\n") as f:
        f.write(text)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("outdir")
    ap.add_argument("--mb", type=float, default=10.0, help="size of the VANTO text in megabytes")
    ap.add_argument("--seed", type=int, default=1)
    args = ap.parse_args()
    os.makedirs(args.outdir, exist_ok=True)
    vt, lua, py, data = generate(int(args.mb * 1024 * 1024), args.seed, with_python_data=True)
    for name, text in (("data.vt", vt), ("data.lua", lua), ("data.py", py),
                       ("empty.vt", ""), ("empty.lua", "return {}\n"), ("empty.py", "[]\n")):
        write(os.path.join(args.outdir, name), text)
    for name, value in (("data.marshal", data), ("empty.marshal", [])):
        with open(os.path.join(args.outdir, name), "wb") as f:
            marshal.dump(value, f)
    print(f"{args.outdir}: data.vt {len(vt)} bytes, data.lua {len(lua)}, data.py {len(py)}")


if __name__ == "__main__":
    main()
