#!/usr/bin/env python3
"""read, write, dir? and load of URLs against the real lab servers.

Usage: web_test.py <path to vanto-view> [group...]

Needs a running netlab (its NETLAB_* variables in the environment; the test
command of build.sh starts one).  Without it every group fails: a network
test that quietly skips would let a broken client pass CI.

Each case is an expression and the mold of the value it must give (or a
check on the molded text); uploads are checked on the server's disk, and
the bad-server cases run against tests/net/hostile_server.py with a bound
on time and on the interpreter's peak memory.
"""
import concurrent.futures
import hashlib
import os
import socket
import struct
import subprocess
import sys
import tempfile
import time
import uuid

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hostile_server  # noqa: E402

SEPARATOR = "@@--case--@@"
BANNER = "VANTO 2 clone -- "


def env(name):
    value = os.environ.get(name)
    if not value:
        sys.exit(f"FAIL: {name} is not set: netlab is not running (start it with netlab/start, "
                 f"then source $NETLAB_DIR/env)")
    return value


def require_netlab():
    host = env("NETLAB_HOST")
    for var in ("NETLAB_FTP_PORT", "NETLAB_HTTP_PORT", "NETLAB_HTTPS_PORT"):
        port = int(env(var))
        try:
            socket.create_connection((host, port), timeout=5).close()
        except OSError as e:
            sys.exit(f"FAIL: netlab port {var}={port} does not answer: {e}")


def run_script(exe, lines, extra_env=None, drop_env=()):
    """Runs a script printing the mold of each expression; gives the molds,
    the seconds taken and the peak memory (KiB)."""
    body = "".join(f'print mold try [{expr}] print "{SEPARATOR}"\n' for expr in lines)
    with tempfile.NamedTemporaryFile("w", suffix=".vt", delete=False, encoding="latin-1") as f:
        f.write(body)
        path = f.name
    run_env = dict(os.environ)
    for name in drop_env:
        run_env.pop(name, None)
    run_env.update(extra_env or {})
    start = time.monotonic()
    proc = subprocess.Popen([exe, path], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=run_env)
    out = proc.stdout.read()
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    took = time.monotonic() - start
    os.unlink(path)
    text = out.decode("latin-1")
    if text.startswith(BANNER):
        text = text.split("\n", 1)[1] if "\n" in text else ""
    parts = text.split(SEPARATOR + "\n")
    results = [p[:-1] if p.endswith("\n") else p for p in parts[:-1]]
    if parts[-1].strip() or proc.returncode != 0:
        results.append(f"<exit {proc.returncode}: {parts[-1].strip()}>")
    return results, took, usage.ru_maxrss


class Report:
    def __init__(self):
        self.failures = 0

    def check(self, label, ok, detail=""):
        if not ok:
            self.failures += 1
            print(f"FAIL {label}: {detail}")

    def table(self, exe, group, cases, **run_args):
        """cases: (expression, expected mold | callable on the mold)."""
        got, _, _ = run_script(exe, [c[0] for c in cases], **run_args)
        if len(got) < len(cases):
            self.check(group, False, f"the script stopped early: {got[-3:]}")
        for (expr, want), mold in zip(cases, got):
            ok = want(mold) if callable(want) else mold == want
            self.check(f"{group}: {expr}", ok, f"got {mold[:300]!r}" + ("" if callable(want) else f", want {want!r}"))


def q(text):
    """A string literal of the language for text without quotes or carets."""
    return '"' + text + '"'


