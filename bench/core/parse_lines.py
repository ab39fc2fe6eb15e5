# Split a text of 200 "key=value" lines at line feeds and take each line
# apart into a key and a value, summing the values and the key lengths;
# 10,000 passes over the text.
def run(text, passes):
    total = 0
    keys = 0
    for _ in range(passes):
        for line in text.split("\n"):
            k, sep, v = line.partition("=")
            if sep:
                total += int(v)
                keys += len(k)
    print(total, keys)


text = "".join(f"key{i}={i * 37}\n" for i in range(1, 201))
run(text, 10000)
