#!/usr/bin/env python3
"""Differential test: random programs through the fast and the plain build.

    difftest.py --fast build/release/vanto-view --plain build/plain/vanto-view \
        [--count N | --minutes M] [--seed S] [--jobs J] [--out DIR]

Each generated program runs in several settings (top level, inside do, as a
function body called once and 50 times, as a loop body), each in its own
process for both binaries.  Standard output, standard error and the exit
status must match exactly; about half of the runs set V2_TRACE so that the
error traces are compared as well.  A divergence is written to the output
folder with both outputs, and a reduced reproducer when the reducer finds
one.  Exit status 1 when anything diverged.
"""

import argparse
import concurrent.futures as cf
import hashlib
import os
import random
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen  # noqa: E402

LOOP_LIMIT = "200"
MAX_OUT = 4 << 20   # outputs larger than this are compared by digest only


class Result:
    __slots__ = ("out", "err", "rc", "timeout")

    def __init__(self, out, err, rc, timeout):
        self.out, self.err, self.rc, self.timeout = out, err, rc, timeout

    def key(self):
        if self.timeout:
            return ("timeout",)
        return (self.out, self.err, self.rc)


def run_one(binary, script_path, trace, timeout, limit=LOOP_LIMIT):
    env = dict(os.environ)
    env["V2_LOOP_LIMIT"] = limit
    env.pop("V2_SETTRACE", None)
    if trace:
        env["V2_TRACE"] = "1"
    else:
        env.pop("V2_TRACE", None)
    for attempt in range(120):
        try:
            age = time.time() - os.stat(binary).st_mtime
        except OSError:                       # being rebuilt: wait for it
            time.sleep(1)
            continue
        if age < 3:                           # just written: let the link finish
            time.sleep(1)
            continue
        try:
            p = subprocess.run([binary, script_path], stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               env=env, timeout=timeout)
        except subprocess.TimeoutExpired:
            return Result(b"", b"", None, True)
        except OSError:                       # text busy / vanished mid-rebuild
            time.sleep(1)
            continue
        return Result(p.stdout[:MAX_OUT] + hashlib.sha1(p.stdout).digest() if len(p.stdout) > MAX_OUT else p.stdout,
                      p.stderr[:MAX_OUT], p.returncode, False)
    raise RuntimeError("binary %s not available" % binary)


def binary_stamps(args):
    out = []
    for p in (args.fast, args.plain):
        try:
            st = os.stat(p)
            out.append((st.st_mtime_ns, st.st_size, st.st_ino))
        except OSError:
            out.append(None)
    return out


def unstable(a, b):
    """Outputs that may legitimately differ: stack depth depends on frame sizes."""
    blob = a.out + a.err + b.out + b.err
    return b"stack-overflow" in a.out + a.err and b"stack-overflow" in b.out + b.err and blob.count(b"stack-overflow") >= 2


def diverges(fast, plain, text, trace, timeout, tmpdir, limit=LOOP_LIMIT):
    fd, path = tempfile.mkstemp(suffix=".vt", dir=tmpdir)
    with os.fdopen(fd, "w") as f:
        f.write(text)
    try:
        a = run_one(fast, path, trace, timeout, limit)
        b = run_one(plain, path, trace, timeout, limit)
        # One build slower than the timeout on a loaded machine is not a
        # divergence: give the one that timed out a longer while.
        if a.timeout and not b.timeout:
            a = run_one(fast, path, trace, timeout * 6, limit)
        elif b.timeout and not a.timeout:
            b = run_one(plain, path, trace, timeout * 6, limit)
    finally:
        os.unlink(path)
    if a.timeout and b.timeout:
        return False, a, b
    if a.key() == b.key():
        return False, a, b
    if unstable(a, b):
        return False, a, b
    return True, a, b


def overflows_both(args, text, timeout, tmpdir, limit):
    """Both builds run into stack-overflow, caught or not: traced, it shows."""
    _, a, b = diverges(args.fast, args.plain, text, True, timeout, tmpdir, limit)
    return b"stack-overflow" in a.err and b"stack-overflow" in b.err


