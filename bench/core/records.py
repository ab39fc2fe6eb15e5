# Records: build a list of 2,000 lists [name, id, score], sort it by the
# score with a key function, then format a line of text for each; 80
# rounds.
def mold(r):
    return f'["{r[0]}" {r[1]} {r[2]}]'


def run(n, rounds):
    check = 0
    recs = None
    for _ in range(rounds):
        recs = []
        for i in range(1, n + 1):
            recs.append([f"item{i}", i, i * 7919 % 10007])
        recs.sort(key=lambda r: r[2])
        out = []
        for r in recs:
            out.append(f"{r[0]}:{r[1]}={r[2]}\n")
        check += len("".join(out))
    print(check, mold(recs[0]), mold(recs[-1]))


run(2000, 80)
