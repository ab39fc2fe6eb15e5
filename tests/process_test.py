#!/usr/bin/env python3
"""run, launch and browse, observed from outside the interpreter.

Usage: process_test.py <path to vanto-view>

`run` is checked with a fake xdg-open put first on PATH: it records the
argument vector it was given, its session and the descriptors it
inherited.  `launch` is checked through the script it starts, which writes its
own command line, session and descriptors to a file.  Texts with quotes,
spaces, `;`, `$(...)` and backquotes must arrive as one untouched argument.
"""
import json
import os
import subprocess
import sys
import tempfile
import time

FAKE_OPENER = r'''#!/usr/bin/env python3
import json, os, sys
fds = sorted(int(n) for n in os.listdir("/proc/self/fd"))
record = {"argv": sys.argv[1:], "sid": os.getsid(0), "pid": os.getpid(), "fds": fds}
log = os.environ["FAKE_OPENER_LOG"]
with open(os.path.join(log, "%d.tmp" % os.getpid()), "w") as f:
    json.dump(record, f)
os.rename(os.path.join(log, "%d.tmp" % os.getpid()), os.path.join(log, "%d.json" % os.getpid()))
'''

# Texts a shell would take apart or act on.
HOSTILE = [
    "plain.txt",
    "two words.txt",
    "it's \"quoted\".txt",
    "a;touch INJECTED;b",
    "$(touch INJECTED)",
    "`touch INJECTED`",
    "x && touch INJECTED | cat > INJECTED",
]

# A descriptor the interpreter inherits and must not hand on.
LEAK_FD = 57

failures = 0


def check(condition, what):
    global failures
    if not condition:
        failures += 1
        print("FAIL:", what)


def wait_for(predicate, seconds=15):
    end = time.time() + seconds
    while time.time() < end:
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    return predicate()


def records(log):
    out = []
    for name in sorted(os.listdir(log)):
        if name.endswith(".json"):
            with open(os.path.join(log, name)) as f:
                out.append(json.load(f))
    return out


def run_vanto(exe, script, work, env, pass_leak=True):
    path = os.path.join(work, "main.vt")
    with open(path, "w") as f:
        f.write(script)
    read_end, write_end = os.pipe()
    os.dup2(write_end, LEAK_FD)
    try:
        started = time.time()
        done = subprocess.run([exe, "-s", path], cwd=work, env=env, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=60,
                              pass_fds=(LEAK_FD,) if pass_leak else ())
        return done, time.time() - started
    finally:
        os.close(LEAK_FD)
        os.close(read_end)
        os.close(write_end)


