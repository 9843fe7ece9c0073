#include "net/RobotInternet.h"
#include "tests/net/ServiceStandIn.h"
#include "tests/support/NginxServer.h"
#include "tests/support/ScriptedHttpServer.h"
#include "tests/support/TestCertificates.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <mutex>

namespace sentrel {
namespace {

using test::ScriptedHttpServer;
using Clock = std::chrono::steady_clock;

// Tests talk to 127.0.0.1 only: a proxy from the environment must not step in.
class RobotInternetTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name :
             {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
            ::unsetenv(name);
        }
    }

    struct Result {
        bool ok;
        int code;
        std::string text;
        std::string body;
    };
    // Fetches with a body that holds "untouched" beforehand.
    static Result Fetch(CRobotInternet& fetcher, const std::string& url) {
        Result r{false, -1, "", "untouched"};
        r.ok = fetcher.Fetch(url, r.body, r.code, r.text);
        return r;
    }
    static Result Fetch(const std::string& url) {
        CRobotInternet fetcher;
        return Fetch(fetcher, url);
    }
};

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

TEST_F(RobotInternetTest, ErrorTextsAndTheHeaderBlock) {
    const char* texts[] = {"Successful", "Invalid URL", "Invalid parameter", "Connection failed",
                           "Timed out",  "Not found",   "Not authorized",    "Disk/file error"};
    for (int code = 0; code < 8; ++code) {
        EXPECT_EQ(CRobotInternet::ErrorText(code), texts[code]);
    }
    EXPECT_EQ(CRobotInternet::ErrorText(8), "CRobotInternet error 8");
    EXPECT_EQ(CRobotInternet::ErrorText(-12), "CRobotInternet error -12");

    CRobotInternet fetcher;
    EXPECT_EQ(fetcher.BuildRequestHeaders(), "Accept: */*\r\n\r\n");
    fetcher.user = "Aladdin";
    fetcher.password = "open sesame";
    EXPECT_EQ(fetcher.BuildRequestHeaders(),
              "Accept: */*\r\nAuthorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n\r\n");
    // An empty password still sends the colon.
    fetcher.user = "ab";
    fetcher.password = "";
    EXPECT_EQ(fetcher.BuildRequestHeaders(), "Accept: */*\r\nAuthorization: Basic YWI6\r\n\r\n");
}

TEST_F(RobotInternetTest, RefusedAddressesLeaveTheBodyAlone) {
    Result r = Fetch("");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.text, "Invalid parameter");
    EXPECT_EQ(r.body, "untouched");

    for (const char* url : {"ftp://127.0.0.1/file", "file:///etc/hostname", "   ", "http://",
                            "https://", "gopher://127.0.0.1/"}) {
        r = Fetch(url);
        EXPECT_FALSE(r.ok) << url;
        EXPECT_EQ(r.code, 1) << url;
        EXPECT_EQ(r.text, "Invalid URL") << url;
        EXPECT_EQ(r.body, "untouched") << url;
    }

    // Nothing listens on the port: the request cannot be opened.
    r = Fetch("http://127.0.0.1:" + std::to_string(test::FreeLoopbackPort()) + "/");
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.text, "Connection failed");
    EXPECT_EQ(r.body, "untouched");
}

TEST_F(RobotInternetTest, SendsTheRequestAndReadsTheBodyAsText) {
    // 1020 bytes, then a NUL inside the first 1023-byte block: the rest of that block is
    // cut off, the next block is kept.
    std::string payload = std::string(1020, 'A') + std::string("\0xy", 3) + "BBBBBBBBBB";
    ScriptedHttpServer server([&](ScriptedHttpServer::Connection& c) {
        c.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(payload.size()) +
               "\r\nConnection: close\r\n\r\n" + payload);
    });
    CRobotInternet fetcher;
    fetcher.user = "Aladdin";
    fetcher.password = "open sesame";
    // Surrounding blanks are trimmed; the space inside is escaped.
    Result r = Fetch(fetcher, " \t" + server.Url("/a page?x=1 2") + "\r\n");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.text, "Successful");
    EXPECT_EQ(r.body, std::string(1020, 'A') + "BBBBBBBBBB");

    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0], "GET /a%20page?x=1%202 HTTP/1.1\r\n"
                                    "Host: 127.0.0.1:" +
                                        std::to_string(server.Port()) +
                                        "\r\n"
                                        "User-Agent: Mozilla\r\n"
                                        "Accept: */*\r\n"
                                        "Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n"
                                        "Cache-Control: no-cache\r\n"
                                        "Pragma: no-cache\r\n"
                                        "\r\n");
}

