#!/usr/bin/env python3
"""Pictures in and out of vanto-view, checked by independent tools.

PNG files that `save` writes are taken apart with Python's struct and zlib
(signature, chunk order, CRCs, header fields, filter bytes, pixels).
Pictures that ImageMagick makes (PNG with alpha, JPEG, GIF, BMP) are loaded
by us and their pixels compared.  Damaged and hostile pictures must load as
none, quickly, without crashing.

usage: gfx_codec_test.py VANTO-VIEW
"""
import os
import struct
import subprocess
import sys
import tempfile
import time
import zlib

CONVERT = "/usr/bin/convert"  # ImageMagick itself, not a wrapper earlier on PATH
FAILURES = []


def fail(name, detail):
    FAILURES.append(name)
    print(f"FAIL {name}: {detail}")


def run_script(exe, text, timeout=60):
    """Runs a script; returns its output lines without the banner."""
    with tempfile.NamedTemporaryFile("w", suffix=".vt", delete=False) as f:
        f.write(text)
        path = f.name
    try:
        run = subprocess.run([exe, "-q", path], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, timeout=timeout)
    finally:
        os.unlink(path)
    lines = run.stdout.decode("latin-1").splitlines()
    if lines and lines[0].startswith("VANTO 2"):
        lines = lines[1:]
    return run.returncode, lines


def png_chunks(data):
    """The chunks of a PNG file as (type, payload); raises on a bad CRC."""
    assert data[:8] == bytes([137, 80, 78, 71, 13, 10, 26, 10]), "signature"
    pos, chunks = 8, []
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind = data[pos + 4:pos + 8]
        payload = data[pos + 8:pos + 8 + length]
        (crc,) = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
        assert crc == zlib.crc32(kind + payload), f"CRC of {kind}"
        chunks.append((kind.decode(), payload))
        pos += 12 + length
    return chunks


def decode_png(data):
    """Width, height and the RGBA rows of a PNG we wrote (filter 0 only)."""
    chunks = png_chunks(data)
    assert [k for k, _ in chunks] == ["IHDR", "IDAT", "IEND"], [k for k, _ in chunks]
    w, h, depth, colour, comp, filt, interlace = struct.unpack(">IIBBBBB", chunks[0][1])
    assert (depth, colour, comp, filt, interlace) == (8, 6, 0, 0, 0), "header fields"
    stream = chunks[1][1]
    # Level 6 is zlib's default: the header's level bits read 2.
    assert stream[0] == 0x78 and stream[1] >> 6 == 2, "zlib header %02x %02x" % (stream[0], stream[1])
    raw = zlib.decompress(stream)
    assert len(raw) == h * (4 * w + 1), "raw size"
    rows = []
    for y in range(h):
        row = raw[y * (4 * w + 1):(y + 1) * (4 * w + 1)]
        assert row[0] == 0, "filter byte"
        rows.append([tuple(row[1 + 4 * x:5 + 4 * x]) for x in range(w)])
    return w, h, rows


