#!/usr/bin/env python3
"""Command-line behaviour of vanto-view, run as subprocesses.

Usage: cli_test.py <path to vanto-view>

Each case gives the arguments, the bytes piped to standard input, and the
standard output, standard error and exit status expected.  Arguments may name
fixture files as {name}; they are written to a temporary directory first.
An expected stream of None is not compared, but must not hold a sanitizer
report.  Language behaviour belongs to the transcripts; the few cases here
that evaluate something use only print, quit, halt and undefined words.
"""
import os
import pty
import re
import resource
import shutil
import signal
import select
import subprocess
import sys
import tempfile
import time

BANNER = b"VANTO 2 clone -- 2.7.8.3.1 (zora11-2026-11-10)\n"
VERSION = BANNER + b"VANTO/Didu 2.7.8.3.1 (zora11-2026-11-10)\n"
USAGE = BANNER + (b"Usage: vanto-view [options] [script]\n"
                  b"  -s file   run script\n"
                  b"  -q        quiet\n"
                  b"  --do code run code\n")
PROMPT = b">> "

# Fixture files, by the name used in the arguments.
FIXTURES = {
    "script": b"1 2 [3 4] \"five\"\n",
    "header": b"VANTO [title: \"t\"]\nprint \"from script\"\n",
    "printing": b"print \"one\"\nprint \"two\"\n",
    "failing": b"print \"before\"\nundefined-in-script\nprint \"after\"\n",
    "quitting": b"print \"a\" quit 3 print \"b\"\n",
    "halting": b"print \"a\" halt print \"b\"\n",
    "caught": b"print attempt [1 / 0]\nprint \"after\"\n",
    "failing-after-catch": b"attempt [1 / 0]\n1 / 0\n",
    # A "#!" first line: run as a program, without the banner.
    "shebang-printing": b"#!/usr/bin/env vanto-view\nprint \"one\"\n",
    "shebang-failing": b"#!/usr/bin/env vanto-view\nprint \"before\"\n1 / 0\nprint \"after\"\n",
    "shebang-quitting": b"#!/usr/bin/env vanto-view\nprint \"a\" quit\n",
    "shebang-only": b"#!",
    # Not a "#!" line: an issue, or "#!" on a later line.
    "hash-issue": b"#abc print \"one\"\n",
    "shebang-second-line": b"\n#!/usr/bin/env vanto-view\nprint \"one\"\n",
    "too-deep": b"print \"before\"\n" + b"[" * 2001 + b"\n",
    "empty": b"",
    # control bytes, high bytes, unbalanced brackets and a NUL in the middle
    "binary": bytes(range(1, 256)) * 2 + b"\x00" + bytes(range(256)),
}


def cannot_open(path):
    # id, path, and an empty second argument, each followed by one space
    return f"** Script error: cannot-open {path} \n".encode()


def not_defined(word, idx=1, length=1, near=None):
    """The diagnostic of an undefined word, then the error line."""
    near = near if near is not None else word
    return (f"** not-defined '{word}' idx={idx} len={length} root?=0 near: {near}\n"
            f"** Script error: not-defined {word} \n").encode()


