"""Python side of the benchmarks.

    py_side.py eval FILE.py          compile and evaluate the list literal
    py_side.py load FILE.marshal     read the ready-built list
    py_side.py repr FILE.marshal     read it, then build its repr()

`repr` minus `load` is the cost of repr() alone; `eval` is Python's nearest
counterpart of loading a text (it runs the compiler).
"""
import marshal
import sys


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("eval", "load", "repr"):
        sys.exit(__doc__)
    mode, path = sys.argv[1], sys.argv[2]
    with open(path, "rb") as f:
        data = eval(f.read()) if mode == "eval" else marshal.load(f)
    print("values", len(data))
    if mode == "repr":
        print("repr-bytes", len(repr(data)))


if __name__ == "__main__":
    main()
