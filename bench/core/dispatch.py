# A dispatch on command names: a loop over a list of commands and
# arguments, a match on the name updating an accumulator; 400,000 passes
# over 20 commands.
import math

PROGRAM = [
    "add", 7, "mul", 3, "sub", 5, "mod", 1000003, "add", 11, "neg", 0, "add", 13, "mul", 5, "sub", 2, "mod", 1000003,
    "add", 17, "sub", 4, "mul", 7, "neg", 0, "mod", 1000003, "add", 19, "mul", 2, "sub", 9, "add", 23, "mod", 1000003,
]


def rem(a, b):
    # The remainder with the sign of the dividend, as in the other languages.
    r = abs(a) % b
    return -r if a < 0 else r


def run(program, passes):
    acc = 1
    count = 0
    for _ in range(passes):
        for j in range(0, len(program), 2):
            op, arg = program[j], program[j + 1]
            match op:
                case "add":
                    acc = acc + arg
                case "sub":
                    acc = acc - arg
                case "mul":
                    acc = acc * arg
                case "mod":
                    acc = rem(acc, arg)
                case "neg":
                    acc = 0 - acc
            count += 1
        acc = rem(acc, 1000003)
        if acc < 0:
            acc += 1000003
    print(acc, count)


run(PROGRAM, 400000)
