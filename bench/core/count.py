# A counted loop of 10,000,000 turns with integer arithmetic and a
# conditional in each.  In a function, as Python code that cares is written:
# locals are much cheaper than globals there.
def main():
    s = 0
    for i in range(1, 10000001):
        if i % 3 == 0:
            s += i
        else:
            s -= 1
    print(s)


main()
