// THTTPGet against a local server on 127.0.0.1: each outcome ends in exactly one event on
// the window thread.
#include "controls/http_get.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <thread>

#include "http_test_server.h"
#include "platform/base/thread_start.h"
#include "platform/msg/message_loop.h"
#include "tests/support/temp_folder.h"

namespace korvane {
namespace {

using testing::HttpTestConnection;
using testing::HttpTestRequest;
using testing::HttpTestServer;

// The events of one request, as the window thread saw them.
struct Outcome {
    // Counts only the events that end a request (text, file or error). Progress is left out, so a
    // finished request must show exactly 1.
    int events = 0;
    std::optional<std::string> text;
    std::optional<std::pair<std::string, int>> file;
    bool error = false;
    std::vector<std::pair<int, int>> progress;  // (total size, read so far)
};

// Puts the component, a local server and the window thread's loop together. SetUp wires the
// component's events into outcome; a test registers its paths, starts a request and calls finish()
// before it looks at outcome.
class HttpGetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so no test dereferences get while it
        // is still empty.
        if (!WinInetAvailable()) {
            GTEST_SKIP() << "libcurl (libcurl4) is not installed; the HTTP client is off";
        }
        // Requests to the local server never go through a proxy of the environment.
        ::setenv("no_proxy", "127.0.0.1", 1);
        // Built only now, after the library check and the proxy setting.
        get.emplace();
        // Every event runs on the window thread (the test's), never on the worker.
        get->OnDoneString = [this](THTTPGet*, const std::string& text) {
            EXPECT_EQ(std::this_thread::get_id(), windowThread);
            ++outcome.events;
            outcome.text = text;
        };
        get->OnDoneFile = [this](THTTPGet*, const std::string& name, int size) {
            ++outcome.events;
            outcome.file = {name, size};
        };
        get->OnError = [this](THTTPGet*) {
            ++outcome.events;
            outcome.error = true;
        };
        // A progress report does not end a request, so it is recorded without raising events.
        get->OnProgress = [this](THTTPGetThread*, int total, int read) {
            EXPECT_EQ(std::this_thread::get_id(), windowThread);
            outcome.progress.emplace_back(total, read);
        };
    }

    // Serves the window thread's loop until the request has reported.
    void finish() {
        // The events come through the loop, so it has to be served here; Running() is looked at
        // again after each short wait.
        while (get->Running()) {
            loop.waitAndProcess(50);
        }
    }
    // A request in text mode of `path` of the server, run to its end with a fresh outcome.
    void fetch(const std::string& path) {
        // Clears the counter, the text, the file and the progress together, so one component can
        // run several requests in a test and each is judged alone.
        outcome = {};
        get->URL = server.url(path);
        get->StartRequest();
        finish();
    }

    // Taken while the fixture is built, on the thread that also runs the test body and serves the
    // loop.
    const std::thread::id windowThread = std::this_thread::get_id();
    // Declared before server and get: members are destroyed in reverse order, so the loop still
    // exists while the component and the server go.
    platform::MessageLoop loop;
    HttpTestServer server;
    // Empty until SetUp fills it. Being optional, it also lets a test destroy the component in the
    // middle of a request with reset().
    std::optional<THTTPGet> get;
    Outcome outcome;
};

// Run by CTest with $KORVANE_CURL_LIBRARY naming a missing file: the program goes on without
// the HTTP library and every request ends in OnError.
TEST(HttpGetWithoutLibrary, EveryRequestEndsInOnError) {
    // The reverse of the fixture's condition: this test makes sense only where the library could
    // not be loaded.
    if (WinInetAvailable()) {
        GTEST_SKIP() << "the HTTP library is loaded; CTest runs this with a missing one";
    }
    platform::MessageLoop loop;
    THTTPGet get;
    int errors = 0;
    get.OnError = [&](THTTPGet*) { ++errors; };
    get.OnDoneString = [](THTTPGet*, const std::string&) { ADD_FAILURE() << "no library"; };
    get.URL = "http://127.0.0.1:9/version.txt";
    // The test never serves the loop itself. WaitThread makes StartRequest return after the event
    // has run, so errors is already 1 on the next line.
    get.WaitThread = true;
    get.StartRequest();
    EXPECT_EQ(errors, 1);
    EXPECT_FALSE(get.LastSuccess());
}