def main():
    exe = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as work:
        bin_dir = os.path.join(work, "bin")
        log = os.path.join(work, "log")
        os.mkdir(bin_dir)
        os.mkdir(log)
        opener = os.path.join(bin_dir, "xdg-open")
        with open(opener, "w") as f:
            f.write(FAKE_OPENER)
        os.chmod(opener, 0o755)
        env = dict(os.environ, PATH=bin_dir + ":" + os.environ.get("PATH", ""), FAKE_OPENER_LOG=log)

        # run: each text as a string, a file and a url reaches the opener as
        # the single argument it is; the interpreter neither waits for the
        # opener nor keeps a child behind.
        for text in HOSTILE:
            for maker in ("", "to-file ", "to-url "):
                for name in os.listdir(log):
                    os.remove(os.path.join(log, name))
                script = ('VANTO []\nprint mold run %sget-env "ARG"\n'
                          'print mold read %%/proc/thread-self/children\n' % maker)
                done, took = run_vanto(exe, script, work, dict(env, ARG=text))
                what = "run %s%r" % (maker, text)
                check(done.returncode == 0 and done.stdout.decode().split("\n")[1:3] == ["none", '""'],
                      "%s: result none and no child left: %r %r" % (what, done.stdout, done.stderr))
                check(took < 5, "%s: the interpreter waited for the opener (%.1fs)" % (what, took))
                got = wait_for(lambda: records(log))
                check(len(got) == 1, "%s: opener started once: %r" % (what, got))
                if got:
                    r = got[0]
                    check(r["argv"] == [text], "%s: argument vector %r" % (what, r["argv"]))
                    check(r["sid"] == r["pid"] and r["sid"] != os.getsid(0), "%s: own session" % what)
                    check(LEAK_FD not in r["fds"] and max(r["fds"]) <= 3,
                          "%s: inherited descriptors %r" % (what, r["fds"]))
                check(not os.path.exists(os.path.join(work, "INJECTED")), "%s: a shell ran the text" % what)

        # The text limits of run: 2040 bytes of a string, a formed value whole.
        for name in os.listdir(log):
            os.remove(os.path.join(log, name))
        done, _ = run_vanto(exe, 'VANTO []\nrun append/dup copy "" "x" 3000\nrun 12x34\n', work, env)
        got = wait_for(lambda: len(records(log)) == 2 and records(log))
        argvs = sorted((r["argv"] for r in got or []), key=lambda a: len(a[0]))
        check(argvs == [["12x34"], ["x" * 2040]], "run limits: %r" % [a[0][:20] + "..." for a in argvs])

        # No opener at all: nothing is reported; none gives none at once;
        # browse and the other host services do nothing.
        for name in os.listdir(log):
            os.remove(os.path.join(log, name))
        script = ('VANTO []\nprint mold reduce [run none run %%missing.txt browse http://example.com '
                  'query %%x access-os \'pid]\n')
        done, _ = run_vanto(exe, script, work, dict(env, PATH="/nonexistent"))
        check(done.returncode == 0 and done.stdout.decode().endswith("[none none none none none]\n"),
              "missing opener: %r %r" % (done.stdout, done.stderr))
        done, _ = run_vanto(exe, "VANTO []\nbrowse http://example.com\n", work, env)
        time.sleep(0.5)
        check(records(log) == [], "browse started the opener")

        # launch: a new interpreter on the script, detached, with the
        # argument vector of each form.
        # The launched script writes its command line (NUL-separated), its
        # stat line, its descriptors and its script arguments.
        child_text = ('VANTO []\nwrite %launched.out rejoin [read %/proc/self/cmdline "|" '
                      'read %/proc/self/stat "|" mold read %/proc/self/fd/ "|" mold system/script/args]\n')
        child = os.path.join(work, "it's \"odd\" $(touch INJECTED) ; `x`.vt")
        for path in (child, os.path.join(work, "child.vt")):
            with open(path, "w") as f:
                f.write(child_text)
        out = os.path.join(work, "launched.out")
        cases = [
            ('launch to-file get-env "CHILD"', ["-s", child], []),
            ('launch get-env "CHILD"', ["-s", child], []),
            ('launch/as-is "child.vt  one\ttwo"', ["-s", "child.vt", "one", "two"], ["one", "two"]),
            ('launch/install %child.vt', ["-i", "-s", "child.vt"], []),
            ('launch/uninstall %child.vt', ["-u", "-s", "child.vt"], []),
            ('launch/quit %child.vt print "not reached"', ["-s", "child.vt"], []),
        ]
        for line, expected_args, script_args in cases:
            if os.path.exists(out):
                os.remove(out)
            done, took = run_vanto(exe, "VANTO []\n%s\n" % line, work, dict(env, CHILD=child))
            check(done.returncode == 0 and b"not reached" not in done.stdout and took < 5,
                  "%s: parent %r %r" % (line, done.stdout, done.stderr))
            text = wait_for(lambda: os.path.exists(out) and open(out, "rb").read())
            parts = text.split(b"|", 3) if text else []
            check(len(parts) == 4, "%s: the launched script wrote %r" % (line, text))
            if len(parts) != 4:
                continue
            cmdline, stat, fds, args = (p.decode(errors="replace") for p in parts)
            argv = cmdline.split("\0")[:-1]
            check(argv == [os.path.realpath(exe)] + expected_args, "%s: argument vector %r" % (line, argv))
            pid = stat.split(" ", 1)[0]
            fields = stat.rsplit(")", 1)[1].split()
            check(fields[3] == pid, "%s: not in a session of its own: %r" % (line, stat[:60]))
            check(fds.strip() == "[%0 %1 %2 %3/]", "%s: inherited descriptors %s" % (line, fds))
            check(args == "[%s]" % " ".join('"%s"' % a for a in script_args), "%s: script arguments %s" % (line, args))
        check(not os.path.exists(os.path.join(work, "INJECTED")), "launch: a shell ran the script name")

    print("process tests: %s" % ("all passed" if failures == 0 else "%d failed" % failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
