#!/usr/bin/env python3
"""Write the input of the parse benchmark.

    gen_csv.py FILE [--bytes N] [--seed S]

N bytes (default 1 MiB) of comma-separated fields, each 1 to 12 letters and
digits, on one line and with no empty field.  The text depends only on N
and S.
"""
import argparse
import random
import string


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("file")
    ap.add_argument("--bytes", type=int, default=1 << 20)
    ap.add_argument("--seed", type=int, default=7)
    args = ap.parse_args()

    rng = random.Random(args.seed)
    alphabet = string.ascii_lowercase + string.digits
    fields, size = [], 0
    while size < args.bytes:
        field = "".join(rng.choices(alphabet, k=rng.randint(1, 12)))
        fields.append(field)
        size += len(field) + 1
    text = ",".join(fields)[:args.bytes].rstrip(",")
    with open(args.file, "w") as f:
        f.write(text)


if __name__ == "__main__":
    main()
