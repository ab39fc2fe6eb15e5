# A function of several statements: a loop over a list of strings, a
# substring test on each, the ones that hold it collected and joined;
# called 400,000 times.
WORDS = ["alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta", "iota", "kappa"]


def scan(words, key):
    out = []
    n = 0
    for w in words:
        if key in w:
            n += 1
            out.append(w)
    return n * 1000 + len("".join(out))


def main():
    total = 0
    for i in range(1, 400001):
        total += scan(WORDS, "ta" if i % 2 == 1 else "a")
    print(total)


main()
