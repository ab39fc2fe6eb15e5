# 10,000,000 turns of mixed arithmetic: integer multiply, remainder and add,
# then an integer times a float, a float add and a float divide.
def main():
    n, x = 0, 0.0
    for i in range(1, 10000001):
        n = i * 3 % 7 + n
        x = (i * 0.25 + x) / 1.0000001
    print(n)
    print(int(x))


main()
