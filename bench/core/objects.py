# Make 200,000 instances of a small class, keeping them in a list, then
# update an attribute of each.
class Item:
    def __init__(self, id):
        self.id = id
        self.count = 0
        self.name = "item"


def main():
    objects = []
    for i in range(1, 200001):
        objects.append(Item(i))
    for o in objects:
        o.count = o.count + o.id
    print(objects[-1].count)


main()