TEST_F(RobotInternetTest, EscapesInTheAddressTravelAsTheyAre) {
    ScriptedHttpServer server([](ScriptedHttpServer::Connection& c) {
        c.Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    });
    // Callers escape query values themselves; a split escape at the end stays as it is.
    EXPECT_EQ(Fetch(server.Url("/q?from=%2B44%20x&text=%E9%0D%2")).code, 0);
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].substr(0, server.Requests()[0].find("\r\n")),
              "GET /q?from=%2B44%20x&text=%E9%0D%2 HTTP/1.1");
}

TEST_F(RobotInternetTest, StatusesOutsideTheUsualOnes) {
    // The server thread may still be answering a connection the client gave up on while
    // the next reply is set: it sends a copy taken under the lock.
    std::mutex lock;
    std::string script;
    ScriptedHttpServer server([&](ScriptedHttpServer::Connection& c) {
        std::string copy;
        {
            const std::lock_guard<std::mutex> guard(lock);
            copy = script;
        }
        c.Send(copy);
    });
    const auto setReply = [&](std::string text) {
        const std::lock_guard<std::mutex> guard(lock);
        script = std::move(text);
    };

    // A 3xx that cannot be followed is read like any other reply.
    setReply("HTTP/1.1 300 Multiple Choices\r\nContent-Length: 5\r\n\r\npick!");
    Result r = Fetch(server.Url("/"));
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.body, "pick!");

    setReply("HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 4\r\n\r\nnope");
    r = Fetch(server.Url("/"));
    EXPECT_EQ(r.code, 6);
    EXPECT_EQ(r.text, "Not authorized");
    EXPECT_EQ(r.body, "untouched");

    // A reply without a status line counts as 200.
    setReply("just text\n");
    r = Fetch(server.Url("/"));
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.body, "just text\n");

    // A 404 whose connection breaks before the body is still "Not found".
    setReply("HTTP/1.1 404 Not Found\r\nContent-Length: 100\r\n\r\n");
    r = Fetch(server.Url("/"));
    EXPECT_EQ(r.code, 5);
    EXPECT_EQ(r.body, "untouched");
}

TEST_F(RobotInternetTest, ACutConnectionHandsBackWhatWasRead) {
    ScriptedHttpServer server([](ScriptedHttpServer::Connection& c) {
        c.Send("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n" + std::string(2000, 'x'));
    });
    Result r = Fetch(server.Url("/"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.text, "Connection failed");
    EXPECT_EQ(r.body, std::string(2000, 'x'));
}

TEST_F(RobotInternetTest, AStalledTransferEndsAfterTheIdleTime) {
    ScriptedHttpServer server([](ScriptedHttpServer::Connection& c) {
        if (c.Request().find("GET /silent ") == std::string::npos) {
            c.Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789");
        }
        c.WaitForStop(std::chrono::seconds(20));
    });
    CRobotInternet fetcher;
    fetcher.idleTimeoutMs = 1000;

    auto start = Clock::now();
    Result r = Fetch(fetcher, server.Url("/partial"));
    double seconds = SecondsSince(start);
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.body, "0123456789");
    EXPECT_GE(seconds, 0.9);
    EXPECT_LT(seconds, 5.0);

    // A server that never answers at all: the body stays as it was.
    start = Clock::now();
    r = Fetch(fetcher, server.Url("/silent"));
    seconds = SecondsSince(start);
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.body, "untouched");
    EXPECT_GE(seconds, 0.9);
    EXPECT_LT(seconds, 5.0);
}

TEST_F(RobotInternetTest, EndlessAndTricklingPagesAreCutOff) {
    ScriptedHttpServer server([](ScriptedHttpServer::Connection& c) {
        const bool trickle = c.Request().find("GET /trickle ") != std::string::npos;
        if (!c.Send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")) {
            return;
        }
        for (int i = 0; i < (trickle ? 30 : 1000); ++i) {
            if (!c.Send(trickle ? std::string("x") : std::string(64 * 1024, 'y')) ||
                c.WaitForStop(std::chrono::milliseconds(trickle ? 100 : 0))) {
                return;
            }
        }
    });
    CRobotInternet fetcher;
    fetcher.maxBodyBytes = 100000;
    Result r = Fetch(fetcher, server.Url("/endless"));
    EXPECT_EQ(r.code, 3);
    EXPECT_LE(r.body.size(), 100000u); // what was read before the cap, as for a cut transfer
    EXPECT_EQ(fetcher.FailureReason(), "The page is longer than 100000 bytes");

    // A byte every 100 ms keeps the idle time-out away; the limit on the whole ends it.
    fetcher.transferTimeLimitMs = 700;
    const auto start = Clock::now();
    r = Fetch(fetcher, server.Url("/trickle"));
    EXPECT_EQ(r.code, 3);
    EXPECT_GE(SecondsSince(start), 0.6);
    EXPECT_LT(SecondsSince(start), 2.5);
    EXPECT_NE(r.body.find("xxx"), std::string::npos);
}

