// The shared network transport where a script cannot reach it: the URL
// splitter, line and reply reading against a peer we script byte by byte
// (a socket pair), and the FTP listing parser.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "io/ftp_client.h"
#include "io/net_transport.h"

using namespace vanto;

namespace {

struct SplitCase {
    const char* text;
    bool ok;
    const char* scheme;
    const char* user;
    const char* pass;
    const char* host;
    int port;
    const char* path;
    bool has_user_info;
};

TEST(SplitUrl, Table) {
    const SplitCase cases[] = {
        {"ftp://a%41b:p%3Aw@host:2121/dir/f%20x", true, "ftp", "aAb", "p:w", "host", 2121, "/dir/f x", true},
        {"ftp://[::1]:8080/", true, "ftp", "", "", "::1", 8080, "/", false},
        {"HTTP://Example.com", true, "http", "", "", "Example.com", 0, "", false},
        // The last "@" ends the user information; only the first ":" splits it.
        {"pop://u@x:p:q@mail:110/", true, "pop", "u@x", "p:q", "mail", 110, "/", true},
        {"imap://user@host/Box", true, "imap", "user", "", "host", 0, "/Box", true},
        // Digits as far as they go; the rest up to the "/" is ignored.
        {"ftp://h:21abc/x", true, "ftp", "", "", "h", 21, "/x", false},
        // A stray "%" and a half escape stay as they are.
        {"ftp://h/100%/a%4", true, "ftp", "", "", "h", 0, "/100%/a%4", false},
        {"ftp://[::1/", false, "", "", "", "", 0, "", false},
        {"abcdefghijklmnop://h/", false, "", "", "", "", 0, "", false},
        {"://h/", false, "", "", "", "", 0, "", false},
        {"ftp://user:pass@/x", false, "", "", "", "", 0, "", false},
        {"no scheme here", false, "", "", "", "", 0, "", false},
    };
    for (const SplitCase& c : cases) {
        NetUrl url;
        bool ok = split_url(c.text, &url);
        EXPECT_EQ(ok, c.ok) << c.text;
        if (!ok || !c.ok) continue;
        EXPECT_EQ(url.scheme, c.scheme) << c.text;
        EXPECT_EQ(url.user, c.user) << c.text;
        EXPECT_EQ(url.pass, c.pass) << c.text;
        EXPECT_EQ(url.host, c.host) << c.text;
        EXPECT_EQ(url.port, c.port) << c.text;
        EXPECT_EQ(url.path, c.path) << c.text;
        EXPECT_EQ(url.has_user_info, c.has_user_info) << c.text;
    }
}

TEST(SplitUrl, FieldsAreCut) {
    NetUrl url;
    std::string user(400, 'u'), host(400, 'h'), path(3000, 'p');
    ASSERT_TRUE(split_url("ftp://" + user + ":pw@" + host + "/" + path, &url));
    EXPECT_EQ(url.user.size(), 255u);
    EXPECT_EQ(url.host.size(), 255u);
    EXPECT_EQ(url.path.size(), 2047u);
    // A port too big for 16 bits never wraps around to a valid one.
    ASSERT_TRUE(split_url("ftp://h:99999999999999999999/", &url));
    EXPECT_GT(url.port, 65535);
    EXPECT_EQ(net_connect("127.0.0.1", url.port), -1);
}

TEST(Base64, EncodesAndStopsAtTheLimit) {
    EXPECT_EQ(net_base64(std::string("\0vtest\0vpass", 12)), "AHZ0ZXN0AHZwYXNz");
    EXPECT_EQ(net_base64("a"), "YQ==");
    EXPECT_EQ(net_base64(""), "");
    EXPECT_EQ(net_base64(std::string(2000, 'x')).size(), 1533u / 3 * 4);
}

// A connected pair: the test writes as the server, the transport reads.
class Peer : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0); }
    void TearDown() override {
        if (writer.joinable()) writer.join();
        close(fds[0]);
        if (fds[1] >= 0) close(fds[1]);
    }
    void say(const std::string& bytes) { ASSERT_TRUE(net_send_all(fds[1], bytes)); }
    void hang_up() {
        close(fds[1]);
        fds[1] = -1;
    }
    int client() const { return fds[0]; }
    int fds[2] = {-1, -1};
    std::thread writer;
};

