#!/usr/bin/env python3
"""Cross-check the codec natives against independent implementations.

    codec_crosscheck.py VANTO-VIEW

Base 64 is compared with coreutils `base64`; MD5, SHA-1 and their HMACs with
Python's hashlib and hmac; the 24-bit CRC, the Internet checksum and the
folded hash with the small reference versions below; `compress` output is
inflated by Python's zlib, and zlib streams made by Python are inflated by
`decompress`.  Hand-built deflate streams check the inflater's acceptance
rules, and corrupted streams must never crash it.

Every case prints one line from a `--do` text, so one run of vanto-view
serves many cases.  Binary data travels as hex in both directions.
"""
import hashlib
import hmac
import random
import subprocess
import sys
import zlib

EXE = None
FAILURES = []
# A single command-line argument may not exceed 128 KiB.
MAX_SCRIPT = 120_000


def hexb(data):
    return "#{" + data.hex().upper() + "}"


def run_lines(exprs):
    """Evaluate each expression (which must print one line); return the lines."""
    lines = []
    batch, size = [], 0
    for e in exprs + [None]:
        if e is None or size + len(e) > MAX_SCRIPT:
            if batch:
                script = "\n".join(batch)
                run = subprocess.run([EXE, "--do", script], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     timeout=300)
                out = run.stdout.decode("latin-1").split("\n")
                if out and out[0].startswith("VANTO 2 clone"):
                    out = out[1:]
                if run.returncode != 0 or run.stderr:
                    fail(f"vanto-view exited {run.returncode}: {run.stderr.decode('latin-1')[:300]}")
                lines += out[:len(batch)]
                lines += ["<missing>"] * (len(batch) - len(out[:len(batch)]))
            batch, size = [], 0
        if e is not None:
            batch.append(e)
            size += len(e) + 1
    return lines


def fail(message):
    FAILURES.append(message)
    print("FAIL:", message)


def check(name, got, want):
    if got != want:
        fail(f"{name}: expected {want[:120]!r}, got {got[:120]!r}")


def as_hex(expr):
    """A printing expression: the hex of a binary or string, or "none"."""
    return f"r: {expr} print either none? r [\"none\"] [enbase/base r 16]"


# ---- reference versions of the checksums that are ours --------------------

def crc24(data):
    # Bit-serial form of the same CRC, with the register start rule.
    if not data:
        return 0
    crc = (len(data) + data[0]) & 0xFFFFFF
    for b in data:
        crc ^= b << 16
        for _ in range(8):
            crc <<= 1
            if crc & 0x1000000:
                crc ^= 0x1864CFB
    return crc & 0xFFFFFF


def internet_checksum(data):
    if not data:
        return 65535
    total = sum(int.from_bytes(data[i:i + 2].ljust(2, b"\0"), "big") for i in range(0, len(data), 2))
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return ~total & 0xFFFF


def fold_upper(b):
    if 0x61 <= b <= 0x7A or (0xE0 <= b <= 0xFE and b != 0xF7):
        return b - 32
    return {0x9A: 0x8A, 0x9C: 0x8C, 0x9E: 0x8E, 0xFF: 0x9F}.get(b, b)


def folded_hash(data, size):
    m = 0xFFFFFFFF

    def mix(a, b, c):
        for sa, sb, sc in ((13, 8, 13), (12, 16, 5), (3, 10, 15)):
            a = ((a - b - c) & m) ^ (c >> sa)
            b = ((b - c - a) & m) ^ ((a << sb) & m)
            c = ((c - a - b) & m) ^ (b >> sc)
        return a, b, c

    k = bytes(fold_upper(x) for x in data)
    a = b = c = 0x9E3779B9
    i = 0
    while len(k) - i >= 12:
        a = (a + int.from_bytes(k[i:i + 4], "little")) & m
        b = (b + int.from_bytes(k[i + 4:i + 8], "little")) & m
        c = (c + int.from_bytes(k[i + 8:i + 12], "little")) & m
        a, b, c = mix(a, b, c)
        i += 12
    c = (c + len(k)) & m
    for j, x in enumerate(reversed(k[i:])):
        if j < 4:
            a = (a + (x << 8 * j)) & m
        elif j < 8:
            b = (b + (x << 8 * (j - 4))) & m
        else:
            c = (c + (x << 8 * (j - 7))) & m
    c = mix(a, b, c)[2]
    return c % size if size > 1 else 0


# ---- hand-built deflate streams --------------------------------------------