TEST(HttpGetUrl, SplitsTheUrlAndAsksForTheRootWhenNoPathIsGiven) {
    struct Case {
        const char* url;
        const char* want;
    };
    // The scheme is matched in any case and written in lower case, while the host keeps its
    // spelling. A missing scheme means http, and a missing path becomes "/", also behind a port.
    // An empty result marks a URL that cannot be requested: no host, or a scheme such as ftp.
    const Case cases[] = {
        {"http://example.org/a/b.txt", "http://example.org/a/b.txt"},
        {"HTTP://Example.org/A", "http://Example.org/A"},
        {"http://example.org", "http://example.org/"},
        {"http://example.org:8080", "http://example.org:8080/"},
        {"example.org/x", "http://example.org/x"},
        {"https://example.org/v", "https://example.org/v"},
        {"http:///path", ""},
        {"http://", ""},
        {"", ""},
        {"ftp://example.org/x", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(httpGetRequestUrl(c.url), c.want) << c.url;
    }
}

TEST_F(HttpGetTest, A200ResponseGivesItsBodyWithTheRequestHeaders) {
    // The body is 8 bytes long, which the last progress report below must show as both the total
    // and the amount read.
    server.on("/version.txt", [](const HttpTestRequest&, HttpTestConnection& c) {
        c.respond(200, "OK", "2.0.1.55");
    });
    get->URL = server.url("/version.txt");
    get->Agent = "Korvane update check";
    get->Referer = "http://korvane.invalid/";
    get->StartRequest();
    finish();

    EXPECT_EQ(outcome.events, 1);
    EXPECT_EQ(outcome.text, "2.0.1.55");
    EXPECT_TRUE(get->LastSuccess());
    ASSERT_FALSE(outcome.progress.empty());
    EXPECT_EQ(outcome.progress.back(), std::make_pair(8, 8));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    // The server stores header names in lower case, so they are looked up that way whatever the
    // client sent.
    EXPECT_EQ(requests[0].header("user-agent"), "Korvane update check");
    EXPECT_EQ(requests[0].header("referer"), "http://korvane.invalid/");
    EXPECT_EQ(requests[0].header("accept"), "*/*");
    EXPECT_EQ(requests[0].header("cache-control"), "no-cache");
    // Without a PostQuery the request is a GET and carries no body.
    EXPECT_TRUE(requests[0].body.empty());
}

TEST_F(HttpGetTest, AHostWithoutPathFetchesTheRoot) {
    server.on("/",
              [](const HttpTestRequest&, HttpTestConnection& c) { c.respond(200, "OK", "root"); });
    // Upper-case scheme and no path at once. The handler is registered for "/" only, so any other
    // target would get the server's 404 and leave the text unset.
    get->URL = "HTTP://127.0.0.1:" + std::to_string(server.port());
    get->StartRequest();
    finish();
    EXPECT_EQ(outcome.text, "root");
}

TEST_F(HttpGetTest, StatusesOtherThan2xxAndEmptyOrUnsizedBodiesEndInOnError) {
    server.on("/missing", [](const HttpTestRequest&, HttpTestConnection& c) {
        // The 404 carries a body on purpose: an error page must not be handed over as the text.
        c.respond(404, "Not Found", "<html>not here</html>");
    });
    server.on("/broken", [](const HttpTestRequest&, HttpTestConnection& c) {
        c.respond(500, "Internal Server Error", "");
    });
    server.on("/empty",
              [](const HttpTestRequest&, HttpTestConnection& c) { c.respond(200, "OK", ""); });
    server.on("/unsized", [](const HttpTestRequest&, HttpTestConnection& c) {
        // No Content-Length: the body ends where the server closes the connection, after the
        // handler has returned. In the default mode that counts as a failure.
        c.send("HTTP/1.0 200 OK\r\n\r\nno length given");
    });
    for (const char* path : {"/missing", "/broken", "/empty", "/unsized"}) {
        // The component is kept from path to path, so the loop also shows that a failed request
        // does not block the next one.
        outcome = {};
        get->URL = server.url(path);
        get->StartRequest();
        finish();
        EXPECT_EQ(outcome.events, 1) << path;
        EXPECT_TRUE(outcome.error) << path;
        EXPECT_FALSE(get->LastSuccess()) << path;
    }
}

TEST_F(HttpGetTest, BinaryDataReadsABodyWithoutContentLength) {
    server.on("/unsized", [](const HttpTestRequest&, HttpTestConnection& c) {
        c.send("HTTP/1.0 200 OK\r\n\r\nno length given");
    });
    get->URL = server.url("/unsized");
    // The same response ends in OnError without this flag. With it, the close of the connection is
    // taken as the end of the body.
    get->BinaryData = true;
    get->StartRequest();
    finish();
    EXPECT_EQ(outcome.text, "no length given");
}

// A text longer than the most a request holds (MaxTextBytes, 1 MB) is refused as soon as its
// length shows: when the response announces it, its body is not waited for; when it does not,
// the reading stops there. Nothing of it reaches OnDoneString, and LastFailure says why.
TEST_F(HttpGetTest, ATextLongerThanItsBoundEndsInOnErrorAsSoonAsItsLengthShows) {
    server.on("/announced", [](const HttpTestRequest&, HttpTestConnection& c) {
        // Announces 100 MB, a hundred times the bound, but sends only a few bytes and then holds
        // the connection. Only a client that judges the header can finish early.
        c.send("HTTP/1.0 200 OK\r\nContent-Length: 104857600\r\n\r\nthe first bytes");
        c.waitForGate();  // the rest would come only when the test is over
    });
    server.on("/unsized", [](const HttpTestRequest&, HttpTestConnection& c) {
        c.send("HTTP/1.0 200 OK\r\n\r\n");
        // 64 blocks of 64 KB make 4 MB, four times the bound. Once the client has gone, send()
        // returns without an error and the loop runs out.
        const std::string block(64 * 1024, 'x');
        for (int i = 0; i < 64; ++i) {
            c.send(block);  // 4 MB, until the client goes
        }
    });
    EXPECT_EQ(get->MaxTextBytes, std::size_t{1} << 20);
    get->StallTimeoutMs = 5000;  // a request that waited for the body would end here
    // Needed for "/unsized": without it the missing length alone would end the request, and the
    // bound would never be tried.
    get->BinaryData = true;
    // The server serves one request at a time: the one that holds its answer comes last.
    for (const char* path : {"/unsized", "/announced"}) {
        fetch(path);
        EXPECT_EQ(outcome.events, 1) << path;
        EXPECT_TRUE(outcome.error) << path;
        EXPECT_FALSE(outcome.text) << path;
        // A stall would raise OnError as well; the reason is what tells the two endings apart.
        EXPECT_EQ(get->LastFailure(), THttpGetFailure::TooLarge) << path;
        EXPECT_NE(get->LastError().find("1048576 bytes"), std::string::npos) << get->LastError();
    }
    // The server's thread may still be held in the "/announced" handler, and it serves one
    // connection at a time. Without this the request for "/bounded" would not be answered. The
    // gate stays open from here on.
    server.openGate();

    // Up to the bound a text is read whole.
    server.on("/bounded", [](const HttpTestRequest&, HttpTestConnection& c) {
        c.respond(200, "OK", std::string(1000, 'y'));
    });
    // Bound and body are both 1000 bytes, so the bound itself is still allowed.
    get->MaxTextBytes = 1000;
    fetch("/bounded");
    EXPECT_EQ(outcome.text, std::string(1000, 'y'));
    // A success clears the TooLarge left by the request before.
    EXPECT_EQ(get->LastFailure(), THttpGetFailure::None);
}

// The work a text needs before its user sees it runs on the worker, not on the window thread
// (which carries the calls' voice).
TEST_F(HttpGetTest, PrepareTextRunsOnTheWorkerBeforeTheTextIsHandedOver) {
    server.on("/text", [](const HttpTestRequest&, HttpTestConnection& c) {
        c.respond(200, "OK", "line one\nline two");
    });
    std::thread::id preparedOn;
    // The hook changes the text in place. preparedOn is written on the worker and read only after
    // fetch() has returned, when the request is over.
    get->PrepareText = [&](std::string& text) {
        preparedOn = std::this_thread::get_id();
        text += " (prepared)";
    };
    fetch("/text");
    EXPECT_EQ(outcome.text, "line one\nline two (prepared)");
    // A default thread id belongs to no thread, so this shows that the hook ran at all; the next
    // line shows that it ran elsewhere than here.
    EXPECT_NE(preparedOn, std::thread::id());
    EXPECT_NE(preparedOn, windowThread);
}

// A request for which the system starts no thread ends in OnError like every failure (from
// the loop, once StartRequest has returned), and the component takes the next request.
TEST_F(HttpGetTest, ARequestThatGetsNoThreadEndsInOnError) {
    server.on("/text", [](const HttpTestRequest&, HttpTestConnection& c) {
        c.respond(200, "OK", "answered");
    });
    get->URL = server.url("/text");
    {
        // The refusal lasts as long as this object. It ends with the block, so the second request
        // below gets its thread.
        const platform::ThreadStartRefusal noThreads;
        get->StartRequest();
    }
    // Nothing may be reported from inside StartRequest. The request counts as running until the
    // loop delivers the error, which is why finish() still has something to wait for.
    EXPECT_EQ(outcome.events, 0);
    EXPECT_TRUE(get->Running());
    finish();
    EXPECT_EQ(outcome.events, 1);
    EXPECT_TRUE(outcome.error);
    EXPECT_EQ(get->LastFailure(), THttpGetFailure::NoThread);
    EXPECT_NE(get->LastError().find("no thread"), std::string::npos) << get->LastError();
    fetch("/text");
    EXPECT_EQ(outcome.text, "answered");
}

TEST_F(HttpGetTest, ARedirectIsFollowed) {
    server.on("/old", [this](const HttpTestRequest&, HttpTestConnection& c) {
        // The target is built at run time because the system picks the server's port.
        c.respond(302, "Found", "moved", "Location: " + server.url("/new") + "\r\n");
    });
    server.on("/new", [](const HttpTestRequest&, HttpTestConnection& c) {
        c.respond(200, "OK", "new place");
    });
    get->URL = server.url("/old");
    get->StartRequest();
    finish();
    EXPECT_EQ(outcome.text, "new place");
    // Both the redirect and the page it leads to were asked of this server.
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(HttpGetTest, PostSendsTheQueryAsAFormEncodedBody) {
    server.on("/check", [](const HttpTestRequest& r, HttpTestConnection& c) {
        // The request is judged on the server's side. A wrong method, content type or body gives a
        // 400, which ends in OnError and leaves the text unset, so the one check for "accepted"
        // covers all three.
        const bool ok = r.method == "POST" &&
                        r.header("content-type") == "application/x-www-form-urlencoded" &&
                        r.body == "version=2.0.1&lang=de";
        c.respond(ok ? 200 : 400, ok ? "OK" : "Bad Request", ok ? "accepted" : "refused");
    });
    get->URL = server.url("/check");
    // A query that is not empty turns the request into a POST.
    get->PostQuery = "version=2.0.1&lang=de";
    get->StartRequest();
    finish();
    EXPECT_EQ(outcome.text, "accepted");
}

TEST_F(HttpGetTest, ASlowServerIsWaitedForAndReportsProgressPerBlock) {
    server.on("/slow", [](const HttpTestRequest&, HttpTestConnection& c) {
        // Five of the ten announced bytes, then the handler stops until the test has seen them
        // reported.
        c.send("HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nfirst");
        c.waitForGate();
        c.send("-last");
    });
    get->URL = server.url("/slow");
    get->StartRequest();
    // The gate may open only after the first report. Opened earlier, both halves could arrive in
    // one block and the first report could already say 10 of 10.
    while (outcome.progress.empty()) {
        loop.waitAndProcess(50);
    }
    EXPECT_EQ(outcome.progress.front(), std::make_pair(10, 5));
    // Half a body is progress, not an ending.
    EXPECT_EQ(outcome.events, 0);
    server.openGate();
    finish();
    EXPECT_EQ(outcome.text, "first-last");
    EXPECT_EQ(outcome.progress.back(), std::make_pair(10, 10));
}

TEST_F(HttpGetTest, AServerThatDoesNotAnswerInTimeEndsInOnError) {
    // Sends nothing at all. The handler is released when the server is destroyed, since its
    // destructor opens the gate.
    server.on("/stalled", [](const HttpTestRequest&, HttpTestConnection& c) { c.waitForGate(); });
    get->URL = server.url("/stalled");
    // The only thing that can end this request, as the gate stays shut while it runs.
    get->TimeoutMs = 300;
    get->StartRequest();
    finish();
    EXPECT_EQ(outcome.events, 1);
    EXPECT_TRUE(outcome.error);
}

TEST_F(HttpGetTest, AbortEndsTheRequestInOnError) {
    server.on("/long", [](const HttpTestRequest&, HttpTestConnection& c) {
        c.send("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\npart");
        c.waitForGate();
    });
    get->URL = server.url("/long");
    // Replaces the fixture's handler and aborts from within the event, when 4 of the 100 announced
    // bytes have come and the server is holding the rest.
    get->OnProgress = [this](THTTPGetThread*, int, int) { get->Abort(); };
    get->StartRequest();
    finish();
    EXPECT_EQ(outcome.events, 1);
    // An abort is reported like a failure, so whoever waits for an ending gets one. Destroying the
    // component, by contrast, reports nothing.
    EXPECT_TRUE(outcome.error);
    EXPECT_FALSE(get->LastSuccess());
}

TEST_F(HttpGetTest, ASecondStartWhileARequestRunsIsIgnored) {
    server.on("/one", [](const HttpTestRequest&, HttpTestConnection& c) {
        // Holds the answer back, so the first request is still running when StartRequest is called
        // again.
        c.waitForGate();
        c.respond(200, "OK", "once");
    });
    get->URL = server.url("/one");
    get->StartRequest();
    get->StartRequest();
    server.openGate();
    finish();
    EXPECT_EQ(outcome.events, 1);
    EXPECT_EQ(outcome.text, "once");
    // The second call did not even reach the server; it was neither queued nor sent alongside the
    // first.
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(HttpGetTest, AComponentDestroyedDuringARequestHearsNothingMore) {
    server.on("/first", [](const HttpTestRequest&, HttpTestConnection& c) {
        c.waitForGate();
        c.respond(200, "OK", "too late");
    });
    server.on("/second", [](const HttpTestRequest&, HttpTestConnection& c) {
        c.respond(200, "OK", "second");
    });
    get->URL = server.url("/first");
    get->StartRequest();
    get.reset();  // aborts the request; its worker ends on its own
    server.openGate();

    // The server serves one connection at a time: the second request is answered only
    // after the first one's connection has ended.
    THTTPGet second;
    // Kept apart from outcome, which must go on showing only what the destroyed component
    // reported.
    std::string text;
    second.OnDoneString = [&](THTTPGet*, const std::string& body) { text = body; };
    second.URL = server.url("/second");
    second.WaitThread = true;
    second.StartRequest();
    EXPECT_EQ(text, "second");
    // Runs whatever the first request may have left in the loop. The fixture's handlers write to
    // outcome, so a late event would show in the count.
    loop.processMessages();
    EXPECT_EQ(outcome.events, 0);
}

TEST_F(HttpGetTest, WaitThreadReturnsAfterTheEventHasRun) {
    server.on("/v",
              [](const HttpTestRequest&, HttpTestConnection& c) { c.respond(200, "OK", "done"); });
    get->URL = server.url("/v");
    get->WaitThread = true;
    // No finish() follows: with WaitThread the request is over and its event has run when this
    // returns.
    get->StartRequest();
    EXPECT_FALSE(get->Running());
    EXPECT_EQ(outcome.text, "done");
}

TEST_F(HttpGetTest, NoHostInTheUrlEndsInOnError) {
    // The third slash leaves the host empty. The request fails without contacting the server, yet
    // its error is awaited like any other.
    get->URL = "http:///version.txt";
    get->StartRequest();
    finish();
    EXPECT_TRUE(outcome.error);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpGetTest, TheProxyOfTheEnvironmentIsUsed) {
    // The local server plays the proxy: it sees the whole URL of a host that does not exist.
    server.on(
        "http://update.korvane.invalid/version.txt",
        [](const HttpTestRequest&, HttpTestConnection& c) { c.respond(200, "OK", "via proxy"); });
    ::setenv("http_proxy", server.url("").c_str(), 1);
    ::unsetenv("no_proxy");
    // Names under .invalid never resolve, so this text can only come by way of the proxy.
    get->URL = "http://update.korvane.invalid/version.txt";
    get->StartRequest();
    // The environment belongs to the whole process, so http_proxy is taken out again once the
    // request is over; no_proxy is set anew by the next SetUp.
    finish();
    ::unsetenv("http_proxy");
    EXPECT_EQ(outcome.text, "via proxy");
}

// Adds a temporary folder for downloads to files. The tests compare its whole listing, so a
// partial or helper file left under any name would show.
class HttpDownloadTest : public HttpGetTest {
  protected:
    std::vector<std::string> folderEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            names.push_back(entry.path().filename().string());
        }
        // A directory is listed in no fixed order; sorting makes the result comparable.
        std::sort(names.begin(), names.end());
        return names;
    }
    testing::TempFolder folder;
};

TEST_F(HttpDownloadTest, ACompleteDownloadReplacesTheFile) {
    const std::string body(5000, 'x');
    server.on("/setup.bin",
              [&](const HttpTestRequest&, HttpTestConnection& c) { c.respond(200, "OK", body); });
    // The target already exists, so the download has to replace its content and not just create a
    // file.
    const std::string target = folder.write("setup.bin", "old version");
    get->URL = server.url("/setup.bin");
    get->FileName = target;
    get->StartDownload();
    finish();
    ASSERT_TRUE(outcome.file.has_value());
    EXPECT_EQ(*outcome.file, std::make_pair(target, 5000));
    EXPECT_EQ(testing::TempFolder::read(target), body);
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"setup.bin"});
}