def http_cases(report, exe):
    http, https = env("NETLAB_HTTP_URL"), env("NETLAB_HTTPS_URL")
    ca = env("NETLAB_CA_CERT")
    hello = '"Hello from netlab HTTP^/"'
    # A small stereo WAV served by the lab: load of its URL gives the sound.
    wav_name = f"probe-{uuid.uuid4().hex[:8]}.wav"
    wav_path = os.path.join(env("NETLAB_WWW_ROOT"), wav_name)
    fmt = struct.pack("<HHIIHH", 1, 2, 8000, 32000, 4, 16)
    riff = b"WAVE" + b"fmt " + struct.pack("<I", 16) + fmt + b"data" + struct.pack("<I", 8) + bytes(range(8))
    with open(wav_path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(riff)) + riff)
    os.chmod(wav_path, 0o644)
    try:
        report.table(exe, "http load", [
            (f"s: load {http}/{wav_name} reduce [s/type s/rate s/channels s/bits s/data]",
             "[sound 8000 2 16 #{0001020304050607}]"),
            (f"load {http}/hello.txt", "[Hello from netlab HTTP\n]"),
            (f"load {http}/anything-missing.txt", lambda m: m.startswith("[netlab 404")),
            (f"load {http}/empty.txt", "none"),
        ])
    finally:
        os.unlink(wav_path)
    report.table(exe, "http", [
        (f"read {http}/hello.txt", hello),
        # Error pages come back as their bodies; an empty body is none.
        (f"read {http}/anything-missing", '"netlab 404: the page was not found^/"'),
        (f"read {http}/server-error", '"netlab 500: server error body^/"'),
        (f"read {http}/empty.txt", "none"),
        (f"read {http}/no-content", "none"),
        (f"read {http}/redirect/1", hello),
        (f"read {http}/redirect/loop", "none"),
        (f"find read {http}/echo?x=1 {q('user-agent=VANTO2-clone/1.0')}", lambda m: m.startswith('"user-agent=')),
        (f"read/binary {http}/hello.txt", "#{48656C6C6F2066726F6D206E65746C616220485454500A}"),
        (f"read/lines {http}/crlf.txt", '["line one" "line two"]'),
        (f"read {http}/crlf.txt", '"line one^M^/line two^M^/"'),
        (f"length? read {http}/big.txt", "920000"),
        (f"read/binary {http}/bytes.bin", "#{" + bytes(range(256)).hex().upper() + "}"),
        # Nothing listens there.
        ("read http://127.0.0.1:1/", "none"),
        # Schemes the web client does not speak are not fetched by libcurl
        # either: a file:// URL must not read local files.
        ("read file:///etc/hostname", "none"),
        ("read gopher://127.0.0.1:8080/", "none"),
        # Without the lab's CA the certificate is refused.
        (f"read {https}/hello.txt", "none"),
    ], drop_env=("SSL_CERT_FILE", "CURL_CA_BUNDLE"))
    # Trusted through either variable, as the curl tool does.
    secure = [
        (f"read {https}/hello.txt", hello),
        (f"find read {https}/to-http {q('scheme=http ')}", lambda m: m.startswith('{scheme=http method=GET uri=/echo?redirected-from=https ')),
        (f"read {https}/to-http-chain", hello),
        (f"find read {http}/to-https {q('scheme=https')}", lambda m: m.startswith('{scheme=https method=GET uri=/echo?redirected-from=http ')),
    ]
    report.table(exe, "https SSL_CERT_FILE", secure, extra_env={"SSL_CERT_FILE": ca}, drop_env=("CURL_CA_BUNDLE",))
    report.table(exe, "https CURL_CA_BUNDLE", secure[:1], extra_env={"CURL_CA_BUNDLE": ca},
                 drop_env=("SSL_CERT_FILE",))


def dns_cases(report, exe):
    report.table(exe, "dns", [
        ("read dns://localhost", lambda m: m in ('"127.0.0.1"', '"::1"')),
        ("read dns://127.0.0.1", '"127.0.0.1"'),
        ("read DNS://127.0.0.1", '"127.0.0.1"'),
        ("read dns://name.invalid", "none"),
        ("read dns://", q(socket.gethostname())),
    ])