class Bits:
    """Deflate bit order: values least significant bit first, Huffman codes
    most significant bit first."""

    def __init__(self):
        self.value, self.count = 0, 0

    def put(self, value, count):
        self.value |= value << self.count
        self.count += count

    def code(self, code, length):
        for i in range(length - 1, -1, -1):
            self.put((code >> i) & 1, 1)

    def zlib(self):
        return b"\x78\x9c" + self.value.to_bytes((self.count + 7) // 8, "little")


def canonical_codes(lengths):
    codes, code = {}, 0
    for length in range(1, 16):
        for sym, l in enumerate(lengths):
            if l == length:
                codes[sym] = (code, length)
                code += 1
        code <<= 1
    return codes


CL_ORDER = [16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15]


def dynamic_block(lit_lengths, dist_lengths, symbols, cl_lengths=None, length_symbols=None):
    """One final dynamic block.  `symbols` are (lit symbol, extra value, extra
    bits, dist symbol, dist extra, dist extra bits) tuples or plain literal
    symbols.  The code lengths are sent with `length_symbols` (a list of
    (cl symbol, extra, extra bits)) or, by default, one symbol per length."""
    if cl_lengths is None:
        cl_lengths = [5] * 16 + [2, 3, 3]
    if length_symbols is None:
        length_symbols = [(l, 0, 0) for l in lit_lengths + dist_lengths]
    b = Bits()
    b.put(1, 1)
    b.put(2, 2)
    b.put(len(lit_lengths) - 257, 5)
    b.put(len(dist_lengths) - 1, 5)
    b.put(15, 4)
    for sym in CL_ORDER:
        b.put(cl_lengths[sym], 3)
    cl_codes = canonical_codes(cl_lengths)
    for sym, extra, bits in length_symbols:
        b.code(*cl_codes[sym])
        b.put(extra, bits)
    lit_codes, dist_codes = canonical_codes(lit_lengths), canonical_codes(dist_lengths)
    for s in symbols:
        if isinstance(s, int):
            b.code(*lit_codes[s])
        else:
            lsym, lx, lbits, dsym, dx, dbits = s
            b.code(*lit_codes[lsym])
            b.put(lx, lbits)
            b.code(*dist_codes[dsym])
            b.put(dx, dbits)
    return b.zlib()


def fixed_symbol(b, sym):
    if sym < 144:
        b.code(0x30 + sym, 8)
    elif sym < 256:
        b.code(0x190 + sym - 144, 9)
    elif sym < 280:
        b.code(sym - 256, 7)
    else:
        b.code(0xC0 + sym - 280, 8)


def fixed_block(items):
    """items: literal bytes (int) or (length symbol, dist symbol, dist extra, bits)."""
    b = Bits()
    b.put(1, 1)
    b.put(1, 2)
    for it in items:
        if isinstance(it, int):
            fixed_symbol(b, it)
        else:
            lsym, dsym, dx, dbits = it
            fixed_symbol(b, lsym)
            b.code(dsym, 5)
            b.put(dx, dbits)
    fixed_symbol(b, 256)
    return b.zlib()


def lit_lengths_with(assign, count=258):
    lengths = [0] * count
    for sym, l in assign.items():
        lengths[sym] = l
    return lengths


A, B, END = ord("a"), ord("b"), 256


def acceptance_cases():
    """(name, stream, expected bytes or None)."""
    complete = lit_lengths_with({A: 2, B: 2, END: 2, 257: 2})
    cases = [
        # "ab", then length 3 at distance 2: complete literal code, one distance code
        ("dynamic block", dynamic_block(complete, [0, 1], [A, B, (257, 0, 0, 1, 0, 0), END]), b"ababa"),
        # the literal code leaves room unused: accepted as long as it is not hit
        ("incomplete literal code", dynamic_block(lit_lengths_with({A: 1, END: 2}), [0], [A, A, END]), b"aa"),
        ("over-subscribed literal code",
         dynamic_block(lit_lengths_with({A: 1, B: 1, END: 1}), [0], [A, END]), None),
        ("over-subscribed code-length code",
         dynamic_block(complete, [1], [A, END], cl_lengths=[3] * 16 + [0, 0, 0]), None),
        ("repeat with no previous length",
         dynamic_block(complete, [1], [A, END], length_symbols=[(16, 0, 2)] + [(0, 0, 0)] * 255), None),
        # 97 zeros, a and b, 157 zeros, 256 and 257, then a 138-zero run cut
        # short at the 32nd distance length
        ("zero run past the last length",
         dynamic_block(lit_lengths_with({A: 2, B: 2, END: 2, 257: 2}, 258), [0] * 32, [A, B, END],
                       length_symbols=[(18, 86, 7), (2, 0, 0), (2, 0, 0), (18, 127, 7), (18, 8, 7),
                                       (2, 0, 0), (2, 0, 0), (18, 127, 7)]), b"ab"),
        ("distance symbol 0 of 32", dynamic_block(lit_lengths_with({A: 1, END: 2, 257: 2}), [1] + [0] * 29 + [1, 0],
                                                  [A, (257, 0, 0, 0, 0, 0), END]), b"aaaa"),
        ("distance symbol 30", dynamic_block(lit_lengths_with({A: 1, END: 2, 257: 2}), [1] + [0] * 29 + [1, 0],
                                             [A, (257, 0, 0, 30, 0, 0), END]), None),
        ("length symbol 286",
         dynamic_block(lit_lengths_with({A: 1, END: 2, 286: 2}, 287), [1], [A, (286, 0, 0, 0, 0, 0), END]), None),
        ("fixed distance reaching back to the first byte",
         fixed_block([A, B, 0x63, 0x64, 0x65, (257, 4, 0, 1)]), b"abcdeabc"),
        ("fixed distance before the first byte", fixed_block([A, B, 0x63, 0x64, 0x65, (257, 4, 1, 1)]), None),
        ("fixed distance with no output", fixed_block([(257, 0, 0, 0)]), None),
        ("block type 3", b"\x78\x9c\x07\x00", None),
        ("stored NLEN not the complement", b"\x78\x01\x01\x05\x00\xfb\xffhello", None),
        ("stored LEN past the data", b"\x78\x01\x01\x06\x00\xf9\xffhello", None),
        ("stored block, then a final fixed block", b"\x78\x01\x00\x02\x00\xfd\xffhi" + fixed_block([A])[2:], b"hia"),
    ]
    return cases


# ---- the checks ---------------------------------------------------------------

def check_base64(rng):
    samples = [bytes(rng.randrange(256) for _ in range(n)) for n in list(range(0, 40)) + [57, 58, 59, 1000, 20000]]
    lines = run_lines([f"print enbase {hexb(s)}" for s in samples])
    for s, got in zip(samples, lines):
        want = subprocess.run(["base64", "-w0"], input=s, stdout=subprocess.PIPE, check=True).stdout.decode()
        check(f"enbase of {len(s)} bytes", got, want)
    # Wrapped coreutils output (line breaks inside) decodes back.
    texts = [subprocess.run(["base64"], input=s, stdout=subprocess.PIPE, check=True).stdout.decode() for s in samples]
    lines = run_lines([f"print enbase/base debase {{{t}}} 16" for t in texts])
    for s, got in zip(samples, lines):
        check(f"debase of {len(s)} bytes", got, s.hex().upper())


def check_digests(rng):
    datas = [bytes(rng.randrange(256) for _ in range(n)) for n in (0, 1, 3, 55, 56, 63, 64, 65, 1000, 30000)]
    keys = [bytes(rng.randrange(256) for _ in range(n)) for n in (0, 1, 20, 63, 64, 65, 100, 200)]
    exprs, wants = [], []
    for d in datas:
        exprs.append(f"print enbase/base checksum/secure {hexb(d)} 16")
        wants.append(hashlib.sha1(d).hexdigest().upper())
        exprs.append(f"print enbase/base checksum/method {hexb(d)} 'md5 16")
        wants.append(hashlib.md5(d).hexdigest().upper())
        exprs.append(f"print checksum {hexb(d)}")
        wants.append(str(crc24(d)))
        exprs.append(f"print checksum/tcp {hexb(d)}")
        wants.append(str(internet_checksum(d)))
        size = rng.choice([2, 97, 1000, 65536, 2 ** 31 - 1])
        exprs.append(f"print checksum/hash {hexb(d)} {size}")
        wants.append(str(folded_hash(d, size)))
        for k in keys[:4] if len(d) > 1000 else keys:
            exprs.append(f"print enbase/base checksum/key {hexb(d)} {hexb(k)} 16")
            wants.append(hmac.new(k, d, "sha1").hexdigest().upper())
            exprs.append(f"print enbase/base checksum/method/key {hexb(d)} 'md5 {hexb(k)} 16")
            wants.append(hmac.new(k, d, "md5").hexdigest().upper())
    for i, (got, want) in enumerate(zip(run_lines(exprs), wants)):
        check(f"checksum case {i}: {exprs[i][:60]}", got, want)


def sample_texts(rng):
    words = ["alpha", "beta", "gamma", "delta", " ", "\n", "0123", "vanto", "zlib"]
    texts = [b"", b"a", b"hello hello hello", bytes(range(256)) * 4,
             bytes(rng.randrange(256) for _ in range(20000)),
             b"".join(rng.choice(words).encode() for _ in range(40000)),
             bytes(rng.randrange(4) for _ in range(50000))]
    return texts


def check_compress(rng):
    texts = [t for t in sample_texts(rng) if len(t) < 25000]
    lines = run_lines([f"print enbase/base compress {hexb(t)} 16" for t in texts])
    for t, got in zip(texts, lines):
        try:
            out = bytes.fromhex(got)
        except ValueError:
            fail(f"compress of {len(t)} bytes printed {got[:80]!r}")
            continue
        check(f"compress of {len(t)} bytes: trailer", out[-4:].hex(), len(t).to_bytes(4, "little").hex())
        check(f"compress of {len(t)} bytes: inflated by Python", zlib.decompress(out[:-4]), t)
        z = zlib.compressobj(6, zlib.DEFLATED, 15, 8, zlib.Z_DEFAULT_STRATEGY)
        check(f"compress of {len(t)} bytes: same stream as zlib at level 6", out[:-4], z.compress(t) + z.flush())


def check_decompress(rng):
    streams = []
    strategies = [zlib.Z_DEFAULT_STRATEGY, zlib.Z_FILTERED, zlib.Z_HUFFMAN_ONLY, zlib.Z_RLE, zlib.Z_FIXED]
    for t in sample_texts(rng):
        for level in (0, 1, 6, 9):
            for strategy in strategies:
                z = zlib.compressobj(level, zlib.DEFLATED, 15, rng.randrange(1, 10), strategy)
                s = z.compress(t) + z.flush()
                if len(s) * 2 < MAX_SCRIPT - 200:
                    streams.append((f"{len(t)} bytes, level {level}, strategy {strategy}", s, t))
        # Several blocks, flushed in the middle with a sync (empty stored) block.
        z = zlib.compressobj(6)
        s = z.compress(t[:len(t) // 2]) + z.flush(zlib.Z_SYNC_FLUSH) + z.compress(t[len(t) // 2:]) + z.flush()
        if len(s) * 2 < MAX_SCRIPT - 200:
            streams.append((f"{len(t)} bytes with a sync flush", s, t))
    lines = run_lines([as_hex(f"decompress {hexb(s)}") for _, s, _ in streams])
    for (name, _, t), got in zip(streams, lines):
        check(f"decompress of {name}", got, t.hex().upper())

    # Other window sizes give another first byte, which is refused.
    z = zlib.compressobj(6, zlib.DEFLATED, 9)
    s = z.compress(b"abc") + z.flush()
    check("first byte other than 0x78", run_lines([as_hex(f"decompress {hexb(s)}")]), ["none"])


def check_malformed(rng):
    cases = acceptance_cases()
    # Cut a stream anywhere inside its deflate data: none; keeping all of it
    # (with or without the Adler-32): the data.
    t = b"".join(rng.choice([b"ab", b"cd ", b"efg\n"]) for _ in range(300))
    for level in (0, 6):
        s = zlib.compress(t, level)
        for cut in range(0, len(s) + 1):
            cases.append((f"level {level} stream cut at {cut} of {len(s)}", s[:cut], t if cut >= len(s) - 4 else None))
    lines = run_lines([as_hex(f"decompress {hexb(s)}") for _, s, _ in cases])
    for (name, _, want), got in zip(cases, lines):
        check(name, got, "none" if want is None else want.hex().upper())

    # Corrupted streams must not crash; where zlib's own raw inflater reaches
    # the end of the data, the inflater must give the same bytes.
    bases = [zlib.compress(x, lvl) for x in sample_texts(rng)[:4] + [t] for lvl in (1, 9)]
    corrupt = []
    for _ in range(400):
        s = bytearray(rng.choice(bases))
        for _ in range(rng.randrange(1, 4)):
            if len(s) > 2:
                s[rng.randrange(2, len(s))] ^= 1 << rng.randrange(8)
        corrupt.append(bytes(s))
    lines = run_lines([as_hex(f"decompress {hexb(s)}") for s in corrupt])
    for i, (s, got) in enumerate(zip(corrupt, lines)):
        if got != "none" and any(c not in "0123456789ABCDEF" for c in got):
            fail(f"corrupt stream {i}: printed {got[:80]!r}")
            continue
        d = zlib.decompressobj(-15)
        try:
            out = d.decompress(s[2:])
        except zlib.error:
            continue
        if d.eof:
            check(f"corrupt stream {i} that zlib accepts", got, out.hex().upper())


def main():
    global EXE
    EXE = sys.argv[1]
    rng = random.Random(7)
    for check_group in (check_base64, check_digests, check_compress, check_decompress, check_malformed):
        check_group(rng)
    if FAILURES:
        print(f"{len(FAILURES)} failures")
        return 1
    print("all codec cross-checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