TEST_F(Peer, LinesDropCrAndKeepWhatFollows) {
    say("one\r\ntw\ro\nrest");
    hang_up();
    std::string line;
    EXPECT_EQ(net_read_line(client(), &line), 3);
    EXPECT_EQ(line, "one");
    EXPECT_EQ(net_read_line(client(), &line), 3);
    EXPECT_EQ(line, "two");
    // A last line without LF still arrives; after it the stream is over.
    EXPECT_EQ(net_read_line(client(), &line), 4);
    EXPECT_EQ(line, "rest");
    EXPECT_EQ(net_read_line(client(), &line), -1);
}

TEST_F(Peer, LongLineIsCutAndRawBytesFollowIt) {
    say(std::string(10000, 'x') + "\nRAW");
    std::string line;
    EXPECT_EQ(net_read_line(client(), &line, 100), 100);
    char raw[3];
    // Nothing past the LF was taken off the socket by the line reader.
    ASSERT_EQ(net_read_exact(client(), raw, 3), 3u);
    EXPECT_EQ(std::string(raw, 3), "RAW");
}

TEST_F(Peer, EndlessLineFails) {
    // A writer that never sends LF: the reader must give up, not grow.
    writer = std::thread([fd = fds[1]] {
        std::string chunk(65536, 'a');
        while (net_send_all(fd, chunk)) {
        }
    });
    std::string line;
    EXPECT_EQ(net_read_line(client(), &line), -1);
    EXPECT_LE(line.size(), NET_LINE_LIMIT);
    shutdown(fds[0], SHUT_RDWR);
}

TEST_F(Peer, RepliesTable) {
    struct Case {
        const char* wire;
        bool ok;
        int code;
        const char* first;
    };
    const Case cases[] = {
        {"220 ready\r\n", true, 220, "220 ready"},
        {"220-one\r\n220-two\r\n220 three\r\n", true, 220, "220-one"},
        // A continuation ends only at the same code with a space.
        {"230-a\r\n231 b\r\n230-c\r\n230 d\r\n", true, 230, "230-a"},
        {"garbage\r\n", true, -1, "garbage"},
        {"22", true, 22, "22"},
        {"220-never ends\r\n", false, 220, ""},
        {"", false, -1, ""},
    };
    for (const Case& c : cases) {
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        ASSERT_TRUE(net_send_all(pair[1], std::string(c.wire)));
        close(pair[1]);
        NetReply r;
        EXPECT_EQ(net_read_reply(pair[0], &r), c.ok) << c.wire;
        if (c.ok) {
            EXPECT_EQ(r.code, c.code) << c.wire;
            EXPECT_EQ(r.line, c.first) << c.wire;
        }
        close(pair[0]);
    }
}

TEST_F(Peer, EndlessContinuationFails) {
    writer = std::thread([fd = fds[1]] {
        while (net_send_all(fd, std::string("250-more\r\n"))) {
        }
    });
    NetReply r;
    EXPECT_FALSE(net_read_reply(client(), &r));
    EXPECT_FALSE(net_read_multiline_reply(client(), &r));
    shutdown(fds[0], SHUT_RDWR);
}

TEST_F(Peer, MultilineReplyCollectsLines) {
    say("250-first\r\n250-second\r\n250 last\r\n");
    NetReply r;
    std::string text;
    ASSERT_TRUE(net_read_multiline_reply(client(), &r, &text));
    EXPECT_EQ(r.code, 250);
    EXPECT_EQ(text, "250-first\n250-second\n250 last\n");
}