def check_written_pngs(exe, tmp):
    # Pixels poked with transparency 0, 255 and between come out with PNG
    # opacity 255 minus it.  Names in any case ending in .png, and /png.
    cases = [
        ("one.PNG", "make image! [1x1 255.0.0]", "", 1, 1, [[(255, 0, 0, 255)]]),
        ("row.png", "make image! [3x1 10.20.30]", "poke img 2 1.2.3.255 poke img 3 4.5.6.100", 3, 1,
         [[(10, 20, 30, 255), (1, 2, 3, 0), (4, 5, 6, 155)]]),
        ("grid.bin", "make image! [2x3 0.0.0]", "poke img 6 9.8.7 poke img 1 200", 2, 3,
         [[(200, 200, 200, 255), (0, 0, 0, 255)], [(0, 0, 0, 255)] * 2,
          [(0, 0, 0, 255), (9, 8, 7, 255)]]),
    ]
    for name, make, pokes, w, h, rows in cases:
        path = os.path.join(tmp, name)
        refinement = "/png" if not name.lower().endswith(".png") else ""
        status, out = run_script(exe, f"img: {make}\n{pokes}\nsave{refinement} to-file {path!r} img\n"
                                 .replace("'", '"'))
        try:
            with open(path, "rb") as f:
                got = decode_png(f.read())
            if got != (w, h, rows):
                fail(f"save {name}", f"{got} != {(w, h, rows)}")
        except (OSError, AssertionError, zlib.error) as e:
            fail(f"save {name}", f"{e!r} {out}")
    # A large image: the writer's one deflate call must handle it, and what
    # ImageMagick reads back must match.
    path = os.path.join(tmp, "big.png")
    run_script(exe, f'img: make image! [300x200 10.200.30]\npoke img 60000 1.2.3\nsave to-file "{path}" img\n')
    ident = subprocess.run([CONVERT, path, "-format", "%w %h", "info:"], stdout=subprocess.PIPE)
    if ident.stdout != b"300 200":
        fail("big png size", ident.stdout)
    pix = subprocess.run([CONVERT, path, "-crop", "2x1+298+199", "-depth", "8", "rgba:-"],
                         stdout=subprocess.PIPE).stdout
    if pix != bytes([10, 200, 30, 255, 1, 2, 3, 255]):
        fail("big png pixels", pix)
    # Without /png and without the name, save writes the mold.
    path = os.path.join(tmp, "x.bmp")
    run_script(exe, f'save to-file "{path}" make image! 1x1\n')
    with open(path, "rb") as f:
        if f.read() != b"make image! [1x1]":
            fail("save .bmp", "not molded")


def pixel_script(path, indexes):
    lines = [f'img: load to-file "{path}"', "print either image? img [img/size] ['none]"]
    lines += [f"print mold pick img {i}" for i in indexes]
    return "\n".join(lines) + "\n"


def check_imagemagick_pictures(exe, tmp):
    # A 2x2 picture: red, green / blue, white; the PNG's last pixel is fully
    # transparent and its third half transparent.
    src = os.path.join(tmp, "src.txt")
    with open(src, "w") as f:
        f.write("# ImageMagick pixel enumeration: 2,2,255,srgba\n"
                "0,0: (255,0,0,255)\n1,0: (0,255,0,255)\n0,1: (0,0,255,128)\n1,1: (255,255,255,0)\n")
    exact = ["255.0.0.0", "0.255.0.0", "0.0.255.127", "0.0.0"]
    cases = [  # format, extra convert options, expected pixels, tolerance per channel
        ("png", [], exact, 0),
        ("bmp", ["-alpha", "off", "-type", "TrueColor"], ["255.0.0.0", "0.255.0.0", "0.0.255.0", "255.255.255.0"], 0),
        ("gif", ["-alpha", "off"], ["255.0.0.0", "0.255.0.0", "0.0.255.0", "255.255.255.0"], 0),
        ("jpg", ["-alpha", "off", "-quality", "100", "-sampling-factor", "1x1"],
         ["255.0.0.0", "0.255.0.0", "0.0.255.0", "255.255.255.0"], 40),
    ]
    for fmt, opts, expected, tolerance in cases:
        path = os.path.join(tmp, f"pic.{fmt}")
        subprocess.run([CONVERT, src] + opts + [path], check=True)
        # load of the file and load of its bytes must agree.
        status, out = run_script(exe, pixel_script(path, [1, 2, 3, 4]) +
                                 f'b: load read/binary to-file "{path}"\nprint b/size\n')
        if len(out) != 6 or out[0] != "2x2" or out[5] != "2x2":
            fail(f"load {fmt}", out)
            continue
        for got, want in zip(out[1:5], expected):
            g = [int(c) for c in got.split(".")]
            w = [int(c) for c in want.split(".")]
            if len(g) != len(w) or any(abs(a - b) > tolerance for a, b in zip(g, w)):
                fail(f"load {fmt} pixel", f"{got} != {want}")