def ftp_read_cases(report, exe):
    host, user, pw = env("NETLAB_HOST"), env("NETLAB_USER"), env("NETLAB_PASS")
    plain, nopasv, mlsd = env("NETLAB_FTP_PORT"), env("NETLAB_FTP_NOPASV_PORT"), env("NETLAB_FTP_MLSD_PORT")
    home = env("NETLAB_FTP_HOME")
    with open(os.path.join(home, "bytes.bin"), "rb") as f:
        bytes_mold = "#{" + f.read().hex().upper() + "}"
    root = "[%big.txt %bytes.bin %crlf.txt %empty.txt %file with space.txt %hello.txt %my dir/ %sub/ %upload/]"
    hello = '"Hello from netlab FTP^/"'
    cases = []
    for port in (plain, nopasv, mlsd):
        u = f"ftp://{user}:{pw}@{host}:{port}"
        cases += [
            (f"read {u}/hello.txt", hello),
            (f"read {u}/file%20with%20space.txt", '"a file whose name has spaces^/"'),
            (f"read/binary {u}/bytes.bin", bytes_mold),
            (f"read/binary {u}/crlf.txt", "#{6C696E65206F6E650D0A6C696E652074776F0D0A}"),
            (f"read/lines {u}/crlf.txt", '["line one" "line two"]'),
            (f"read {u}/empty.txt", '""'),
            (f"length? read {u}/big.txt", "920000"),
            (f"sort read {u}/", root),
            (f"sort read {u}/my%20dir/", "[%inner.txt]"),
            # Named like a file: RETR fails, CWD works, so the listing.
            (f"sort read {u}/sub", "[%deeper/ %nested.txt]"),
            (f"read {u}/sub/deeper/deep.txt", lambda m: m.startswith('"')),
            (f"read {u}/no-such-file.txt", "none"),
        ]
    cases += [
        # Anonymous login on vsftpd; pyftpdlib has no anonymous account.
        (f"read ftp://{host}:{plain}/pub/readme.txt", '"public readme^/"'),
        (f"sort read ftp://{host}:{plain}/pub/", "[%bytes.bin %readme.txt %sub/]"),
        (f"read ftp://{host}:{plain}/pub", "[%bytes.bin %readme.txt %sub/]"),
        (f"read ftp://{host}:{mlsd}/hello.txt", "none"),
        (f"read ftp://{user}:wrong@{host}:{plain}/hello.txt", "none"),
        # A decoded CR LF would smuggle in a second command.
        (f"read ftp://{user}:{pw}@{host}:{plain}/hello.txt%0D%0ADELE%20hello.txt", "none"),
        # "localhost" may resolve to ::1 first, where nothing listens: every
        # address is tried in turn, for the control and the EPSV data
        # connection alike.
        (f"read ftp://{user}:{pw}@localhost:{nopasv}/hello.txt", hello),
        (f"read to url! {q(f'ftp://{user}:{pw}@[::1]:{plain}/hello.txt')}", "none"),
        (f"read http://localhost:{env('NETLAB_HTTP_PORT')}/hello.txt", '"Hello from netlab HTTP^/"'),
        ("read ftp://127.0.0.1:1/x", "none"),
        ('read to url! "ftp://[::1/x"', "none"),
    ]
    report.table(exe, "ftp read", cases)
    report.check("ftp read: hello.txt survives", os.path.exists(os.path.join(home, "hello.txt")))


def ftp_dir_cases(report, exe):
    host, user, pw = env("NETLAB_HOST"), env("NETLAB_USER"), env("NETLAB_PASS")
    cases = []
    for port in (env("NETLAB_FTP_PORT"), env("NETLAB_FTP_MLSD_PORT")):
        u = f"ftp://{user}:{pw}@{host}:{port}"
        cases += [
            (f"dir? {u}/sub", "true"),
            (f"dir? {u}/my%20dir", "true"),
            (f"dir? {u}/hello.txt", "false"),
            (f"dir? {u}/missing", "false"),
        ]
    cases += [
        # The root needs no connection at all.
        ("dir? ftp://127.0.0.1:1/", "true"),
        ("dir? ftp://127.0.0.1:1", "true"),
        ("dir? ftp://127.0.0.1:1/sub", "false"),
        (f"dir? http://{host}:{env('NETLAB_HTTP_PORT')}/dir/", "false"),
    ]
    report.table(exe, "ftp dir?", cases)