TEST_F(Peer, TrickledLineTimesOut) {
    // One byte every second never completes a line: the whole line has to
    // arrive within the time-out, however the bytes are spread.
    writer = std::thread([fd = fds[1]] {
        for (int i = 0; i < 20 && net_send_all(fd, std::string("2")); i++)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    });
    auto start = std::chrono::steady_clock::now();
    std::string line;
    EXPECT_EQ(net_read_line(client(), &line), -1);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::milliseconds(NET_TIMEOUT_MS + 2000));
    shutdown(fds[0], SHUT_RDWR);
}

TEST_F(Peer, CommandsCannotSmuggleLines) {
    NetReply r;
    // A decoded path with CR LF inside would be a second command.
    EXPECT_FALSE(net_command(client(), "RETR a\r\nDELE b", &r));
    EXPECT_FALSE(net_command(client(), std::string(2301, 'x'), &r));
    say("200 ok\r\n");
    EXPECT_TRUE(net_command(client(), "NOOP", &r));
    EXPECT_EQ(r.code, 200);
    char sent[6];
    ASSERT_EQ(net_read_exact(fds[1], sent, 6), 6u);
    EXPECT_EQ(std::string(sent, 6), "NOOP\r\n");
}

TEST_F(Peer, TransfersAreBoundedByTheLimit) {
    // Exactly the limit is a whole transfer; one byte more is not, and the
    // buffer never grows past the limit for it.
    const std::size_t limits[] = {1000, 1001};
    for (std::size_t limit : limits) {
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        ASSERT_TRUE(net_send_all(pair[1], std::string(1001, 'z')));
        close(pair[1]);
        NetBuffer got;
        got.limit = limit;
        EXPECT_EQ(net_read_to_end(pair[0], &got), limit == 1001) << limit;
        EXPECT_LE(got.size(), limit);
        close(pair[0]);
    }
    // More than a socket buffer holds, so it comes in many pieces.
    writer = std::thread([this] {
        net_send_all(fds[1], std::string(300000, 'q'));
        hang_up();
    });
    NetBuffer all;
    ASSERT_TRUE(net_read_to_end(client(), &all));
    EXPECT_EQ(std::string(all.data(), all.size()), std::string(300000, 'q'));
}

TEST(Connect, RefusesBadTargets) {
    EXPECT_EQ(net_connect("", 21), -1);
    EXPECT_EQ(net_connect("127.0.0.1", 0), -1);
    EXPECT_EQ(net_connect("127.0.0.1", 70000), -1);
    EXPECT_EQ(net_connect("name.invalid", 21), -1);
}

TEST(FtpListing, MachineAndUnixLines) {
    const char* text =
        "total 12\r\n"
        "drwxr-xr-x    2 1001     1001         4096 Dec 13 18:09 my dir\r\n"
        "-rw-r--r-- 1 u g 10 Jan 1 00:00 a.txt\n"
        "lrwxrwxrwx 1 u g 10 Jan 1 00:00 link -> target\n"
        "drwxr-xr-x 2 u g 4096 Jan 1 00:00 .\n"
        "drwxr-xr-x 2 u g 4096 Jan 1 00:00 ..\n"
        "-rw-r--r-- 1 u g 10 Jan 1 a.txt\n"           // too few fields
        "crw-r--r-- 1 u g 10 Jan 1 00:00 device\n"    // not a file, link or directory
        "type=dir;modify=20240101;perm=el; sub\r\n"
        "modify=x;perm=r;size=3;Type=File; plain.txt\r\n"
        "type=cdir;perm=el; .\r\n"
        "TYPE=DIR;unique=1; Upper Dir\r\n"
        "no-space-after;semicolon\r\n"
        "\r\n";
    std::vector<std::string> want = {"my dir/", "a.txt", "link -> target", "sub/", "plain.txt", "Upper Dir/"};
    EXPECT_EQ(ftp_listing_names(text), want);
}

}  // namespace
