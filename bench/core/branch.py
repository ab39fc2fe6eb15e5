# A counted loop of 6,000,000 turns in a function, each with remainders,
# even/odd tests and if/else branches that set locals.
def run(n):
    a = b = c = 0
    for i in range(1, n + 1):
        if i % 2 == 0:
            a += i % 7
        else:
            b += i % 5
        if i % 3 % 2 == 1:
            c += 1
        else:
            c -= 1
    print(a, b, c)


run(6000000)
