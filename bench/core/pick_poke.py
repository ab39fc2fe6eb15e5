# List reads and writes, and attributes of an object read and written, in
# a loop of 3,000,000 turns inside a function.
class Point:
    def __init__(self):
        self.x = 0
        self.y = 0
        self.total = 0


def run(n):
    cells = [0] * 100
    p = Point()
    for i in range(1, n + 1):
        k = i % 100
        cells[k] = cells[k] + i
        p.x = p.x + 1
        p.y = p.y + i % 3
        p.total = p.total + cells[k]
    print(p.x, p.y, p.total, cells[0], cells[99])


run(3000000)