# -- reducer ---------------------------------------------------------------
def tokenize(text):
    """Split script text into a tree of tokens: lists for [...] and (...)."""
    root = []
    stack = [(root, None)]
    i, n = 0, len(text)
    while i < n:
        ch = text[i]
        if ch.isspace():
            i += 1
            continue
        if ch in "[(":
            node = [ch]
            stack[-1][0].append(node)
            stack.append((node, "]" if ch == "[" else ")"))
            i += 1
            continue
        if ch in "])":
            if len(stack) > 1:
                stack.pop()
            i += 1
            continue
        j = i
        if ch == '"' or text.startswith('#"', i):
            j = i + (2 if ch == "#" else 1)
            while j < n and text[j] != '"':
                j += 2 if text[j] == "^" else 1
            j += 1
        else:
            while j < n and not text[j].isspace() and text[j] not in "[]()":
                if text[j] == '"':
                    j += 1
                    while j < n and text[j] != '"':
                        j += 1
                j += 1
        root_tok = text[i:j]
        stack[-1][0].append(root_tok)
        i = j
    return root


def untokenize(tree, top=True):
    parts = []
    for t in tree[(0 if top else 1):]:
        if isinstance(t, list):
            close = "]" if t[0] == "[" else ")"
            parts.append(t[0] + untokenize(t, False) + close)
        else:
            parts.append(t)
    return " ".join(parts)


def lists_in(tree, top=True):
    """All lists of the tree, outermost first, with their first content index."""
    out = [(tree, 0 if top else 1)]
    for t in tree[(0 if top else 1):]:
        if isinstance(t, list):
            out.extend(lists_in(t, False))
    return out


