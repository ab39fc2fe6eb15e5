# Build a string by pieces chosen by a branch: a literal on odd turns, an
# integer turned to text on even ones; 6,000,000 turns.  Python strings are
# immutable, so the pieces go into a list joined at the end.
def build(n):
    parts = []
    for i in range(1, n + 1):
        if i % 2 == 1:
            parts.append("ab")
        else:
            parts.append(str(i % 1000))
    return "".join(parts)


s = build(6000000)
print(len(s), s[-12:])
