# Build and drop 10,000,000 short strings: only the last one stays alive.
def main():
    for i in range(1, 10000001):
        s = "item-" + str(i)
    print(s)


main()