def reduce_program(text, still_fails, deadline):
    """Greedy chunk removal over every block, then flattening of blocks."""
    tree = tokenize(text)
    changed = True
    while changed and time.time() < deadline:
        changed = False
        for lst, start in lists_in(tree):
            size = len(lst) - start
            chunk = max(1, size // 2)
            while chunk >= 1 and time.time() < deadline:
                i = start
                while i < len(lst) and time.time() < deadline:
                    removed = lst[i:i + chunk]
                    del lst[i:i + chunk]
                    if len(lst) > start or start == 0:
                        if still_fails(untokenize(tree)):
                            changed = True
                            continue
                    lst[i:i] = removed
                    i += chunk
                chunk //= 2
        # splice the contents of a block in place of the block
        for lst, start in lists_in(tree):
            i = start
            while i < len(lst) and time.time() < deadline:
                t = lst[i]
                if isinstance(t, list):
                    lst[i:i + 1] = t[1:]
                    if still_fails(untokenize(tree)):
                        changed = True
                        continue
                    lst[i:i + len(t) - 1] = [t]
                i += 1
        # simpler literals
        for lst, start in lists_in(tree):
            for i in range(start, len(lst)):
                t = lst[i]
                if isinstance(t, str) and t.lstrip("-").isdigit() and t not in ("0", "1"):
                    for rep in ("1", "0"):
                        lst[i] = rep
                        if still_fails(untokenize(tree)):
                            changed = True
                            break
                        lst[i] = t
    return untokenize(tree) + "\n"


# -- driver ----------------------------------------------------------------
class Runner:
    def __init__(self, args):
        self.args = args
        self.lock = threading.Lock()
        self.runs = 0
        self.programs = 0
        self.timeouts = 0
        self.unconfirmed = 0
        self.depth_bound = 0
        self.n_reduced = 0
        self.failures = []
        self.reduced = {}
        self.tmpdir = tempfile.mkdtemp(prefix="difftest-")

    def check_program(self, index):
        prog = gen.make_program(self.args.seed, index, self.args.avoid)
        rng = random.Random("trace:%s:%s" % (self.args.seed, index))
        found = []
        for setting in gen.SETTINGS:
            text = gen.wrap(setting, prog)
            trace = rng.random() < 0.5
            # mostly a limit no program reaches; sometimes one that stops
            # loops after a turn or two, or before the first
            limit = LOOP_LIMIT if rng.random() < 0.85 else rng.choice(["1", "2", "3", "-1"])
            stamps = binary_stamps(self.args)
            bad, a, b = diverges(self.args.fast, self.args.plain, text, trace, self.args.timeout, self.tmpdir, limit)
            if bad:
                # A divergence is run again.  When the binaries were replaced
                # meanwhile (rebuilt under a running test) it does not count;
                # when they were not, output that changes from run to run is
                # a fault of its own and is kept, marked flaky.
                again, a2, b2 = diverges(self.args.fast, self.args.plain, text, trace, self.args.timeout,
                                         self.tmpdir, limit)
                if binary_stamps(self.args) != stamps:
                    with self.lock:
                        self.unconfirmed += 1
                    bad = False
                elif not again or a2.key() != a.key() or b2.key() != b.key():
                    setting = setting + "-flaky"
                elif not trace and overflows_both(self.args, text, self.args.timeout, self.tmpdir, limit):
                    # An overflow a catcher took (`attempt [do cb]` of a
                    # block that does itself) leaves a result that counts
                    # how deep the stack went, which frame sizes decide.
                    with self.lock:
                        self.depth_bound += 1
                    bad = False
            with self.lock:
                self.runs += 1
                if a.timeout or b.timeout:
                    self.timeouts += 1
                    with open(os.path.join(self.args.out, "timeouts.txt"), "a") as f:
                        f.write("seed %s program %d setting %s fast=%s plain=%s\n" % (
                            self.args.seed, index, setting, a.timeout, b.timeout))
            if bad:
                found.append((setting, text, (trace, limit), a, b))
        with self.lock:
            self.programs += 1
            for setting, text, env, ra, rb in found:
                d = self.record(index, setting, text, env, ra, rb)
                self.failures.append(d)
                print("DIVERGENCE program %d setting %s (V2_LOOP_LIMIT=%s%s) -> %s" % (
                    index, setting, env[1], " V2_TRACE=1" if env[0] else "", d), flush=True)
            # one reduction per program, of its first divergent setting,
            # done here so that the other jobs go on meanwhile
            do_reduce = bool(found) and self.n_reduced < self.args.max_reduce
            if do_reduce:
                self.n_reduced += 1
        if do_reduce:
            setting, text, env, ra, rb = found[0]
            d = os.path.join(self.args.out, "%s-%05d-%s" % (self.args.seed, index, setting))
            small = self.reduce(d, text, env, ra, rb)
            if small is not None:
                with self.lock:
                    self.reduced.setdefault(small, []).append(d)
                    print("  reduced (program %d): %s" % (index, small.strip().replace("\n", " ")[:300]), flush=True)
        return index, found

    def record(self, index, setting, text, env, a, b):
        trace, limit = env
        d = os.path.join(self.args.out, "%s-%05d-%s" % (self.args.seed, index, setting))
        os.makedirs(d, exist_ok=True)
        with open(os.path.join(d, "program.vt"), "w") as f:
            f.write(text)
        for name, r in (("fast", a), ("plain", b)):
            with open(os.path.join(d, name + ".stdout"), "wb") as f:
                f.write(r.out)
            with open(os.path.join(d, name + ".stderr"), "wb") as f:
                f.write(r.err)
        with open(os.path.join(d, "info.txt"), "w") as f:
            f.write("seed %s program %d setting %s\nenv: V2_LOOP_LIMIT=%s%s\n" % (
                self.args.seed, index, setting, limit, " V2_TRACE=1" if trace else ""))
            f.write("fast rc=%s timeout=%s\nplain rc=%s timeout=%s\n" % (a.rc, a.timeout, b.rc, b.timeout))
        return d

    def reduce(self, d, text, env, a, b):
        trace, limit = env
        if a.timeout or b.timeout:
            return None
        fast, plain = self.args.fast, self.args.plain
        tmo = min(self.args.timeout, 3)
        cache = {}

        def still_fails(t):
            if t in cache:
                return cache[t]
            bad, _, _ = diverges(fast, plain, t, trace, tmo, self.tmpdir, limit)
            cache[t] = bad
            return bad

        small = reduce_program(text, still_fails, time.time() + self.args.reduce_seconds)
        _, ra, rb = diverges(fast, plain, small, trace, tmo, self.tmpdir, limit)
        with open(os.path.join(d, "reduced.vt"), "w") as f:
            f.write(small)
        with open(os.path.join(d, "reduced.txt"), "wb") as f:
            f.write(b"program: " + small.encode() + b"env: V2_LOOP_LIMIT=" + limit.encode()
                    + (b" V2_TRACE=1" if trace else b"") + b"\n")
            for name, r in (("fast", ra), ("plain", rb)):
                f.write(("--- %s rc=%s stdout:\n" % (name, r.rc)).encode() + r.out)
                f.write(("--- %s stderr:\n" % name).encode() + r.err)
        return small

    def main(self):
        a = self.args
        os.makedirs(a.out, exist_ok=True)
        start = time.time()
        end = start + a.minutes * 60 if a.minutes else None
        next_ix = 0
        pending = set()
        last_progress = 0
        with cf.ThreadPoolExecutor(max_workers=a.jobs) as ex:
            def more():
                nonlocal next_ix
                if end is not None:
                    return time.time() < end
                return next_ix < a.count
            while True:
                while more() and len(pending) < a.jobs * 2:
                    pending.add(ex.submit(self.check_program, next_ix))
                    next_ix += 1
                if not pending:
                    break
                done, pending = cf.wait(pending, return_when=cf.FIRST_COMPLETED)
                for fut in done:
                    fut.result()
                if a.progress and self.programs >= last_progress + a.progress:
                    last_progress = self.programs - self.programs % a.progress
                    print("... %d programs, %d runs, %d divergent, %.0fs" % (
                        self.programs, self.runs, len(self.failures), time.time() - start), flush=True)
        shutil.rmtree(self.tmpdir, ignore_errors=True)
        took = time.time() - start
        print("difftest: seed %s: %d programs, %d runs (x2 binaries), %d timeouts, %d divergent runs, %.1fs" % (
            a.seed, self.programs, self.runs, self.timeouts, len(self.failures), took))
        if self.unconfirmed:
            print("difftest: %d divergences came while a binary was being replaced and were not counted"
                  % self.unconfirmed)
        if self.depth_bound:
            print("difftest: %d divergences hit stack-overflow in both builds (seen with V2_TRACE) and were not counted"
                  % self.depth_bound)
        if self.reduced:
            print("distinct reduced reproducers:")
            for small, dirs in self.reduced.items():
                print("  [%d] %s" % (len(dirs), small.strip().replace("\n", " ")[:400]))
                print("      see %s/reduced.txt" % dirs[0])
        return 1 if self.failures else 0


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--fast", required=True, help="the build with fast paths")
    ap.add_argument("--plain", required=True, help="the reference build (VANTO_PLAIN_EVAL=ON)")
    ap.add_argument("--count", type=int, default=500, help="programs to generate (each runs in %d settings)" % len(gen.SETTINGS))
    ap.add_argument("--minutes", type=float, default=0, help="keep generating until this much time has passed")
    ap.add_argument("--seed", default="1")
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    ap.add_argument("--timeout", type=float, default=10.0, help="seconds per run")
    ap.add_argument("--out", default=None, help="folder for divergences (default build/difftest-failures)")
    ap.add_argument("--max-reduce", type=int, default=10, help="divergent programs to reduce")
    ap.add_argument("--reduce-seconds", type=float, default=60.0)
    ap.add_argument("--progress", type=int, default=0, help="print progress every N programs")
    ap.add_argument("--show", type=int, default=None, metavar="INDEX", help="print program INDEX of the seed and exit")
    ap.add_argument("--avoid", default="", help="comma-separated shape tags to leave out: %s" % ",".join(gen.AVOID_TAGS))
    args = ap.parse_args()
    args.avoid = [t for t in args.avoid.split(",") if t]
    for t in args.avoid:
        if t not in gen.AVOID_TAGS:
            ap.error("unknown tag %s" % t)
    if args.show is not None:
        sys.stdout.write(gen.make_program(args.seed, args.show, args.avoid))
        return 0
    if args.out is None:
        here = os.path.dirname(os.path.abspath(__file__))
        args.out = os.path.join(here, "..", "..", "build", "difftest-failures")
    args.out = os.path.abspath(args.out)
    args.fast = os.path.abspath(args.fast)
    args.plain = os.path.abspath(args.plain)
    try:
        gap = abs(os.stat(args.fast).st_mtime - os.stat(args.plain).st_mtime)
        if gap > 3600:
            print("difftest: warning: the two binaries were built %.1f hours apart; "
                  "divergences may come from different sources" % (gap / 3600), flush=True)
    except OSError:
        pass
    return Runner(args).main()


if __name__ == "__main__":
    sys.exit(main())
