#!/usr/bin/env python3
"""A misbehaving server on loopback, for the network clients' bad-input tests.

Each mode is a function that gets the accepted socket and talks to the
client however badly it is meant to; every connection runs in its own
thread.  Used two ways:

    python3 hostile_server.py MODE     # prints the port, serves until stdin closes
    from hostile_server import serve   # serve(mode) -> (port, stop)

Add a mode by writing `def mode_name(conn)` and listing it in MODES.
"""
import socket
import sys
import threading
import time

# How long a stalling mode keeps the connection open: longer than every
# client time-out, so a client that does not give up is caught hanging.
STALL_SECONDS = 40


def _send_forever(conn, chunk):
    try:
        while True:
            conn.sendall(chunk)
    except OSError:
        pass


def _lines(conn):
    """The client's lines, one at a time, until it hangs up."""
    buf = b""
    while True:
        while b"\n" not in buf:
            try:
                more = conn.recv(4096)
            except OSError:
                return
            if not more:
                return
            buf += more
        line, buf = buf.split(b"\n", 1)
        yield line.rstrip(b"\r").decode("latin-1")


def mode_silent(conn):
    """Accepts and never says a word."""
    time.sleep(STALL_SECONDS)


def mode_endless_line(conn):
    """A greeting that never ends: no LF ever comes."""
    conn.sendall(b"220 ")
    _send_forever(conn, b"x" * 65536)


def mode_endless_continuation(conn):
    """A numbered reply whose continuation lines never stop."""
    _send_forever(conn, b"220-still greeting\r\n" * 1000)


def mode_truncated(conn):
    """Half a reply code, then the connection ends."""
    conn.sendall(b"22")


def mode_garbage(conn):
    """Text without any reply code, for every line the client sends."""
    conn.sendall(b"hello there, this is no protocol\r\n")
    for _ in _lines(conn):
        conn.sendall(b"??? what\r\n")


def mode_trickle(conn):
    """A greeting sent one byte a second, never finished."""
    try:
        for _ in range(STALL_SECONDS):
            conn.sendall(b"2")
            time.sleep(1)
    except OSError:
        pass


def mode_huge_literal(conn):
    """IMAP that announces a literal of a terabyte, then streams bytes."""
    conn.sendall(b"* OK hostile IMAP ready\r\n")
    for line in _lines(conn):
        tag = line.split(" ", 1)[0]
        if "FETCH" in line.upper():
            conn.sendall(b"* 1 FETCH (BODY[] {1099511627776}\r\n")
            _send_forever(conn, b"y" * 65536)
            return
        conn.sendall(tag.encode("latin-1") + b" OK done\r\n")


def _http_head(conn):
    buf = b""
    while b"\r\n\r\n" not in buf:
        more = conn.recv(4096)
        if not more:
            return False
        buf += more
    return True


def mode_http_truncated(conn):
    """Announces 1000 bytes, sends 10, hangs up."""
    if _http_head(conn):
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n0123456789")


def mode_http_huge_length(conn):
    """Claims a terabyte of body, sends a few bytes, hangs up."""
    if _http_head(conn):
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 1099511627776\r\n\r\n0123456789")


def mode_http_stall(conn):
    """Announces 1000 bytes, sends 10, then says nothing more."""
    if _http_head(conn):
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n0123456789")
        time.sleep(STALL_SECONDS)


def _ftp_login(conn, lines):
    conn.sendall(b"220 hostile FTP\r\n")
    for line in lines:
        verb = line.split(" ", 1)[0].upper()
        if verb == "USER":
            conn.sendall(b"331 password please\r\n")
        elif verb == "PASS":
            conn.sendall(b"230 logged in\r\n")
            return True
        else:
            conn.sendall(b"530 log in first\r\n")
    return False


def mode_ftp_bad_passive(conn):
    """Logs in, then gives passive replies no client may follow."""
    lines = _lines(conn)
    if not _ftp_login(conn, lines):
        return
    for line in lines:
        verb = line.split(" ", 1)[0].upper()
        if verb == "PASV":
            conn.sendall(b"227 Entering Passive Mode (999,0,0,1,300,-5)\r\n")
        elif verb == "EPSV":
            conn.sendall(b"229 Entering Extended Passive Mode (|||99999|)\r\n")
        else:
            conn.sendall(b"200 ok\r\n")


