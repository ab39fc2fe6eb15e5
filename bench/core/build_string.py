# Build a string of 1,000,000 pieces.  Python strings are immutable, so the
# pieces go into a list joined at the end, as Python code does it.
def main():
    parts = []
    for _ in range(1000000):
        parts.append("abc")
    s = "".join(parts)
    print(len(s))


main()