def png_file(w, h, idat, ihdr_fields=(8, 6, 0, 0, 0), empty_idat_first=False):
    def chunk(kind, payload):
        return struct.pack(">I", len(payload)) + kind + payload + struct.pack(">I", zlib.crc32(kind + payload))
    ihdr = struct.pack(">II", w, h) + bytes(ihdr_fields)
    # An IDAT chunk of no bytes is legal and adds nothing to the picture.
    empty = chunk(b"IDAT", b"") if empty_idat_first else b""
    return (bytes([137, 80, 78, 71, 13, 10, 26, 10]) + chunk(b"IHDR", ihdr) + empty + chunk(b"IDAT", idat) +
            chunk(b"IEND", b""))


def check_hostile_pictures(exe, tmp):
    good = png_file(2, 1, zlib.compress(bytes([0, 1, 2, 3, 0, 4, 5, 6, 255])))
    bomb = zlib.compressobj(9)
    bomb_data = bomb.compress(bytes(200 * 1024 * 1024)) + bomb.flush()
    cases = [
        ("good", good, "2x1"),
        ("empty idat first", png_file(2, 1, zlib.compress(bytes([0, 1, 2, 3, 0, 4, 5, 6, 255])),
                                      empty_idat_first=True), "2x1"),
        ("only an empty idat", png_file(2, 1, b""), "none"),
        ("truncated", good[:40], "none"),
        ("corrupt idat", png_file(2, 1, b"\x78\x9c\xff\xff\xff\xff"), "none"),
        ("huge header", png_file(60000, 60000, zlib.compress(b"\0" * 100)), "none"),
        ("zip bomb", png_file(1, 1, bomb_data), "none"),
        ("bomb behind a large header", png_file(4000, 4000, bomb_data), "none"),
        ("signature only", bytes([137, 80, 78, 71, 13, 10, 26, 10]), "none"),
        ("gif header only", b"GIF89a\x10\x00\x10\x00", "none"),
        ("jpeg garbage", b"\xff\xd8\xff" + bytes(range(256)) * 4, "none"),
        ("bmp huge", b"BM" + struct.pack("<IHHI", 0, 0, 0, 54) + struct.pack("<IiiHHI", 40, 50000, 50000, 1, 32, 0)
         + bytes(64), "none"),
    ]
    for name, data, want in cases:
        path = os.path.join(tmp, "hostile.bin")
        with open(path, "wb") as f:
            f.write(data)
        start = time.monotonic()
        try:
            status, out = run_script(exe, pixel_script(path, []) +
                                     f'b: load read/binary to-file "{path}"\nprint either image? b [b/size] [mold b]\n',
                                     timeout=120)
        except subprocess.TimeoutExpired:
            fail(f"hostile {name}", "timed out")
            continue
        took = time.monotonic() - start
        if status != 0 or out != [want, want]:
            fail(f"hostile {name}", f"status {status}, output {out[:4]}")
        elif took > 30:  # a hang would take minutes; the machine may be busy
            fail(f"hostile {name}", f"took {took:.1f} s")
    # The decoded good picture: opacity 255 is transparency 0, and a fully
    # transparent pixel loses its colour.
    path = os.path.join(tmp, "good.png")
    with open(path, "wb") as f:
        f.write(good)
    status, out = run_script(exe, pixel_script(path, [1, 2]))
    if out != ["2x1", "0.0.0", "4.5.6.0"]:
        fail("good png pixels", out)


def main():
    exe = sys.argv[1]
    with tempfile.TemporaryDirectory() as tmp:
        check_written_pngs(exe, tmp)
        check_imagemagick_pictures(exe, tmp)
        check_hostile_pictures(exe, tmp)
    if FAILURES:
        print(f"{len(FAILURES)} failed")
        return 1
    print("all passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