TEST_F(RobotInternetTest, AConnectionThatCannotBeMadeEndsAfterTheConnectTime) {
    // A listener whose backlog is full lets the next connection hang in its handshake.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const int filler = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    CRobotInternet fetcher;
    fetcher.connectTimeoutMs = 1000;
    const auto start = Clock::now();
    Result r = Fetch(fetcher, "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/");
    const double seconds = SecondsSince(start);
    ::close(filler);
    ::close(listener);
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.body, "untouched");
    EXPECT_GE(seconds, 0.9);
    EXPECT_LT(seconds, 5.0);
}

TEST_F(RobotInternetTest, AddressesWithoutSchemeGoThroughTheProxyFromTheEnvironment) {
    ScriptedHttpServer proxy([](ScriptedHttpServer::Connection& c) {
        c.Send("HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\nproxied");
    });
    ::setenv("http_proxy", proxy.Url("").c_str(), 1);
    Result plain = Fetch("example.invalid/page");
    Result slashes = Fetch("//example.invalid/other");
    ::unsetenv("http_proxy");

    EXPECT_EQ(plain.body, "proxied");
    EXPECT_EQ(slashes.body, "proxied");
    const auto requests = proxy.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].rfind("GET http://example.invalid/page HTTP/1.1\r\n", 0), 0u)
        << requests[0];
    EXPECT_EQ(requests[1].rfind("GET http://example.invalid/other HTTP/1.1\r\n", 0), 0u)
        << requests[1];
}

// Request's GET is Fetch's request, byte for byte; its replies come back whatever their
// status, with their bodies.
TEST_F(RobotInternetTest, RequestGetsAsFetchDoesAndKeepsRefusals) {
    ScriptedHttpServer server([](ScriptedHttpServer::Connection& c) {
        c.Send("HTTP/1.1 401 Unauthorized\r\nContent-Length: 16\r\n\r\n{\"error\":\"nope\"}");
    });
    CRobotInternet fetcher;
    fetcher.user = "Aladdin";
    fetcher.password = "open sesame";
    const std::string url = server.Url("/q?from=%2B44%20x&text=%E9");
    EXPECT_EQ(Fetch(fetcher, url).code, 3);
    HttpReply reply;
    ASSERT_TRUE(fetcher.Request("GET", url, {}, {}, reply)) << fetcher.FailureReason();
    EXPECT_EQ(reply.status, 401);
    EXPECT_EQ(reply.body, "{\"error\":\"nope\"}");
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(server.Requests()[1], server.Requests()[0]);

    // No reply at all is a failure with its reason.
    EXPECT_FALSE(
        fetcher.Request("GET", "http://127.0.0.1:" + std::to_string(test::FreeLoopbackPort()) + "/",
                        {}, {}, reply));
    EXPECT_NE(fetcher.FailureReason().find("onnect"), std::string::npos) << fetcher.FailureReason();
}

TEST_F(RobotInternetTest, RequestPostsHeadersAndBody) {
    test::ServiceStandIn service(
        [](const std::string&) { return test::ServiceStandIn::Reply(201, "{\"id\":1}"); });
    CRobotInternet client;
    client.user = "walter";
    client.password = "pw";
    // Longer than 1024 bytes: sent at once, without waiting for a "100 Continue".
    const std::string body(2000, 'b');
    HttpReply reply;
    ASSERT_TRUE(client.Request("POST", "http://" + service.Host() + "/topic",
                               {"Content-Type: text/plain", "Title: Hi"}, body, reply));
    EXPECT_EQ(reply.status, 201);
    EXPECT_EQ(reply.body, "{\"id\":1}");
    EXPECT_EQ(service.Requests(),
              std::vector<std::string>{"POST /topic HTTP/1.1\r\nHost: " + service.Host() +
                                       "\r\nUser-Agent: Mozilla\r\nAccept: */*\r\n"
                                       "Authorization: Basic d2FsdGVyOnB3\r\n"
                                       "Cache-Control: no-cache\r\nPragma: no-cache\r\n"
                                       "Content-Type: text/plain\r\nTitle: Hi\r\n"
                                       "Content-Length: 2000\r\n\r\n" +
                                       body});
}

