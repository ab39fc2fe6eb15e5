// The FTP client: passive-mode reads, directory listings and uploads.
//
// Each call logs in (the URL's user, else anonymous), runs its commands and
// closes the control connection without QUIT.  The data connection is
// opened with PASV, else EPSV; listings ask for MLSD, else LIST, and read
// both machine and Unix-style lines.  After a reply that did not come in
// time a dialogue that still has a fallback to try (CWD after RETR, LIST
// after MLSD) logs in again for it, at most once per call, instead of
// taking the late reply for the next answer.  Failures give none (or false).
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "core/value.h"
#include "io/net_transport.h"

namespace vanto {

// A path ending in "/" (or none) lists the directory as a block of file!
// names, directories with a trailing "/".  Any other path is fetched with
// RETR: a binary! with `binary`, a block of line strings with `lines`, else
// a string!; when RETR fails but the path is a directory, its listing.
Value ftp_read(const NetUrl& url, bool binary, bool lines);

// Stores (or with `append` appends) the bytes at the URL's path; true when
// the server confirmed the transfer.
bool ftp_write(const NetUrl& url, std::string_view bytes, bool append);

// True when the path is empty, "/" or a directory the server lets us enter.
bool ftp_is_directory(const NetUrl& url);

// The entry names of a listing, MLSD or LIST lines mixed as they come,
// with "/" after directories; "." and ".." left out.
std::vector<std::string> ftp_listing_names(std::string_view text);

}  // namespace vanto