def cases(tmp):
    missing = os.path.join(tmp, "no-such-file.vt")
    return [
        # name, args, stdin, stdout, stderr, status

        # Options.  With no script, --do, version or help the process ends
        # after the banner and never reads standard input.
        ("-q alone: banner, no console", ["-q"], b"1 2\n", BANNER, b"", 0),
        ("--quiet alone", ["--quiet"], b"1 2\n", BANNER, b"", 0),
        ("unknown options are skipped", ["-x", "--bogus", "-"], b"1\n", BANNER, b"", 0),
        ("options are case-sensitive", ["-V", "-H", "--VERSION", "-Q"], b"", BANNER, b"", 0),
        ("processing goes on after an unknown option", ["-x", "-v"], b"", VERSION, b"", 0),
        ("-v", ["-v"], b"", VERSION, b"", 0),
        ("--version", ["--version"], b"", VERSION, b"", 0),
        ("-q then --version", ["-q", "--version"], b"", VERSION, b"", 0),
        ("-h", ["-h"], b"", USAGE, b"", 0),
        ("--help", ["--help"], b"", USAGE, b"", 0),
        ("the first of -h and -v wins", ["-h", "-v"], b"", USAGE, b"", 0),

        # Scripts.  Results are not printed; an error nothing caught prints
        # its line and ends the process with status 1.
        ("script file", ["{script}"], b"", BANNER, b"", 0),
        ("script output", ["{printing}"], b"", BANNER + b"one\ntwo\n", b"", 0),
        ("script header is not evaluated", ["{header}"], b"", BANNER + b"from script\n", b"", 0),
        ("empty script", ["{empty}"], b"", BANNER, b"", 0),
        ("script of arbitrary bytes (its words are undefined)", ["{binary}"], b"", None, None, 1),
        ("an error ends the script with status 1", ["{failing}"], b"", BANNER + b"before\n",
         not_defined("undefined-in-script", idx=3, length=5,
                     near='print "before" undefined-in-script print "after"'), 1),
        ("an error a catcher took keeps status 0", ["{caught}"], b"", BANNER + b"none\nafter\n", b"", 0),
        ("an error after a caught one", ["{failing-after-catch}"], b"", BANNER,
         b"** Script error: divide-by-zero  \n", 1),
        ("quit ends at once with status 0", ["{quitting}"], b"", BANNER + b"a\n", b"", 0),
        ("halt ends at once with status 0", ["{halting}"], b"", BANNER + b"a\n", b"", 0),
        ("nesting too deep is an error of the script", ["{too-deep}"], b"", BANNER,
         b"** Script error: invalid block nested deeper than 2000 levels\n", 1),

        # A script whose first line starts with "#!" prints no banner, so it
        # can stand in a pipeline; the status rules stay the same.
        ("#! script: no banner", ["{shebang-printing}"], b"", b"one\n", b"", 0),
        ("#! script named by -s", ["-q", "-s", "{shebang-printing}"], b"", b"one\n", b"", 0),
        ("#! script with an error", ["{shebang-failing}"], b"", b"before\n",
         b"** Script error: divide-by-zero  \n", 1),
        ("#! script that quits", ["{shebang-quitting}"], b"", b"a\n", b"", 0),
        ("a file of only #!", ["{shebang-only}"], b"", b"", b"", 0),
        ("a # that is no #! keeps the banner", ["{hash-issue}"], b"", BANNER + b"one\n", b"", 0),
        ("#! on a later line keeps the banner (and is no comment)", ["{shebang-second-line}"], b"", BANNER,
         None, 1),
        ("--do keeps the banner", ["--do", "#!x"], b"", BANNER, b"", 0),
        ("arguments after the script are not examined", ["{printing}", "-v"], b"",
         BANNER + b"one\ntwo\n", b"", 0),
        ("-s file", ["-s", "{printing}"], b"", BANNER + b"one\ntwo\n", b"", 0),
        ("-q -s file", ["-q", "-s", "{script}"], b"", BANNER, b"", 0),
        ("a final -s is skipped", ["-s"], b"1\n", BANNER, b"", 0),
        ("-s takes the next argument even if it looks like an option", ["-s", "-v"], b"",
         BANNER, cannot_open("-v"), 1),

        # A script that cannot be read is an error no catcher takes.
        ("missing script file", [missing], b"", BANNER, cannot_open(missing), 1),
        ("missing -s file", ["-s", missing], b"", BANNER, cannot_open(missing), 1),
        ("a directory as script", [tmp], b"", BANNER, cannot_open(tmp), 1),
        ("an empty argument names a script", [""], b"", BANNER, cannot_open(""), 1),

        # --do evaluates its text once and prints no result.
        ("--do prints no result", ["--do", "1 2"], b"", BANNER, b"", 0),
        ("--do output", ["--do", 'print "hi"'], b"", BANNER + b"hi\n", b"", 0),
        ("--do takes the next argument as text", ["--do", "-v"], b"", BANNER, not_defined("-v"), 1),
        ("an error in --do ends with status 1", ["--do", "print 1 1 / 0 print 2"], b"", BANNER + b"1\n",
         b"** Script error: divide-by-zero  \n", 1),
        ("a caught error in --do keeps status 0", ["--do", "print error? try [1 / 0]"], b"",
         BANNER + b"true\n", b"", 0),
        ("a --do text nested too deep", ["--do", "[" * 2001], b"", BANNER,
         b"** Script error: invalid block nested deeper than 2000 levels\n", 1),
        ("a final --do is skipped", ["--do"], b"1\n", BANNER, b"", 0),
        ("--do of an empty text", ["--do", ""], b"", BANNER, b"", 0),
        ("--do then quit", ["--do", "quit 7"], b"", BANNER, b"", 0),
        ("--do then halt", ["--do", "halt"], b"", BANNER, b"", 0),

        # The console: no arguments, lines from standard input.
        ("console, empty input", [], b"", BANNER + PROMPT, b"", 0),
        ("console, input closed", [], None, BANNER + PROMPT, b"", 0),
        ("empty lines only prompt again", [], b"\n\n\n", BANNER + PROMPT * 4, b"", 0),
        ("a line starting with NUL counts as empty", [], b"\x00abc\n", BANNER + PROMPT * 2, b"", 0),
        ("a result is molded", [], b"1 2\n", BANNER + PROMPT + b"== 2\n" + PROMPT, b"", 0),
        ("a last line without line feed", [], b"[a b]", BANNER + PROMPT + b"== [a b]\n" + PROMPT, b"", 0),
        ("none and unset print nothing", [], b"none\nprint \"x\"\n", BANNER + PROMPT * 2 + b"x\n" + PROMPT,
         b"", 0),
        ("an error does not end the console", [], b"oops\n3\n", BANNER + PROMPT * 2 + b"== 3\n" + PROMPT,
         not_defined("oops"), 0),
        ("nor does a line nested too deep", [], b"[" * 2001 + b"\n3\n",
         BANNER + PROMPT * 2 + b"== 3\n" + PROMPT,
         b"** Script error: invalid block nested deeper than 2000 levels\n", 0),
        ("quit 5 ends with status 0", [], b"quit 5\n1\n", BANNER + PROMPT, b"", 0),
        ("halt ends with status 0", [], b"halt\n1\n", BANNER + PROMPT, b"", 0),
    ]