// What a request carries (credentials in its headers, tokens in its body) goes on only to
// the host it was meant for, and never from https to plain http.
TEST_F(RobotInternetTest, RequestsFollowRedirectsOnlyOnTheirOwnHost) {
    ::setenv("SSL_CERT_FILE", test::Certificates().caFile.c_str(), 1);
    test::ServiceStandIn elsewhere(
        [](const std::string&) { return test::ServiceStandIn::Reply(200, "taken"); });
    std::string plainHost;
    const auto script = [&](const std::string& request) {
        const auto to = [](const std::string& where) {
            return "HTTP/1.1 307 Temporary Redirect\r\nLocation: " + where +
                   "\r\nContent-Length: 0\r\n\r\n";
        };
        if (request.starts_with("POST /moved ")) {
            return to("/landed");
        }
        if (request.starts_with("POST /away ")) {
            return to("http://localhost:" + std::to_string(elsewhere.Port()) + "/x");
        }
        if (request.starts_with("POST /down ")) {
            return to("http://" + plainHost + "/landed");
        }
        return test::ServiceStandIn::Reply(200, "landed");
    };
    test::ServiceStandIn plain(script);
    plainHost = plain.Host();
    test::ServiceStandIn secure(script, &test::Certificates().valid);
    CRobotInternet client;
    client.user = "walter";
    client.password = "pw";
    HttpReply reply;
    ASSERT_TRUE(client.Request("POST", "http://" + plain.Host() + "/moved", {}, "m", reply));
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "landed");
    ASSERT_EQ(plain.Requests().size(), 2u);
    EXPECT_TRUE(plain.Requests()[1].starts_with("POST /landed HTTP/1.1\r\n"));
    EXPECT_NE(plain.Requests()[1].find("Authorization: Basic"), std::string::npos);

    ASSERT_TRUE(client.Request("POST", "http://" + plain.Host() + "/away", {}, "m", reply));
    EXPECT_EQ(reply.status, 307);
    EXPECT_EQ(reply.refusedRedirectHost, "localhost");
    ASSERT_TRUE(client.Request("POST", "https://" + secure.Host() + "/down", {}, "m", reply));
    EXPECT_EQ(reply.status, 307);
    EXPECT_EQ(reply.refusedRedirectHost, "127.0.0.1");
    EXPECT_EQ(plain.Requests().size(), 3u);
    EXPECT_TRUE(elsewhere.Requests().empty());
    ::unsetenv("SSL_CERT_FILE");
}

// Against a real server, over http and https: files, Basic authorisation, refusals and
// redirects. The server's certificate is from the test CA, trusted through SSL_CERT_FILE.
class RobotInternetNginxTest : public RobotInternetTest {
protected:
    void SetUp() override {
        RobotInternetTest::SetUp();
        ::setenv("SSL_CERT_FILE", test::Certificates().caFile.c_str(), 1);
        ::unsetenv("SSL_CERT_DIR");
        nginx.UseTls(test::Certificates().valid);
        std::string error;
        ASSERT_TRUE(nginx.AddUser("walter", "s3cret:pw", &error)) << error;
        ASSERT_TRUE(nginx.AddUser("empty", "", &error)) << error;
        nginx.AddFile("/index.html", "<html>Hello from nginx</html>\n");
        nginx.AddFile("/a page.html", "spaced out");
        nginx.AddFile("/private/data.txt", "secret data");
        for (int i = 0; i < 4000; ++i) {
            large += "line " + std::to_string(i) + "\n";
        }
        nginx.AddFile("/large.txt", large);
        nginx.AddServerConfig("location /private/ { " + nginx.AuthBasic("Sentrel") +
                              " }\n"
                              "location = /forbidden { return 403; }\n"
                              "location = /broken { return 500; }\n"
                              "location = /moved { return 302 /index.html; }\n"
                              "location = /private/moved { " +
                              nginx.AuthBasic("Sentrel") +
                              " return 302 /private/data.txt; }\n"
                              "location = /loop { return 302 /loop; }\n"
                              "location = /to-ftp { return 302 ftp://127.0.0.1/; }\n"
                              "location = /elsewhere { return 302 http://127.0.0.1:" +
                              std::to_string(other.Port()) + "/landing; }\n");
        ASSERT_TRUE(nginx.Start(&error)) << error;
    }
    void TearDown() override { ::unsetenv("SSL_CERT_FILE"); }

