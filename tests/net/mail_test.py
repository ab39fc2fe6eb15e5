#!/usr/bin/env python3
"""POP3, IMAP4 and SMTP against the lab's real servers, and send/resend.

Usage: mail_test.py <path to vanto-view> [group...]

Needs a running netlab (its NETLAB_* variables in the environment; the test
command of build.sh starts one); without it every group fails.  What the
readers return is compared with the mailbox files on the server's disk, and
what the SMTP client sends with the files the lab's SMTP sink stores for
every accepted message (DATA bytes after dot-unstuffing, plus a JSON record
of the envelope, EHLO or HELO and the AUTH mechanism).  Bad servers come
from tests/net/hostile_server.py.
"""
import base64
import concurrent.futures
import email
import glob
import json
import os
import struct
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hostile_server  # noqa: E402
from web_test import Report, env, run_script  # noqa: E402


def require_netlab():
    env("NETLAB_DIR")
    for var in ("NETLAB_POP3_PORT", "NETLAB_IMAP_PORT", "NETLAB_SMTP_PORT", "NETLAB_MAILDROP"):
        env(var)


def maildir_messages(user, folder=""):
    """The messages of a lab mailbox as stored, in delivery order."""
    base = os.path.join(env("NETLAB_DIR"), "mail", user, "Maildir", folder)
    files = glob.glob(os.path.join(base, "new", "*")) + glob.glob(os.path.join(base, "cur", "*"))
    files.sort(key=os.path.basename)
    out = []
    for path in files:
        with open(path, "rb") as f:
            out.append(f.read())
    return out


def mailbox_cases(report, exe):
    host, user, pw = env("NETLAB_HOST"), env("NETLAB_USER"), env("NETLAB_PASS")
    pop = f"pop://{user}:{pw}@{host}:{env('NETLAB_POP3_PORT')}/"
    imap = f"imap://{user}:{pw}@{host}:{env('NETLAB_IMAP_PORT')}/"
    quote_pop = f"pop://v%22quote:{pw}@{host}:{env('NETLAB_POP3_PORT')}/"
    quote_imap = f"imap://v%22quote:{pw}@{host}:{env('NETLAB_IMAP_PORT')}/"
    report.table(exe, "mailbox", [
        (f"length? read {pop}", "3"),
        (f"length? read {imap}", "3"),
        # A user name with a double quote: percent-encoded in the URL, sent
        # as \" inside IMAP's quoted string.
        (f"length? read {quote_pop}", "1"),
        (f"length? read {quote_imap}", "1"),
        (f"read pop://vempty:{pw}@{host}:{env('NETLAB_POP3_PORT')}/", "[]"),
        (f"read imap://vempty:{pw}@{host}:{env('NETLAB_IMAP_PORT')}/", "[]"),
        (f"read imap://{user}:{pw}@{host}:{env('NETLAB_IMAP_PORT')}/Archive",
         lambda m: m.startswith("[{") and "This message is in the Archive mailbox." in m),
        # Refused logins, a missing mailbox, a missing user, nobody there.
        (f"read pop://{user}:wrong@{host}:{env('NETLAB_POP3_PORT')}/", "none"),
        (f"read imap://{user}:wrong@{host}:{env('NETLAB_IMAP_PORT')}/", "none"),
        (f"read imap://{user}:{pw}@{host}:{env('NETLAB_IMAP_PORT')}/NoSuchBox", "none"),
        (f"read imap://{host}:{env('NETLAB_IMAP_PORT')}/", "none"),
        (f"read pop://{user}:{pw}@{host}:1/", "none"),
        # A line break decoded from the URL would end the command early.
        (f"read pop://{user}%0D%0ASTAT:{pw}@{host}:{env('NETLAB_POP3_PORT')}/", "none"),
        (f"read imap://{user}:{pw}%0D%0Aa9%20LOGOUT@{host}:{env('NETLAB_IMAP_PORT')}/", "none"),
    ])

    # The texts themselves, against the files dovecot keeps: POP3 gives the
    # lines joined with LF (its dot-stuffing undone), IMAP the literal bytes.
    stored = maildir_messages(user)
    with tempfile.TemporaryDirectory() as out:
        exprs = []
        for kind, url in (("pop", pop), ("imap", imap)):
            exprs.append(f"m: read {url} repeat i length? m [write/binary join %{out}/{kind}- i to binary! pick m i] length? m")
        got, _, _ = run_script(exe, exprs)
        report.check("mailbox texts: both reads ran", got == ["3", "3"], f"got {got}")
        for i, disk in enumerate(stored, 1):
            for kind, want in (("pop", disk.rstrip(b"\n")), ("imap", disk.replace(b"\n", b"\r\n"))):
                path = os.path.join(out, f"{kind}-{i}")
                have = open(path, "rb").read() if os.path.exists(path) else None
                report.check(f"mailbox text {kind} {i}", have == want, f"got {have!r:.200}, want {want!r:.200}")
    report.check("mailbox: message 3 has dot lines", b"\n..this line" in stored[2] and b"\n..\n" in stored[2],
                 "the lab's message 3 changed")