def run_case(exe, args, stdin):
    return subprocess.run([exe] + args,
                          input=stdin if stdin is not None else None,
                          stdin=subprocess.DEVNULL if stdin is None else None,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)


def sanitizer_report(stream):
    return b"AddressSanitizer" in stream or b"runtime error:" in stream


def check(name, run, out, err, status):
    problems = []
    if out is not None and run.stdout != out:
        problems.append(f"stdout {run.stdout[:300]!r}, expected {out[:300]!r}")
    if isinstance(err, re.Pattern):
        if not err.fullmatch(run.stderr):
            problems.append(f"stderr {run.stderr[:300]!r}, expected to match {err.pattern!r}")
    elif err is not None and run.stderr != err:
        problems.append(f"stderr {run.stderr[:300]!r}, expected {err!r}")
    if sanitizer_report(run.stderr):
        problems.append(f"sanitizer report: {run.stderr[:2000]!r}")
    if run.returncode != status:
        problems.append(f"status {run.returncode}, expected {status}")
    for p in problems:
        print(f"FAIL {name}: {p}")
    return not problems


def long_line_cases(exe):
    """Console lines are read in pieces of at most 8191 bytes, each a line.

    Checked by counting prompts and result lines, which does not depend on
    how a piece is molded."""
    failures = 0
    ones = (b"1 " * 10000)  # 20000 bytes; odd piece sizes never split a "1"
    # (input, evaluated pieces, prompts): a line of exactly 8191 bytes leaves
    # its line feed as an empty second piece, which only prompts again.
    table = [
        (ones[:8190] + b"\n", 1, 2),
        (ones[:8191] + b"\n", 1, 3),
        (ones[:20000] + b"\n", 3, 4),
    ]
    for typed, pieces, prompts in table:
        name = f"line of {len(typed) - 1} bytes"
        run = run_case(exe, [], typed)
        out = run.stdout
        ok = out.startswith(BANNER) and out.endswith(PROMPT) and run.returncode == 0
        body = out[len(BANNER):]
        got_prompts = body.count(PROMPT)
        got_results = sum(1 for line in body.split(b"\n") if line.startswith(PROMPT + b"== "))
        if not ok or got_prompts != prompts or got_results != pieces or sanitizer_report(run.stderr):
            print(f"FAIL {name}: status {run.returncode}, {got_prompts} prompts (expected {prompts}), "
                  f"{got_results} results (expected {pieces}), stdout head {out[:200]!r}, "
                  f"stderr {run.stderr[:500]!r}")
            failures += 1
    return failures


