# Append 300,000 integers to a list, then sort it.  The numbers come from
# the same linear congruential generator in every language.
def main():
    r, b = 1, []
    for _ in range(300000):
        r = (r * 1103515245 + 12345) % 2147483648
        b.append(r)
    b.sort()
    print(len(b))
    print(b[0])
    print(b[149999])
    print(b[-1])


main()