TEST_F(HttpDownloadTest, ADownloadCutShortLeavesNoPartialFile) {
    server.on("/setup.bin", [](const HttpTestRequest&, HttpTestConnection& c) {
        // Sends 500 of the 1000 announced bytes and returns, whereupon the server closes the
        // connection. The missing half is the only sign that the file is incomplete.
        c.send("HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(500, 'y'));
    });
    const std::string kept = folder.write("kept.bin", "old version");
    // One target exists and one does not: the first must keep its old content, the second must not
    // appear.
    for (const std::string& target : {kept, folder.file("new.bin")}) {
        outcome = {};
        get->URL = server.url("/setup.bin");
        get->FileName = target;
        get->StartDownload();
        finish();
        EXPECT_EQ(outcome.events, 1) << target;
        EXPECT_TRUE(outcome.error) << target;
    }
    EXPECT_EQ(testing::TempFolder::read(kept), "old version");
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"kept.bin"});
}

TEST_F(HttpDownloadTest, AnAbortedDownloadLeavesNoPartialFile) {
    server.on("/setup.bin", [](const HttpTestRequest&, HttpTestConnection& c) {
        // 300 of 1000 bytes, then the connection is held open, so the abort ends the download and
        // not a closed connection.
        c.send("HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(300, 'z'));
        c.waitForGate();
    });
    get->URL = server.url("/setup.bin");
    get->FileName = folder.file("setup.bin");
    get->OnProgress = [this](THTTPGetThread*, int, int) { get->Abort(); };
    get->StartDownload();
    finish();
    EXPECT_TRUE(outcome.error);
    // The folder was empty at the start and must be so again, even though data had already
    // arrived.
    EXPECT_TRUE(folderEntries().empty());
}

}  // namespace
}  // namespace korvane