class Maildrop:
    """The messages from one sender that the lab's SMTP sink stored for one
    listener since the last call.  Each group sends from its own address,
    so groups running side by side do not see each other's mail."""

    def __init__(self, directory, sender):
        self.directory = directory
        self.sender = sender
        self.seen = set(os.listdir(directory))

    def new(self):
        names = sorted(set(os.listdir(self.directory)) - self.seen)
        self.seen.update(names)
        out = []
        for name in names:
            if name.endswith(".json"):
                with open(os.path.join(self.directory, name)) as f:
                    meta = json.load(f)
                if meta["mail_from"] != self.sender:
                    continue
                with open(os.path.join(self.directory, meta["eml"]), "rb") as f:
                    meta["bytes"] = f.read()
                out.append(meta)
        return out


def smtp_port(port, user=None, password=None):
    spec = f'scheme: \'esmtp host: "127.0.0.1" port-id: {port}'
    if user is not None:
        spec += f' user: "{user}" pass: "{password}"'
    return f"p: open [{spec}]"


DOTS = '"Subject: dots^/^/.^/..two^/.three^/end"'
DOTS_SENT = b"Subject: dots\r\n\r\n.\r\n..two\r\n.three\r\nend\r\n"


def smtp_cases(report, exe):
    user, pw = env("NETLAB_USER"), env("NETLAB_PASS")
    listeners = [
        # port, maildrop, login, auth mechanism, EHLO accepted
        (env("NETLAB_SMTP_PORT"), env("NETLAB_MAILDROP_OPEN"), None, None, True),
        (env("NETLAB_SMTP_AUTH_PORT"), env("NETLAB_MAILDROP_AUTH"), user, "PLAIN", True),
        (env("NETLAB_SMTP_LOGIN_PORT"), env("NETLAB_MAILDROP_LOGIN"), user, "LOGIN", True),
        (env("NETLAB_SMTP_HELO_PORT"), env("NETLAB_MAILDROP_HELO"), None, None, False),
    ]
    for port, drop_dir, login, mechanism, ehlo in listeners:
        drop = Maildrop(drop_dir, "from@example.test")
        label = f"smtp {port}"
        got, _, _ = run_script(exe, [
            smtp_port(port, login, pw) + " port? p",
            f'insert p ["from@example.test" [to1@example.test "to2@example.test"] {DOTS}] p/__sock >= 0',
            # The connection stays open for the next message.
            's: p/__sock insert p ["from@example.test" to1@example.test "a^/b^M^/c"] s = p/__sock',
            "close p p/__sock",
        ])
        report.check(label, got == ["true", "true", "true", "-1"], f"got {got}")
        mails = drop.new()
        report.check(label + ": two messages stored", len(mails) == 2, f"got {len(mails)}")
        if len(mails) != 2:
            continue
        first, second = mails
        report.check(label + ": envelope", first["mail_from"] == "from@example.test"
                     and first["rcpt_tos"] == ["to1@example.test", "to2@example.test"], f"got {first}")
        report.check(label + ": dot lines intact", first["bytes"] == DOTS_SENT, f"got {first['bytes']!r}")
        report.check(label + ": line ends", second["bytes"] == b"a\r\nb\r\nc\r\n", f"got {second['bytes']!r}")
        auth = first["auth"] and first["auth"]["mechanism"]
        report.check(label + ": auth", auth == mechanism, f"got {first['auth']}")
        report.check(label + ": EHLO or HELO", first["extended_smtp"] == ehlo, f"got {first['extended_smtp']}")

    # Line-end edge cases: a final LF ends the last line (no empty line
    # after it), a CR LF counts as one line end, an empty text is one
    # empty line.
    drop = Maildrop(env("NETLAB_MAILDROP_OPEN"), "edges@example.test")
    texts = [('"x^/"', b"x\r\n"), ('"x^M^/^M^/y"', b"x\r\n\r\ny\r\n"), ('""', b"\r\n"), ('"..^/."', b"..\r\n.\r\n")]
    got, _, _ = run_script(exe, [smtp_port(env("NETLAB_SMTP_PORT")) + " true"] + [
        f'insert p ["edges@example.test" [e@example.test] {text}] true' for text, _ in texts])
    report.check("smtp line ends: inserts", got == ["true"] * (len(texts) + 1), f"got {got}")
    stored = [m["bytes"] for m in drop.new()]
    report.check("smtp line ends: stored", stored == [want for _, want in texts], f"got {stored}")

    auth_port, auth_drop = env("NETLAB_SMTP_AUTH_PORT"), Maildrop(env("NETLAB_MAILDROP_AUTH"), "a@example.test")
    open_port, open_drop = env("NETLAB_SMTP_PORT"), Maildrop(env("NETLAB_MAILDROP_OPEN"), "a@example.test")
    secret = "s3cret-Pw"
    report.table(exe, "smtp failures", [
        # A refused login is the port's error, with the host and never the
        # password; the port is left unconnected.
        (smtp_port(auth_port, user, secret) + ' insert p ["a@example.test" [b@example.test] "x"]',
         'make error! "cannot-open 127.0.0.1"'),
        (smtp_port(auth_port, user, secret) + ' attempt [insert p ["a@example.test" [b@example.test] "x"]] p/__sock',
         "-1"),
        (smtp_port(auth_port, user, secret) + " find mold p " + f'"{secret}"', "none"),
        (smtp_port(auth_port, user, secret) + ' found? find mold p "********"', "true"),
        # AUTH required but no user given: MAIL is refused.
        (smtp_port(auth_port) + ' insert p ["a@example.test" [b@example.test] "x"]',
         'make error! "cannot-open 127.0.0.1"'),
        ("insert " + smtp_port(open_port)[3:] + ' ["a@example.test" [b@example.test]]',
         'make error! "invalid-arg smtp message"'),
        ("insert " + smtp_port(open_port)[3:] + ' "not a block"', 'make error! "invalid-arg smtp message"'),
        # Nobody listens there.
        ('insert open [scheme: \'esmtp host: "127.0.0.1" port-id: 1] ["a@example.test" [b@example.test] "x"]',
         'make error! "cannot-open 127.0.0.1"'),
        # A line break inside an address would smuggle in another command.
        (smtp_port(open_port) + ' insert p ["a@example.test" ["b@example.test^M^/RCPT TO:<evil@example.test>"] "x"]',
         'make error! "cannot-open 127.0.0.1"'),
        # A socket number the port did not open is not written to: the
        # message goes over a new connection, not to standard output.
        (smtp_port(open_port) + ' p/__sock: 1 insert p ["a@example.test" [forged@example.test] "forged"] p/__sock > 2',
         "true"),
    ])
    report.check("smtp failures: nothing stored for refused logins", auth_drop.new() == [], "a message got through")
    stored = open_drop.new()
    report.check("smtp failures: only the forged-socket message stored",
                 [m["rcpt_tos"] for m in stored] == [["forged@example.test"]], f"got {[m['rcpt_tos'] for m in stored]}")


