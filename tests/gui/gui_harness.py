"""Driving vanto-view windows under Xvfb.

Each gui/test_*.py runs inside `xvfb-run -a` (see tests/CMakeLists.txt) with
two arguments: the interpreter and the WM_DELETE_WINDOW helper.  A test
starts a script with App, waits for lines the script prints, finds its
windows by title and acts on them with xdotool; screenshots come from
ImageMagick's `import`.

There is no window manager: keyboard focus follows the pointer, so typing
first moves the pointer onto the window; nothing sends close requests but
App.close (the helper).
"""
import os
import queue
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

VANTO = None
XCLOSE = None


def xdotool(*args, check=True):
    run = subprocess.run(["xdotool", *[str(a) for a in args]], stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, text=True, timeout=30)
    if check and run.returncode != 0:
        raise AssertionError(f"xdotool {' '.join(map(str, args))}: {run.stderr.strip()}")
    return run.stdout


def find_windows(title):
    """Ids of the mapped windows with exactly this title."""
    out = xdotool("search", "--onlyvisible", "--name", f"^{title}$", check=False)
    return [int(w) for w in out.split()]


class App:
    """One interpreter running a script; its output is read line by line."""

    def __init__(self, script, env=None):
        self.dir = tempfile.mkdtemp(prefix="vanto-gui-")
        path = os.path.join(self.dir, "script.vt")
        with open(path, "w", encoding="latin-1") as f:
            f.write(script)
        full_env = dict(os.environ)
        # FLTK's chooser keeps its settings under the home directory.
        full_env["HOME"] = self.dir
        full_env.pop("V2_VIEW_DEBUG", None)
        full_env.update(env or {})
        self.proc = subprocess.Popen([VANTO, path], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                     cwd=self.dir, env=full_env)
        self.lines = queue.Queue()
        self.seen = []
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for raw in self.proc.stdout:
            self.lines.put(raw.decode("latin-1").rstrip("\n"))
        self.lines.put(None)

    def expect(self, wanted, timeout=10):
        """Waits for an output line equal to `wanted`; returns the lines before it."""
        before = []
        end = time.monotonic() + timeout
        while True:
            left = end - time.monotonic()
            if left <= 0:
                raise AssertionError(f"no line {wanted!r} within {timeout}s; output so far: {self.seen}")
            try:
                line = self.lines.get(timeout=left)
            except queue.Empty:
                continue
            if line is None:
                raise AssertionError(f"the script ended before printing {wanted!r}; output: {self.seen}")
            self.seen.append(line)
            if line == wanted:
                return before
            before.append(line)

    def output_until_exit(self, timeout=10):
        """Every remaining line, after the process has ended."""
        self.proc.wait(timeout=timeout)
        rest = []
        while True:
            line = self.lines.get(timeout=timeout)
            if line is None:
                return rest
            self.seen.append(line)
            rest.append(line)

    def window(self, title, timeout=10):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            ids = find_windows(title)
            if ids:
                return ids[0]
            time.sleep(0.05)
        raise AssertionError(f"no window titled {title!r}; output: {self.seen}")

    def wait_gone(self, title, timeout=10):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if not find_windows(title):
                return
            time.sleep(0.05)
        raise AssertionError(f"window {title!r} is still there")

    def finish(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.reader.join(timeout=10)
        self.proc.stdout.close()
        shutil.rmtree(self.dir, ignore_errors=True)


def click(wid, x, y):
    xdotool("mousemove", "--window", wid, x, y, "click", 1)


def focus(wid, x=5, y=5):
    """Pointer onto the window: without a window manager focus follows it."""
    xdotool("mousemove", "--window", wid, x, y)
    time.sleep(0.1)


def type_text(wid, text):
    xdotool("type", "--window", wid, "--delay", 30, text)


def keys(*names):
    xdotool("key", "--delay", 30, *names)


def close(wid):
    """Asks the window to close as a window manager would."""
    subprocess.run([XCLOSE, str(wid)], check=True, timeout=30)


def geometry(wid):
    """(x, y, width, height) of the window's client area on the screen."""
    out = subprocess.run(["xwininfo", "-id", str(wid)], stdout=subprocess.PIPE, text=True,
                         check=True, timeout=30).stdout
    fields = {}
    for line in out.splitlines():
        key, _, value = line.strip().partition(":")
        fields[key] = value.strip()
    return (int(fields["Absolute upper-left X"]), int(fields["Absolute upper-left Y"]),
            int(fields["Width"]), int(fields["Height"]))


def pixel(wid, x, y):
    """(r, g, b) of one pixel of the window, from a screenshot."""
    out = subprocess.run(["import", "-window", str(wid), "-crop", f"1x1+{x}+{y}", "-depth", "8", "rgb:-"],
                         stdout=subprocess.PIPE, check=True, timeout=30).stdout
    return tuple(out[:3])


def main():
    """Entry point of a test file: takes the two paths, runs unittest."""
    global VANTO, XCLOSE
    if len(sys.argv) < 3:
        sys.exit("usage: test_x.py VANTO-VIEW VANTO-XCLOSE [unittest args]")
    VANTO, XCLOSE = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    if not os.environ.get("DISPLAY"):
        sys.exit("no DISPLAY: run the GUI tests through xvfb-run -a")
    unittest.main(argv=[sys.argv[0], *sys.argv[3:]], verbosity=2)