def raw_bytes_case(exe):
    """Every byte value but the line feed on one line: read as it is, no crash."""
    line = bytes(b for b in range(1, 256) if b != 10)
    failures = 0
    for typed in (line + b"\n", line + b"\x00" + line + b"\n", b"\"unterminated [ ( {\n" + line):
        run = run_case(exe, [], typed)
        if not (run.stdout.startswith(BANNER + PROMPT) and run.stdout.endswith(PROMPT)
                and run.returncode == 0 and not sanitizer_report(run.stderr)):
            print(f"FAIL raw bytes {typed[:20]!r}...: status {run.returncode}, "
                  f"stdout {run.stdout[:200]!r}, stderr {run.stderr[:500]!r}")
            failures += 1
    return failures


def deep_result_case(exe):
    """A console result too deep to mold prints the stack-overflow error line
    and the console goes on.  The stack is limited to 8 MB so that the data
    is too deep whatever the caller's limit."""
    def small_stack():
        hard = resource.getrlimit(resource.RLIMIT_STACK)[1]
        soft = 8 << 20 if hard == resource.RLIM_INFINITY else min(8 << 20, hard)
        resource.setrlimit(resource.RLIMIT_STACK, (soft, hard))
    typed = b"d: copy [] e: d loop 1000000 [append/only e e: copy []] d\n1\n"
    run = subprocess.run([exe], input=typed, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120,
                         preexec_fn=small_stack)
    return 0 if check("a result too deep to mold", run, BANNER + PROMPT * 2 + b"== 1\n" + PROMPT,
                      b"** Script error: stack-overflow  \n", 0) else 1


def terminal_case(exe):
    """On a terminal the console edits lines; an empty line only prompts
    again, and the end of input (Ctrl-D) still ends it with status 0."""
    try:
        pid, fd = pty.fork()
    except OSError as e:  # no pseudo-terminals in this environment
        print(f"skipped terminal console: {e}")
        return 0
    if pid == 0:
        try:
            os.execve(exe, [exe], dict(os.environ, TERM="dumb"))
        finally:
            os._exit(127)
    out = b""

    def read_until(prompts, seconds=20):
        # prompts=None drains until the child closes the terminal
        nonlocal out
        deadline = time.time() + seconds
        while (prompts is None or out.count(PROMPT) < prompts) and time.time() < deadline:
            ready, _, _ = select.select([fd], [], [], 0.1)
            if not ready:
                continue
            try:
                data = os.read(fd, 4096)
            except OSError:  # EIO once the child has gone
                return
            if not data:
                return
            out += data

    read_until(1)
    for typed, prompts in ((b"\n", 2), (b"1 2\n", 3)):
        os.write(fd, typed)
        read_until(prompts)
    # Line editing may discard typed-ahead input when it takes the terminal
    # over for the next line, so the end of input is sent again until the
    # console has gone.  A console that ignores it fails the test, not hangs it.
    done = 0
    for _ in range(6):
        time.sleep(0.3)
        os.write(fd, b"\x04")
        read_until(None, seconds=5)
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            break
    if not done:
        os.kill(pid, signal.SIGKILL)
        _, status = os.waitpid(pid, 0)
    status = os.waitstatus_to_exitcode(status)
    os.close(fd)
    results = sum(1 for line in out.split(b"\n") if line.startswith(b"== "))
    if not out.startswith(BANNER.rstrip(b"\n")) or status != 0 or out.count(PROMPT) != 3 or results != 1:
        print(f"FAIL terminal console: status {status}, output {out[:300]!r}")
        return 1
    return 0