SEND_SETUP = (
    'system/user/email: sender@example.test system/schemes/default/host: "127.0.0.1" '
    "system/schemes/esmtp/port-id: {port} true"
)


def send_cases(report, exe):
    port, drop = env("NETLAB_SMTP_PORT"), Maildrop(env("NETLAB_MAILDROP_OPEN"), "sender@example.test")
    with tempfile.TemporaryDirectory() as tmp:
        attachment = os.path.join(tmp, "data.bin")
        payload = bytes(range(256)) * 3
        with open(attachment, "wb") as f:
            f.write(payload)
        got, _, _ = run_script(exe, [
            SEND_SETUP.format(port=port),
            'send/subject [one@example.test two@example.test] "Hello^/.dotted" "each"',
            'send/only/show [one@example.test two@example.test] "To both"',
            f'send/attach/header one@example.test "See the files" [%{attachment} "note.txt" "inline text"] '
            '[Subject: "Files^/Bcc: injected@example.test" BCC: "hidden@example.test"]',
            'resend [third@example.test] sender@example.test "Subject: as it was^/^/body"',
        ])
        report.check("send: every call ran", got == ["true", "none", "none", "none", "none"], f"got {got}")
    mails = drop.new()
    report.check("send: five messages", len(mails) == 5, f"got {len(mails)}")
    if len(mails) != 5:
        return
    each1, each2, both, files, again = mails
    for i, (m, to) in enumerate(((each1, "one@example.test"), (each2, "two@example.test"))):
        parsed = email.message_from_bytes(m["bytes"])
        report.check(f"send {i}: one copy per address", m["rcpt_tos"] == [to] and parsed["To"] == to,
                     f"got {m['rcpt_tos']} {parsed['To']}")
        report.check(f"send {i}: headers", parsed["Subject"] == "each" and parsed["From"] == "sender@example.test"
                     and parsed["X-VANTO"] and parsed["Date"], f"got {m['bytes'][:300]!r}")
        report.check(f"send {i}: body", parsed.get_payload() == "Hello\r\n.dotted\r\n", f"got {parsed.get_payload()!r}")
    parsed = email.message_from_bytes(both["bytes"])
    report.check("send/only/show", both["rcpt_tos"] == ["one@example.test", "two@example.test"]
                 and parsed["To"] == "one@example.test, two@example.test", f"got {both['rcpt_tos']} {parsed['To']}")
    parsed = email.message_from_bytes(files["bytes"])
    report.check("send/header: BCC gets the mail", sorted(files["rcpt_tos"]) == ["hidden@example.test", "one@example.test"],
                 f"got {files['rcpt_tos']}")
    report.check("send/header: BCC and the injected line stay out of the text",
                 b"hidden@" not in files["bytes"] and parsed["Bcc"] is None
                 and parsed["Subject"] == "Files Bcc: injected@example.test", f"got {files['bytes'][:400]!r}")
    parts = parsed.get_payload() if parsed.is_multipart() else []
    report.check("send/attach: three parts", len(parts) == 3, f"got {len(parts)}")
    if len(parts) == 3:
        report.check("send/attach: text", parts[0].get_payload().strip() == "See the files", f"got {parts[0].get_payload()!r}")
        report.check("send/attach: file bytes", parts[1].get_filename() == "data.bin"
                     and base64.b64decode(parts[1].get_payload()) == payload, "attachment differs")
        report.check("send/attach: inline pair", parts[2].get_filename() == "note.txt"
                     and base64.b64decode(parts[2].get_payload()) == b"inline text", "attachment differs")
    report.check("resend", again["rcpt_tos"] == ["third@example.test"] and again["mail_from"] == "sender@example.test"
                 and again["bytes"] == b"Subject: as it was\r\n\r\nbody\r\n", f"got {again}")