def ftp_write_cases(report, exe):
    host, user, pw = env("NETLAB_HOST"), env("NETLAB_USER"), env("NETLAB_PASS")
    upload = os.path.join(env("NETLAB_FTP_HOME"), "upload")
    tag = uuid.uuid4().hex[:8]
    expected = {}
    cases = []
    for port in (env("NETLAB_FTP_PORT"), env("NETLAB_FTP_NOPASV_PORT"), env("NETLAB_FTP_MLSD_PORT")):
        u = f"ftp://{user}:{pw}@{host}:{port}/upload"
        name = f"w-{tag}-{port}.txt"
        cases += [
            (f"write {u}/{name} {q('first^/')}", f"{u}/{name}"),
            (f"write/append {u}/{name} #{{7365636F6E640A}}", f"{u}/{name}"),
            (f"write/append {u}/{name} [a block]", f"{u}/{name}"),
        ]
        expected[name] = b"first\nsecond\n[a block]"
        big = f"b-{tag}-{port}.bin"
        # Every byte value, many times over, must arrive unchanged.
        cases.append((f"write {u}/{big} head insert/dup #{{}} #{{{''.join('%02X' % i for i in range(256))}}} 400",
                      f"{u}/{big}"))
        expected[big] = bytes(range(256)) * 400
    spaced = f"s p-{tag}.txt"
    cases += [
        # A string is written from its position; the path is percent-decoded.
        (f"write ftp://{user}:{pw}@{host}:{env('NETLAB_FTP_PORT')}/upload/s%20p-{tag}.txt next {q('xyz')}",
         f"ftp://{user}:{pw}@{host}:{env('NETLAB_FTP_PORT')}/upload/s%20p-{tag}.txt"),
        # Anonymous is read-only; no path; no such directory; not ftp.
        (f"write ftp://{host}:{env('NETLAB_FTP_PORT')}/upload/anon-{tag}.txt {q('x')}", "none"),
        (f"write ftp://{user}:{pw}@{host}:{env('NETLAB_FTP_PORT')} {q('x')}", "none"),
        (f"write ftp://{user}:{pw}@{host}:{env('NETLAB_FTP_PORT')}/nodir/x-{tag}.txt {q('x')}", "none"),
        (f"write http://{host}:{env('NETLAB_HTTP_PORT')}/upload.txt {q('x')}", "none"),
    ]
    expected[spaced] = b"yz"
    try:
        report.table(exe, "ftp write", cases)
        for name, content in expected.items():
            path = os.path.join(upload, name)
            try:
                with open(path, "rb") as f:
                    got = f.read()
            except OSError as e:
                got = f"<{e}>".encode()
            report.check(f"ftp write: {name} on the server", got == content,
                         f"got {len(got)} bytes {got[:60]!r}")
        report.check("ftp write: anonymous upload refused",
                     not os.path.exists(os.path.join(upload, f"anon-{tag}.txt")))
    finally:
        for name in os.listdir(upload):
            if tag in name:
                os.unlink(os.path.join(upload, name))


def mailbox_dispatch_cases(report, exe):
    host, user, pw = env("NETLAB_HOST"), env("NETLAB_USER"), env("NETLAB_PASS")
    report.table(exe, "mailbox dispatch", [
        (f"length? read pop://{user}:{pw}@{host}:{env('NETLAB_POP3_PORT')}/", "3"),
        (f"length? read imap://{user}:{pw}@{host}:{env('NETLAB_IMAP_PORT')}/", "3"),
        (f"read pop://{host}:{env('NETLAB_POP3_PORT')}/", "none"),
    ])