def mode_ftp_aborted_transfer(conn):
    """Sends part of a file on the data connection, then reports the
    transfer as aborted: the part must not pass for the file."""
    lines = _lines(conn)
    if not _ftp_login(conn, lines):
        return
    data = socket.socket()
    data.bind(("127.0.0.1", 0))
    data.listen(1)
    port = data.getsockname()[1]
    for line in lines:
        verb = line.split(" ", 1)[0].upper()
        if verb == "PASV":
            conn.sendall(b"227 Entering Passive Mode (127,0,0,1,%d,%d)\r\n" % (port // 256, port % 256))
        elif verb in ("RETR", "LIST", "MLSD"):
            conn.sendall(b"150 here it comes\r\n")
            peer, _ = data.accept()
            peer.sendall(b"the first half of the fi")
            peer.close()
            conn.sendall(b"426 connection closed; transfer aborted\r\n")
        else:
            conn.sendall(b"550 no\r\n")
    data.close()


# A reply held back this long comes after the client's 12-second time-out.
LATE_SECONDS = 14

# What the fake FTP server below serves: RETR of /f.txt, and listings of
# /dir in both forms; everything else is refused.
_FTP_FILES = {
    ("RETR", "/f.txt"): b"hello\r\n",
    ("MLSD", "/dir"): b"type=file;size=7; a.txt\r\ntype=dir;size=4096; sub\r\n",
    ("LIST", "/dir"): (b"-rw-r--r--  1 u  g     7 Dec 01 00:00 a.txt\r\n"
                       b"drwxr-xr-x  2 u  g  4096 Dec 01 00:00 sub\r\n"),
}


def _ftp_send(conn, listener, payload, order, verb):
    """Sends a transfer's preliminary reply, data and final reply in the
    given order; each is one a real server may produce."""
    if order == "data-first":
        # The data connection is served and closed before any reply.
        peer, _ = listener.accept()
        peer.sendall(payload)
        peer.close()
        time.sleep(0.5)
        conn.sendall(b"150 opening\r\n226 done\r\n")
        return
    conn.sendall(b"150 opening\r\n")
    peer, _ = listener.accept()
    if order == "final-first":
        # The final reply before a byte of data, which follows later.
        conn.sendall(b"226 done\r\n")
        time.sleep(0.5)
        peer.sendall(payload)
        peer.close()
        return
    peer.sendall(payload)
    peer.close()
    if order == "late-final" and verb == "MLSD":
        # The listing arrives whole, but its final reply too late: a client
        # that goes on over this connection reads it as the next answer.
        time.sleep(LATE_SECONDS)
    conn.sendall(b"226 done\r\n")


def _ftp_fake(conn, order):
    """A working FTP server whose transfers deliver their pieces in the
    order named (see _ftp_send)."""
    lines = _lines(conn)
    if not _ftp_login(conn, lines):
        return
    cwd = "/"
    listener = None
    try:
        for line in lines:
            verb, _, arg = line.partition(" ")
            verb = verb.upper()
            if verb == "TYPE":
                conn.sendall(b"200 type set\r\n")
            elif verb == "CWD":
                ok = arg.rstrip("/") == "/dir"
                cwd = "/dir" if ok else cwd
                conn.sendall(b"250 changed\r\n" if ok else b"550 no such directory\r\n")
            elif verb == "PASV":
                if listener:
                    listener.close()
                listener = socket.socket()
                listener.bind(("127.0.0.1", 0))
                listener.listen(1)
                port = listener.getsockname()[1]
                conn.sendall(b"227 Entering Passive Mode (127,0,0,1,%d,%d)\r\n" % (port // 256, port % 256))
            elif verb in ("RETR", "MLSD", "LIST"):
                path = cwd if arg in ("", ".") else arg.rstrip("/")
                payload = _FTP_FILES.get((verb, path))
                if payload is None or listener is None:
                    conn.sendall(b"550 not here\r\n")
                else:
                    _ftp_send(conn, listener, payload, order, verb)
            else:
                conn.sendall(b"502 not implemented\r\n")
    finally:
        if listener:
            listener.close()


def _pop_login(conn, lines):
    conn.sendall(b"+OK hostile POP3\r\n")
    for line in lines:
        verb = line.split(" ", 1)[0].upper()
        conn.sendall(b"+OK\r\n")
        if verb == "PASS":
            return True
    return False


def mode_pop_truncated(conn):
    """POP3 whose one message stops half-way: the connection ends before
    the closing "." line."""
    lines = _pop_login(conn, _lines(conn)) and _lines(conn)
    for line in lines or ():
        verb = line.split(" ", 1)[0].upper()
        if verb == "STAT":
            conn.sendall(b"+OK 1 100\r\n")
        elif verb == "RETR":
            conn.sendall(b"+OK\r\nSubject: cut\r\n\r\nthe first li")
            return
        else:
            conn.sendall(b"+OK\r\n")


def mode_pop_endless_message(conn):
    """POP3 whose message never ends: lines without the closing "."."""
    lines = _pop_login(conn, _lines(conn)) and _lines(conn)
    for line in lines or ():
        verb = line.split(" ", 1)[0].upper()
        if verb == "STAT":
            conn.sendall(b"+OK 1 100\r\n")
        elif verb == "RETR":
            conn.sendall(b"+OK\r\n")
            _send_forever(conn, (b"z" * 998 + b"\r\n") * 64)
            return
        else:
            conn.sendall(b"+OK\r\n")


def mode_imap_truncated_literal(conn):
    """IMAP that announces a 100-byte literal, sends 10 and hangs up."""
    conn.sendall(b"* OK hostile IMAP ready\r\n")
    for line in _lines(conn):
        tag = line.split(" ", 1)[0]
        if "FETCH" in line.upper():
            conn.sendall(b"* 1 FETCH (BODY[] {100}\r\n0123456789")
            return
        conn.sendall(tag.encode("latin-1") + b" OK done\r\n")


def mode_smtp_drop_in_data(conn):
    """SMTP that accepts everything up to DATA, then hangs up mid-message."""
    conn.sendall(b"220 hostile SMTP\r\n")
    for line in _lines(conn):
        verb = line.split(" ", 1)[0].upper()
        if verb == "DATA":
            conn.sendall(b"354 go ahead\r\n")
            return
        conn.sendall(b"250 ok\r\n")


MODES = {
    "silent": mode_silent,
    "endless-line": mode_endless_line,
    "endless-continuation": mode_endless_continuation,
    "truncated": mode_truncated,
    "garbage": mode_garbage,
    "trickle": mode_trickle,
    "huge-literal": mode_huge_literal,
    "http-truncated": mode_http_truncated,
    "http-stall": mode_http_stall,
    "http-huge-length": mode_http_huge_length,
    "ftp-bad-passive": mode_ftp_bad_passive,
    "ftp-aborted-transfer": mode_ftp_aborted_transfer,
    "ftp-data-first": lambda conn: _ftp_fake(conn, "data-first"),
    "ftp-final-first": lambda conn: _ftp_fake(conn, "final-first"),
    "ftp-late-final": lambda conn: _ftp_fake(conn, "late-final"),
    "pop-truncated": mode_pop_truncated,
    "pop-endless-message": mode_pop_endless_message,
    "imap-truncated-literal": mode_imap_truncated_literal,
    "smtp-drop-in-data": mode_smtp_drop_in_data,
}


def serve(mode):
    """Starts a server for the mode on a free loopback port; gives
    (port, stop), where stop() closes the listening socket."""
    handler = MODES[mode]
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)

    def run(conn):
        try:
            handler(conn)
        except OSError:
            pass
        finally:
            conn.close()

    def accept_loop():
        while True:
            try:
                conn, _ = listener.accept()
            except OSError:
                return
            threading.Thread(target=run, args=(conn,), daemon=True).start()

    threading.Thread(target=accept_loop, daemon=True).start()

    def stop():
        try:
            listener.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        listener.close()

    return listener.getsockname()[1], stop


def main():
    if len(sys.argv) != 2 or sys.argv[1] not in MODES:
        sys.exit("usage: hostile_server.py MODE   (modes: %s)" % ", ".join(sorted(MODES)))
    port, stop = serve(sys.argv[1])
    print(port, flush=True)
    sys.stdin.read()  # serve until the caller closes our input
    stop()


if __name__ == "__main__":
    main()