def sound_cases(report, exe):
    """load of a URL that serves WAV data gives the sound object."""
    samples = bytes(range(256)) * 8
    fmt = struct.pack("<HHIIHH", 1, 2, 22050, 22050 * 4, 4, 16)
    wav = (b"RIFF" + struct.pack("<I", 36 + len(samples)) + b"WAVE" + b"fmt " + struct.pack("<I", 16) + fmt
           + b"data" + struct.pack("<I", len(samples)) + samples)
    path = os.path.join(env("NETLAB_WWW_ROOT"), "vanto-mail-test.wav")
    with open(path, "wb") as f:
        f.write(wav)
    try:
        report.table(exe, "sound", [
            (f"s: load {env('NETLAB_HTTP_URL')}/vanto-mail-test.wav reduce [s/rate s/channels s/bits length? s/data]",
             f"[22050 2 16 {len(samples)}]"),
            (f"(skip read/binary {env('NETLAB_HTTP_URL')}/vanto-mail-test.wav 44) = s/data", "true"),
        ])
    finally:
        os.unlink(path)


# Bad servers: (mode, expression with {port}, what it must give, seconds
# allowed).  Each reader gives none; an SMTP port raises its error.
SMTP_INSERT = ('insert open [scheme: \'esmtp host: "127.0.0.1" port-id: {port} user: "u" pass: "p"] '
               '["a@example.test" [b@example.test] "x"]')
CANNOT_OPEN = 'make error! "cannot-open 127.0.0.1"'
POP = "read pop://u:p@127.0.0.1:{port}/"
IMAP = "read imap://u:p@127.0.0.1:{port}/"
HOSTILE = [
    (mode, expr, want, limit)
    for mode, limit in (("silent", 16), ("trickle", 16), ("endless-line", 10), ("truncated", 5), ("garbage", 5))
    for expr, want in ((POP, "none"), (IMAP, "none"), (SMTP_INSERT, CANNOT_OPEN))
] + [
    ("endless-continuation", SMTP_INSERT, CANNOT_OPEN, 10),
    ("huge-literal", IMAP, "none", 10),
    ("imap-truncated-literal", IMAP, "none", 5),
    ("pop-truncated", POP, "none", 5),
    ("pop-endless-message", POP, "none", 60),
    ("smtp-drop-in-data", SMTP_INSERT, CANNOT_OPEN, 5),
]
MEMORY_LIMIT_KIB = 600 * 1024


def hostile_cases(report, exe):
    def one(mode, expr, want, limit):
        port, stop = hostile_server.serve(mode)
        try:
            got, took, rss = run_script(exe, [expr.format(port=port)])
        finally:
            stop()
        label = f"hostile {mode}: {expr.split(' ', 2)[0]} {expr.split('://')[0][-4:]}"
        report.check(label, got == [want], f"got {got}")
        report.check(label + " (time)", took <= limit, f"took {took:.1f} s, allowed {limit} s")
        report.check(label + " (memory)", rss <= MEMORY_LIMIT_KIB, f"peak {rss // 1024} MiB")

    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
        for f in [pool.submit(one, *job) for job in HOSTILE]:
            f.result()


GROUPS = {
    "mailbox": mailbox_cases,
    "smtp": smtp_cases,
    "send": send_cases,
    "sound": sound_cases,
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