    test::NginxServer nginx;
    // Another server: sends /to-https on to nginx's https side, answers the rest itself.
    ScriptedHttpServer other{[this](ScriptedHttpServer::Connection& c) {
        const auto path = c.Request().substr(4, c.Request().find(' ', 4) - 4);
        if (path.rfind("/to-https", 0) == 0) {
            c.Send("HTTP/1.1 302 Found\r\nLocation: " + nginx.TlsUrl(path.substr(9)) +
                   "\r\nContent-Length: 0\r\n\r\n");
        } else {
            c.Send("HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\nlanding");
        }
    }};
    std::string large;
};

TEST_F(RobotInternetNginxTest, ServesPagesAndRefusals) {
    Result r = Fetch(nginx.Url("/index.html"));
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.body, "<html>Hello from nginx</html>\n");
    EXPECT_EQ(Fetch(nginx.Url("/a page.html")).body, "spaced out");
    EXPECT_EQ(Fetch(nginx.Url("/large.txt")).body, large);
    for (const char* host : {"127.0.0.1", "[::1]"}) {
        r = Fetch(nginx.TlsUrl("/large.txt", host));
        EXPECT_EQ(r.code, 0) << host;
        EXPECT_EQ(r.body, large) << host;
    }

    r = Fetch(nginx.Url("/missing.html"));
    EXPECT_EQ(r.code, 5);
    EXPECT_EQ(r.text, "Not found");
    EXPECT_EQ(r.body, "untouched");
    r = Fetch(nginx.Url("/forbidden"));
    EXPECT_EQ(r.code, 6);
    EXPECT_EQ(r.body, "untouched");
    r = Fetch(nginx.Url("/broken"));
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.body, "untouched");
    EXPECT_EQ(Fetch(nginx.TlsUrl("/missing.html")).code, 5);

    const std::string log = nginx.AccessLog();
    EXPECT_NE(log.find("GET /index.html HTTP/1.1|200|Mozilla|*/*|-|no-cache\n"), std::string::npos)
        << log;
}

TEST_F(RobotInternetNginxTest, BasicAuthorisation) {
    // Without credentials, or with wrong ones, the server answers 401: "Connection failed".
    CRobotInternet anonymous;
    Result r = Fetch(anonymous, nginx.Url("/private/data.txt"));
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.body, "untouched");

    CRobotInternet wrong;
    wrong.user = "walter";
    wrong.password = "guess";
    EXPECT_EQ(Fetch(wrong, nginx.Url("/private/data.txt")).code, 3);

    CRobotInternet right;
    right.user = "walter";
    right.password = "s3cret:pw";
    for (const std::string& url :
         {nginx.Url("/private/data.txt"), nginx.TlsUrl("/private/data.txt"),
          // Redirected on the same server, the credentials go along.
          nginx.Url("/private/moved"), nginx.TlsUrl("/private/moved")}) {
        r = Fetch(right, url);
        EXPECT_EQ(r.code, 0) << url;
        EXPECT_EQ(r.body, "secret data") << url;
    }

    CRobotInternet emptyPassword;
    emptyPassword.user = "empty";
    EXPECT_EQ(Fetch(emptyPassword, nginx.Url("/private/data.txt")).body, "secret data");
}

TEST_F(RobotInternetNginxTest, Redirects) {
    Result r = Fetch(nginx.Url("/moved"));
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.body, "<html>Hello from nginx</html>\n");

    // Credentials are never sent to another server.
    CRobotInternet fetcher;
    fetcher.user = "walter";
    fetcher.password = "s3cret:pw";
    r = Fetch(fetcher, nginx.Url("/elsewhere"));
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.body, "landing");
    ASSERT_EQ(other.Requests().size(), 1u);
    EXPECT_EQ(other.Requests()[0].rfind("GET /landing HTTP/1.1\r\n", 0), 0u);
    EXPECT_EQ(other.Requests()[0].find("Authorization"), std::string::npos) << other.Requests()[0];

    // Nor over plain http once a redirect left https.
    r = Fetch(fetcher, nginx.TlsUrl("/elsewhere"));
    EXPECT_EQ(r.body, "landing");
    ASSERT_EQ(other.Requests().size(), 2u);
    EXPECT_EQ(other.Requests()[1].find("Authorization"), std::string::npos) << other.Requests()[1];

    // From http to https is followed; the credentials stay behind at the first server.
    r = Fetch(other.Url("/to-https/index.html"));
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.body, "<html>Hello from nginx</html>\n");
    EXPECT_EQ(Fetch(fetcher, other.Url("/to-https/private/data.txt")).code, 3); // 401

    // An endless chain ends, and so does a redirect to a scheme other than http and https.
    r = Fetch(nginx.Url("/loop"));
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.body, "untouched");
    EXPECT_EQ(Fetch(nginx.Url("/to-ftp")).code, 3);
}

} // namespace
} // namespace sentrel
