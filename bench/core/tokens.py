# Tokenize a comma-separated text with a hand-written loop over its
# characters (not str.split), collecting each field.  The file name is the
# first argument.
import sys


def tokens(text):
    fields, i, n = [], 0, len(text)
    while i < n:
        start = i
        while i < n and text[i] != ",":
            i += 1
        if i == start:
            break
        fields.append(text[start:i])
        if i < n:
            i += 1
    return fields


def main():
    with open(sys.argv[1]) as f:
        fields = tokens(f.read())
    print(len(fields))
    print(fields[-1])


main()