def startup_cases(exe, tmp):
    """Start-up steps driven by the environment, and what a script is given."""
    module = os.path.join(tmp, "module.vt")
    broken = os.path.join(tmp, "broken.vt")
    shebang = os.path.join(tmp, "shebang.vt")
    titled = os.path.join(tmp, "titled.vt")
    files = {
        module: b"VANTO [Title: \"m\"]\nfrom-module: 42\n",
        broken: b"early: 1\nundefined-in-module\nlate: 2\n",
        shebang: b"#!/usr/bin/env vanto-view\nprint [\"args:\" mold system/script/args mold system/options/args]\n",
        titled: b"VANTO [Title: \"The title\"]\nprint system/script/title\n",
    }
    for path, data in files.items():
        with open(path, "wb") as f:
            f.write(data)
    os.chmod(shebang, 0o755)
    missing = os.path.join(tmp, "no-module.vt")
    table = [
        # name, args, environment, stdout, stderr, status
        ("an extra module runs before the command line", ["--do", "print from-module"],
         {"V2_EXTRA_MODULE": module}, BANNER + b"42\n", b"", 0),
        ("an error stops only the module", ["--do", "print [early value? 'late]"],
         {"V2_EXTRA_MODULE": broken}, BANNER + b"1 false\n",
         f"** not-defined 'undefined-in-module' idx=3 len=5 root?=0 near: early: 1 undefined-in-module late: 2\n"
         f"** module {broken} stopped: not-defined undefined-in-module \n".encode(), 0),
        ("an empty extra module name does nothing", ["--do", "print 1"], {"V2_EXTRA_MODULE": ""},
         BANNER + b"1\n", b"", 0),
        ("a missing extra module ends the process", ["--do", "print 1"], {"V2_EXTRA_MODULE": missing},
         b"", cannot_open(missing), 1),
        ("skipping the view keeps the re-registered natives", ["--do", "print type? :exists?"],
         {"V2_SKIP_VIEW": "1"}, BANNER + b"native\n", b"", 0),
        ("a #! line is skipped and arguments reach the script", [shebang, "a b", "-v"], {},
         b'args: ["a b" "-v"] ["a b" "-v"]\n', b"", 0),
        ("the header title reaches system/script", [titled], {}, BANNER + b"The title\n", b"", 0),
        # The set-word trace names only three words, case included, on
        # every run of a block (the first is evaluated directly, later ones
        # through the block's plan).
        ("V2_SETTRACE traces track, vid-words and facet-words",
         ["--do", "loop 3 [track: 1 other: 2 Track: 3 vid-words: 4] facet-words: 5"], {"V2_SETTRACE": "1"},
         BANNER, re.compile(rb"(SET (track|vid-words) wc=%s Current=%s Root=%s\n){6}"
                            rb"SET facet-words wc=%s Current=%s Root=%s\n" % ((rb"(0x[0-9a-f]+|\(nil\))",) * 6)),
         0),
        # The same when the values are operator chains, which planned
        # set-words run themselves.
        ("V2_SETTRACE traces set-words whose values are operator chains",
         ["--do", "n: 1 loop 3 [track: n + 1 other: n * 2 vid-words: 2 * n] facet-words: n + 1"],
         {"V2_SETTRACE": "1"},
         BANNER, re.compile(rb"(SET (track|vid-words) wc=%s Current=%s Root=%s\n){6}"
                            rb"SET facet-words wc=%s Current=%s Root=%s\n" % ((rb"(0x[0-9a-f]+|\(nil\))",) * 6)),
         0),
    ]
    failures = 0
    for name, args, env, out, err, status in table:
        run = subprocess.run([exe] + args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, timeout=60, env=dict(os.environ, **env))
        if not check(name, run, out, err, status):
            failures += 1
    # An executable script with a #! line runs directly.
    if shutil.which("env"):
        direct = os.path.join(tmp, "direct.vt")
        with open(direct, "wb") as f:
            f.write(f"#!{exe}\nprint \"direct\"\n".encode())
        os.chmod(direct, 0o755)
        run = subprocess.run([direct], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, timeout=60)
        if not check("an executable script runs without the banner", run, b"direct\n", b"", 0):
            failures += 1
    return failures


def main():
    exe = sys.argv[1]
    failures = 0
    with tempfile.TemporaryDirectory(prefix="vanto-cli-") as tmp:
        paths = {}
        for name, data in FIXTURES.items():
            paths[name] = os.path.join(tmp, name + ".vt")
            with open(paths[name], "wb") as f:
                f.write(data)
        table = cases(tmp)
        for name, args, stdin, out, err, status in table:
            args = [a.format(**paths) for a in args]
            if not check(name, run_case(exe, args, stdin), out, err, status):
                failures += 1
        failures += long_line_cases(exe)
        failures += raw_bytes_case(exe)
        failures += deep_result_case(exe)
        failures += terminal_case(exe)
        failures += startup_cases(exe, tmp)
    print(f"{failures} failing" if failures else "all command-line cases passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