# Bad servers: (mode, expression with {port} for the server, seconds allowed).
# Every one must give none (dir?: false) without growing memory.  FAST
# cases must not even wait for a time-out (12 s); TIMED ones must end by
# their time-outs (12 s per line, 15 s for HTTP), well before the servers
# give up (hostile_server.STALL_SECONDS), with room for a loaded machine.
FAST, TIMED = 10, 30
HOSTILE = [
    ("silent", "read ftp://127.0.0.1:{port}/x", TIMED),
    ("silent", "dir? ftp://127.0.0.1:{port}/x", TIMED),
    ("trickle", "read ftp://127.0.0.1:{port}/x", TIMED),
    ("silent", "read http://127.0.0.1:{port}/", TIMED),
    ("http-stall", "read http://127.0.0.1:{port}/", TIMED),
    ("endless-line", "read ftp://127.0.0.1:{port}/x", FAST),
    ("endless-continuation", "read ftp://127.0.0.1:{port}/x", FAST),
    ("truncated", "read ftp://127.0.0.1:{port}/x", FAST),
    ("garbage", "read ftp://127.0.0.1:{port}/x", FAST),
    ("ftp-bad-passive", "read ftp://u:p@127.0.0.1:{port}/x", FAST),
    ("ftp-bad-passive", "write ftp://u:p@127.0.0.1:{port}/x {q}", FAST),
    ("ftp-aborted-transfer", "read ftp://u:p@127.0.0.1:{port}/x", FAST),
    ("ftp-aborted-transfer", "read ftp://u:p@127.0.0.1:{port}/dir/", FAST),
    ("http-truncated", "read http://127.0.0.1:{port}/", FAST),
    ("http-huge-length", "read http://127.0.0.1:{port}/", FAST),
    ("endless-line", "read http://127.0.0.1:{port}/", FAST),
]
MEMORY_LIMIT_KIB = 200 * 1024

# Working FTP servers that deliver a transfer's pieces in an awkward but
# lawful order: (mode, expression, mold it must give, seconds allowed).
# The data may arrive before the preliminary reply or after the final one;
# a final reply that misses the time-out must not be taken for the answer
# to a later command (the listing then comes over a new connection).
FTP_ORDERS = [
    (mode, expr, want, limit)
    for mode, limit in (("ftp-data-first", FAST), ("ftp-final-first", FAST), ("ftp-late-final", TIMED))
    for expr, want in (
        ("read ftp://u:p@127.0.0.1:{port}/f.txt", '"hello^M^/"'),
        ("read ftp://u:p@127.0.0.1:{port}/dir/", "[%a.txt %sub/]"),
        # RETR refused, then CWD and the listing of "."
        ("read ftp://u:p@127.0.0.1:{port}/dir", "[%a.txt %sub/]"),
    )
]


def hostile_cases(report, exe):
    http = env("NETLAB_HTTP_URL")
    jobs = [(mode, expr, limit) for mode, expr, limit in HOSTILE]
    # The lab's own slow endpoints: a silent server and a stalled body.
    lab = [(f"read {http}/delay/20", TIMED), (f"read {http}/stall", TIMED)]

    def one(mode, expr, limit, want=None):
        port, stop = hostile_server.serve(mode) if mode else (0, lambda: None)
        try:
            got, took, rss = run_script(exe, [expr.format(port=port, q='"x"')])
        finally:
            stop()
        label = f"hostile {mode or 'lab'}: {expr}"
        if want is None:
            ok = got == ["none"] or (got == ["false"] and expr.startswith("dir?"))
        else:
            ok = got == [want]
        report.check(label, ok, f"got {got}" + ("" if want is None else f", want {want!r}"))
        report.check(label + " (time)", took <= limit, f"took {took:.1f} s, allowed {limit} s")
        report.check(label + " (memory)", rss <= MEMORY_LIMIT_KIB, f"peak {rss // 1024} MiB")

    with concurrent.futures.ThreadPoolExecutor(max_workers=6) as pool:
        futures = [pool.submit(one, *job) for job in jobs]
        futures += [pool.submit(one, None, expr, limit) for expr, limit in lab]
        futures += [pool.submit(one, mode, expr, limit, want) for mode, expr, want, limit in FTP_ORDERS]
        for f in futures:
            f.result()


GROUPS = {
    "http": http_cases,
    "dns": dns_cases,
    "ftp-read": ftp_read_cases,
    "ftp-dir": ftp_dir_cases,
    "ftp-write": ftp_write_cases,
    "mailbox": mailbox_dispatch_cases,
    "hostile": hostile_cases,
}


def main():
    exe = sys.argv[1]
    names = sys.argv[2:] or list(GROUPS)
    require_netlab()
    report = Report()
    for name in names:
        GROUPS[name](report, exe)
    if report.failures:
        print(f"{report.failures} failed")
        return 1
    print("all passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
