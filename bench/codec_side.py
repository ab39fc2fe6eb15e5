"""Python side of the codec benchmark, and its data.

    codec_side.py gen DIR                 write DIR/text10.bin, text10.z, data100.bin
    codec_side.py read FILE               only read the file
    codec_side.py compress FILE           zlib.compress at level 6
    codec_side.py decompress FILE         zlib.decompress of a zlib stream

`compress` minus `read` is the cost of zlib.compress alone, and so on.
With a count N after FILE, the operation runs N times in the process and
the best time of one run is printed ("best 12.345 ms").
"""
import os
import random
import sys
import time
import zlib


def gen(out):
    os.makedirs(out, exist_ok=True)
    rng = random.Random(11)
    words = [("".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randrange(2, 10))))
             for _ in range(2000)]
    # Log-like text: compresses about 3:1 at level 6, like ordinary text.
    lines, size, i = [], 0, 0
    while size < 10 << 20:
        line = f"{i} {rng.choice(words)} {rng.choice(words)} {rng.random() * 1000:.3f}\n"
        lines.append(line)
        size += len(line)
        i += 1
    text = "".join(lines).encode()[:10 << 20]
    with open(os.path.join(out, "text10.bin"), "wb") as f:
        f.write(text)
    with open(os.path.join(out, "text10.z"), "wb") as f:
        f.write(zlib.compress(text, 6))
    with open(os.path.join(out, "data100.bin"), "wb") as f:
        for _ in range(10):
            f.write(text)


def main():
    if len(sys.argv) not in (3, 4) or sys.argv[1] not in ("gen", "read", "compress", "decompress"):
        sys.exit(__doc__)
    mode, path = sys.argv[1], sys.argv[2]
    if mode == "gen":
        gen(path)
        return
    with open(path, "rb") as f:
        data = f.read()
    operation = {"compress": lambda: zlib.compress(data, 6), "decompress": lambda: zlib.decompress(data),
                 "read": lambda: data}[mode]
    best = float("inf")
    for _ in range(int(sys.argv[3]) if len(sys.argv) == 4 else 1):
        start = time.perf_counter()
        result = operation()
        best = min(best, time.perf_counter() - start)
    if len(sys.argv) == 4:
        print(f"best {best * 1000:.3f} ms")
    print(len(result), "bytes")


if __name__ == "__main__":
    main()
