// The mail clients: reading a POP3 or IMAP4 mailbox and sending over SMTP.
//
// Each reader runs one whole dialogue per call on the shared transport
// (net_transport.h) and reports failure as none, never as an error, so
// `read pop://...` behaves like `read` of a file that is not there.  The
// SMTP side is split into connect, send and quit because an SMTP port keeps
// its connection open across inserts; the port turns a failure into its
// own error.  Passwords go to the server only: they never appear in a
// returned value, an error or a trace.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "core/value.h"
#include "io/net_transport.h"

namespace vanto {

// Every message of the mailbox as a block of strings (lines joined with
// LF), in server order; none when the URL lacks a user, the connection
// cannot be made or the login fails.  `read pop://user:pass@host[:port]/`.
Value pop3_read(const NetUrl& url);

// Every message of the mailbox named by the path ("INBOX" when empty) as a
// block of strings exactly as the server sent them; none on failure.
// `read imap://user:pass@host[:port]/[mailbox]`.
Value imap_read(const NetUrl& url);

// Connects, greets (EHLO, else HELO) and authenticates when user is not
// empty (AUTH PLAIN, else AUTH LOGIN).  The open socket, or -1.
int smtp_connect(const std::string& host, int port, const std::string& user, const std::string& pass);

// Sends one message on a connection from smtp_connect: MAIL FROM, RCPT TO
// for every non-empty recipient, DATA with dot-stuffing and CR LF line ends.
// False on any failure; the caller then ends the connection.
bool smtp_send(int sock, std::string_view from, const std::vector<std::string>& recipients,
               std::string_view message);

// Sends QUIT, reads (and ignores) the answer and closes the socket.
void smtp_quit(int sock);

}  // namespace vanto
