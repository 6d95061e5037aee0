// The stand-in's web requests as a plugin makes them: scripted, where a test
// says what each gets back and every one completes at the next tick of the
// game clock; and live, against a small HTTP server of the test's own on the
// loopback address, where replies, failures, timeouts and an unloading
// plugin's finish come from a real connection.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackServer.h"
#include "Support.h"
#include "game/ArkApi.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using namespace std::chrono_literals;

using Headers = std::vector<std::pair<std::string, std::string>>;

bool Post(const std::string& url, const ArkApi::HttpCallback& callback, const std::string& body = "{}",
          const std::vector<std::string>& headers = {}, const std::string& contentType = "application/json") {
    return ArkApi::GetRequests().CreatePostRequest(url, callback, body, contentType, headers);
}

// What one request's completion received, and where it ran.
struct Completion {
    int runs = 0;
    ArkApi::HttpReply reply;
    std::thread::id thread;
};

ArkApi::HttpCallback Into(Completion& completion) {
    return [&completion](const ArkApi::HttpReply& reply) {
        ++completion.runs;
        completion.reply = reply;
        completion.thread = std::this_thread::get_id();
    };
}

ArkApi::HttpReply Reply(int status, Headers headers = {}, std::string body = {}) {
    ArkApi::HttpReply reply;
    reply.status = status;
    reply.headers = std::move(headers);
    reply.body = std::move(body);
    return reply;
}

// A timer of the test's own, removed however the test ends: the host keeps
// registrations across resets.
class RequestTestTimer {
public:
    explicit RequestTestTimer(const ArkApi::TimerCallback& callback) {
        ArkApi::GetCommands().RegisterTimerCallback(FString::FromUtf8(Id), callback);
    }
    RequestTestTimer(const RequestTestTimer&) = delete;
    RequestTestTimer& operator=(const RequestTestTimer&) = delete;
    ~RequestTestTimer() { ArkApi::GetCommands().UnregisterTimerCallback(FString::FromUtf8(Id)); }

private:
    static constexpr char Id[] = "RequestTestTimer";
};

class WebRequestsTest : public HeraldTest::ServerTest {
protected:
    // Nothing a test made may complete into its frame after it ended.
    void TearDown() override {
        StandIn::ResetServer();
        ServerTest::TearDown();
    }
};

std::vector<std::string> WebhookLines() {
    std::vector<std::string> lines;
    for (const StandIn::Record& record : StandIn::Records()) {
        if (record.kind == StandIn::RecordKind::Webhook) {
            lines.push_back(StandIn::Describe(record));
        }
    }
    return lines;
}

// ---- Scripted ----------------------------------------------------------------------

TEST_F(WebRequestsTest, ATickCompletesEveryRequestMadeBeforeItOldestFirstWithItsScriptedReplyBeforeTheTimers) {
    struct Case {
        const char* what;
        std::vector<int> scripted;  // statuses, given in this order before the tick
        std::vector<bool> taken;    // what ReplyToOldestRequest said to each
        std::vector<std::string> runs;
    };
    const Case cases[] = {
        {"nothing scripted: each gets 204", {}, {}, {"a 204", "b 204", "c 204", "timer"}},
        {"one scripted: the oldest takes it", {429}, {true}, {"a 429", "b 204", "c 204", "timer"}},
        {"two scripted: the two oldest", {429, 500}, {true, true}, {"a 429", "b 500", "c 204", "timer"}},
        {"a fourth finds no request without one",
         {429, 500, 200, 201},
         {true, true, true, false},
         {"a 429", "b 500", "c 200", "timer"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StandIn::ResetServer();
        std::vector<std::string> runs;
        std::vector<ArkApi::HttpReply> replies;
        const RequestTestTimer timer([&runs] { runs.push_back("timer"); });
        for (const char* name : {"a", "b", "c"}) {
            ASSERT_TRUE(Post(
                "https://hooks.example.org/" + std::string(name),
                [&runs, &replies, name](const ArkApi::HttpReply& reply) {
                    runs.push_back(std::string(name) + " " + std::to_string(reply.status));
                    replies.push_back(reply);
                },
                std::string("{\"n\":\"") + name + "\"}"));
        }
        std::vector<bool> taken;
        for (const int status : c.scripted) {
            taken.push_back(StandIn::ReplyToOldestRequest(
                Reply(status, {{"Retry-After", std::to_string(status)}}, "body " + std::to_string(status))));
        }
        EXPECT_THAT(taken, ElementsAreArray(c.taken));
        EXPECT_THAT(runs, IsEmpty()) << "nothing completes before the clock ticks";
        EXPECT_EQ(StandIn::RequestsInFlight(), 3u);
        StandIn::Wait(1);
        EXPECT_THAT(runs, ElementsAreArray(c.runs));
        ASSERT_EQ(replies.size(), 3u);
        for (std::size_t i = 0; i < replies.size(); ++i) {
            const bool scripted = i < c.scripted.size();
            const std::string status = std::to_string(replies[i].status);
            const Headers expected = scripted ? Headers{{"Retry-After", status}} : Headers{};
            EXPECT_EQ(replies[i].headers, expected) << i;
            EXPECT_EQ(replies[i].body, scripted ? "body " + status : "") << i;
            EXPECT_EQ(replies[i].error, "") << i;
        }
        EXPECT_EQ(StandIn::RequestsInFlight(), 0u);
        StandIn::Wait(1);
        EXPECT_EQ(runs.size(), c.runs.size() + 1) << "each completes once; only the timer runs again";
        EXPECT_THAT(WebhookLines(), ElementsAre("webhook hooks.example.org \"{\"n\":\"a\"}\"",
                                                "webhook hooks.example.org \"{\"n\":\"b\"}\"",
                                                "webhook hooks.example.org \"{\"n\":\"c\"}\""));
    }
}

TEST_F(WebRequestsTest, ARequestMadeDuringACompletionWaitsForTheNextTick) {
    std::vector<std::string> runs;
    ASSERT_TRUE(Post("http://a.example/", [&runs](const ArkApi::HttpReply&) {
        runs.push_back("first");
        EXPECT_TRUE(Post("http://b.example/", [&runs](const ArkApi::HttpReply& reply) {
            runs.push_back("second " + std::to_string(reply.status));
        }));
        // Made after the tick began: not the oldest of those the tick completes.
        EXPECT_TRUE(StandIn::ReplyToOldestRequest(Reply(202)));
    }));
    StandIn::Wait(1);
    EXPECT_THAT(runs, ElementsAre("first"));
    EXPECT_EQ(StandIn::RequestsInFlight(), 1u);
    StandIn::Wait(1);
    EXPECT_THAT(runs, ElementsAre("first", "second 202"));
    EXPECT_EQ(StandIn::RequestsInFlight(), 0u);
}

TEST_F(WebRequestsTest, FinishingAbandonsEveryScriptedRequestWhoseCallbacksThenNeverRun) {
    int runs = 0;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(Post("https://hooks.example.org/x", [&runs](const ArkApi::HttpReply&) { ++runs; }));
    }
    EXPECT_TRUE(StandIn::ReplyToOldestRequest(Reply(200)));
    EXPECT_EQ(ArkApi::GetRequests().FinishRequests(500ms), 3u);
    EXPECT_EQ(StandIn::RequestsInFlight(), 0u);
    EXPECT_FALSE(StandIn::ReplyToOldestRequest(Reply(200))) << "none is waiting any more";
    StandIn::Wait(2);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(ArkApi::GetRequests().FinishRequests(0ms), 0u);
    EXPECT_THAT(StandIn::HostCalls(), ElementsAre("CreatePostRequest", "CreatePostRequest", "CreatePostRequest",
                                                  "FinishRequests", "FinishRequests"));
}

TEST_F(WebRequestsTest, FinishingDuringATickLeavesTheRestOfThatTickUnrun) {
    std::vector<std::string> runs;
    ASSERT_TRUE(Post("http://a.example/", [&runs](const ArkApi::HttpReply&) {
        runs.push_back("a");
        runs.push_back("abandoned " + std::to_string(ArkApi::GetRequests().FinishRequests(0ms)));
    }));
    for (const char* name : {"b", "c"}) {
        ASSERT_TRUE(Post("http://b.example/", [&runs, name](const ArkApi::HttpReply&) { runs.push_back(name); }));
    }
    StandIn::Wait(2);
    EXPECT_THAT(runs, ElementsAre("a", "abandoned 2"));
}

TEST_F(WebRequestsTest, AResetDropsScriptedRequestsUnrun) {
    int runs = 0;
    ASSERT_TRUE(Post("https://hooks.example.org/x", [&runs](const ArkApi::HttpReply&) { ++runs; }));
    ASSERT_TRUE(Post("https://hooks.example.org/y", [&runs](const ArkApi::HttpReply&) { ++runs; }));
    EXPECT_TRUE(StandIn::ReplyToOldestRequest(Reply(500)));
    StandIn::ResetServer();
    EXPECT_EQ(StandIn::RequestsInFlight(), 0u);
    EXPECT_FALSE(StandIn::ReplyToOldestRequest(Reply(200)));
    StandIn::Wait(2);
    EXPECT_EQ(runs, 0);
}

TEST_F(WebRequestsTest, OnlyTheHostOfAnHttpAddressIsRecordedAndAnyOtherAddressIsRefused) {
    struct Case {
        std::string url;
        std::optional<std::string> host;  // none: refused
    };
    const Case cases[] = {
        {"https://hooks.example.org/api/webhooks/1234/s3cr3t?wait=true", "hooks.example.org"},
        {"http://127.0.0.1:8080/s3cr3t", "127.0.0.1"},
        {"HTTPS://Hooks.Example.org", "Hooks.Example.org"},
        {"https://user:s3cr3t@example.org:8443/p#s3cr3t", "example.org"},
        {"https://example.org?token=s3cr3t", "example.org"},
        {"https://example.org#s3cr3t", "example.org"},
        {"http://[::1]:9000/s3cr3t", "[::1]"},
        {"http://example.org:/", "example.org"},
        {"http://example.org:65535/", "example.org"},
        {"http://example.org:65536/", std::nullopt},
        {"http://example.org:http/", std::nullopt},
        {"ftp://example.org/s3cr3t", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"example.org/s3cr3t", std::nullopt},
        {"https//example.org/", std::nullopt},
        {"", std::nullopt},
        {"https://", std::nullopt},
        {"https:///s3cr3t", std::nullopt},
        {"https://user@/s3cr3t", std::nullopt},
        {"https://[::1/s3cr3t", std::nullopt},
        {"https://[]/", std::nullopt},
        {"https://exa mple.org/", std::nullopt},
        {"https://example.org/a\r\nHost: other", std::nullopt},
        {std::string("https://example.org/\0x", 21), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        StandIn::ResetServer();
        int runs = 0;
        const ArkApi::HttpCallback count = [&runs](const ArkApi::HttpReply&) { ++runs; };
        EXPECT_EQ(Post(c.url, count, "body"), c.host.has_value());
        EXPECT_EQ(StandIn::RequestsInFlight(), c.host ? 1u : 0u);
        const std::vector<std::string> recorded =
            c.host ? std::vector<std::string>{"webhook " + *c.host + " \"body\""} : std::vector<std::string>{};
        EXPECT_EQ(WebhookLines(), recorded);
        EXPECT_THAT(StandIn::Describe(StandIn::Records()), Not(testing::Contains(HasSubstr("s3cr3t"))));
        StandIn::Wait(1);
        EXPECT_EQ(runs, c.host ? 1 : 0) << "a refused request's callback never runs";
    }
}

TEST_F(WebRequestsTest, AHeaderLineThatIsNotOneHeaderRefusesTheRequest) {
    struct Case {
        const char* what;
        std::vector<std::string> headers;
        std::string contentType;
        bool accepted;
    };
    const Case cases[] = {
        {"plain lines", {"X-Token: t", "Accept: */*"}, "application/json", true},
        {"no content type", {}, "", true},
        {"a line without a colon", {"X-Token t"}, "application/json", false},
        {"a line that is all value", {": t"}, "application/json", false},
        {"a line break in a value", {"X-Token: t\r\nX-Other: u"}, "application/json", false},
        {"a bare line feed", {"X-Token: t\nX-Other: u"}, "application/json", false},
        {"a line break in the content type", {}, "text/plain\r\nX-Other: u", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StandIn::ResetServer();
        int runs = 0;
        const ArkApi::HttpCallback count = [&runs](const ArkApi::HttpReply&) { ++runs; };
        EXPECT_EQ(Post("https://hooks.example.org/", count, "b", c.headers, c.contentType), c.accepted);
        EXPECT_EQ(WebhookLines().size(), c.accepted ? 1u : 0u);
        StandIn::Wait(1);
        EXPECT_EQ(runs, c.accepted ? 1 : 0);
    }
    EXPECT_FALSE(Post("https://hooks.example.org/", ArkApi::HttpCallback())) << "no callback to complete";
}

TEST_F(WebRequestsTest, At256RequestsInFlightTheNextIsRefusedUntilOneCompletes) {
    int runs = 0;
    for (int i = 0; i < 256; ++i) {
        ASSERT_TRUE(Post("https://hooks.example.org/", [&runs](const ArkApi::HttpReply&) { ++runs; })) << i;
    }
    EXPECT_FALSE(Post("https://hooks.example.org/", [&runs](const ArkApi::HttpReply&) { runs += 1000; }));
    EXPECT_EQ(StandIn::RequestsInFlight(), 256u);
    EXPECT_EQ(WebhookLines().size(), 256u) << "a refused request is not sent";
    StandIn::Wait(1);
    EXPECT_EQ(runs, 256);
    EXPECT_TRUE(Post("https://hooks.example.org/", [&runs](const ArkApi::HttpReply&) { ++runs; }));
}

// ---- Live, against a server on the loopback address ---------------------------------

using HeraldTest::SeenRequest;

// Answers each connection by its request's path: "/no-content" (204 with
// headers), "/server-error" (500 with a body), "/hang-up" (closed without a
// reply), "/stall" (nothing until released or stopped, then 204),
// "/body/N" (200 with N bytes), "/many-headers" (200 with 150 headers).
class LoopbackHttpServer {
public:
    bool Listening() const { return server_.Listening(); }
    std::string Url(const std::string& path) const { return server_.Url(path); }
    void ReleaseStalls() { released_ = true; }
    std::vector<SeenRequest> Seen() { return server_.Seen(); }
    bool AwaitSeen(std::size_t count) { return server_.AwaitSeen(count); }

private:
    std::optional<std::string> Answer(const SeenRequest& request, const std::atomic<bool>& stopping) const {
        const std::string path = request.Path();
        const std::string close = "Connection: close\r\n";
        if (path == "/no-content") {
            return "HTTP/1.1 204 No Content\r\nX-Herald-Trace: abc\r\nretry-after: 2\r\n" + close + "\r\n";
        }
        if (path == "/server-error") {
            return "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 4\r\n" + close + "\r\noops";
        }
        if (path == "/stall") {
            while (!released_ && !stopping) {
                std::this_thread::sleep_for(10ms);
            }
            return "HTTP/1.1 204 No Content\r\n" + close + "\r\n";
        }
        if (path.rfind("/body/", 0) == 0) {
            const std::size_t size = std::stoul(path.substr(6));
            return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) + "\r\n" + close + "\r\n" +
                   std::string(size, 'x');
        }
        if (path == "/many-headers") {
            std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n" + close;
            for (int i = 0; i < 150; ++i) {
                reply += "H-" + std::to_string(i) + ": " + std::to_string(i) + "\r\n";
            }
            return reply + "\r\n";
        }
        return std::nullopt;  // "/hang-up" and anything else: closed without a word
    }

    std::atomic<bool> released_{false};
    // Last: its threads may call Answer as soon as it is made.
    HeraldTest::LoopbackServer server_{
        [this](const SeenRequest& request, const std::atomic<bool>& stopping) { return Answer(request, stopping); }};
};

// Lets the game run a second at a time until the completion has run; a few
// seconds of the wall clock at most, so that a request that never completes
// fails the test instead of hanging it.
void TickUntilCompleted(const Completion& completion) {
    const auto giveUp = std::chrono::steady_clock::now() + 3s;
    while (completion.runs == 0 && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(5ms);
        StandIn::Wait(1);
    }
}

TEST_F(WebRequestsTest, ALiveRequestCompletesWithWhatTheServerSaidOnlyWhereTheClockTicks) {
    LoopbackHttpServer server;
    ASSERT_TRUE(server.Listening());
    StandIn::ScriptRequests(false);
    struct Case {
        std::string url;
        int status;
        Headers headers;  // those named here, in this order, among what came
        std::size_t headerCount;
        std::size_t bodySize;
        bool failed;  // an error says why
    };
    const std::string bodyBound = "larger than 65536 bytes";
    const Case cases[] = {
        {server.Url("/no-content"), 204, {{"X-Herald-Trace", "abc"}, {"retry-after", "2"}}, 3, 0, false},
        {server.Url("/server-error"), 500, {{"Content-Length", "4"}}, 2, 4, false},
        {server.Url("/body/65536"), 200, {{"Content-Length", "65536"}}, 2, 65536, false},
        {server.Url("/body/65537"), 0, {}, 0, 0, true},
        {server.Url("/many-headers"),
         200,
         {{"Content-Length", "0"}, {"Connection", "close"}, {"H-0", "0"}},
         100,
         0,
         false},
        {server.Url("/hang-up"), 0, {}, 0, 0, true},
        {"http://127.0.0.1:" + std::to_string(HeraldTest::ClosedLoopbackPort()) + "/refused", 0, {}, 0, 0, true},
    };
    std::size_t served = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        Completion completion;
        ASSERT_TRUE(Post(c.url, Into(completion), "{\"content\":\"crate\"}", {"X-Token: t1"}));
        EXPECT_THAT(WebhookLines(), IsEmpty()) << "a live request is sent, not recorded";
        EXPECT_EQ(StandIn::RequestsInFlight(), 1u);
        if (c.url.find("/refused") == std::string::npos) {
            ASSERT_TRUE(server.AwaitSeen(++served));
            const SeenRequest seen = server.Seen().back();
            EXPECT_THAT(seen.head, testing::StartsWith("POST /"));
            EXPECT_THAT(seen.head, HasSubstr("\r\nX-Token: t1"));
            EXPECT_THAT(seen.head, HasSubstr("\r\nContent-Type: application/json"));
            EXPECT_EQ(seen.body, "{\"content\":\"crate\"}");
        }
        // Whenever the reply came, only a tick of the clock runs its completion.
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(completion.runs, 0);
        TickUntilCompleted(completion);
        ASSERT_EQ(completion.runs, 1);
        EXPECT_EQ(completion.thread, std::this_thread::get_id());
        const ArkApi::HttpReply& reply = completion.reply;
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.headers.size(), c.headerCount);
        for (const auto& header : c.headers) {
            EXPECT_THAT(reply.headers, testing::Contains(header));
        }
        EXPECT_EQ(reply.body.size(), c.bodySize);
        EXPECT_EQ(reply.body.find_first_not_of(c.bodySize == 4 ? "oops" : "x"), std::string::npos);
        EXPECT_EQ(!reply.error.empty(), c.failed) << reply.error;
        if (c.url.find("/body/65537") != std::string::npos) {
            EXPECT_THAT(reply.error, HasSubstr(bodyBound));
        }
        EXPECT_EQ(StandIn::RequestsInFlight(), 0u);
        StandIn::Wait(1);
        EXPECT_EQ(completion.runs, 1);
    }
}

TEST_F(WebRequestsTest, ALiveRequestThatStallsEndsAtItsTotalTimeout) {
    LoopbackHttpServer server;
    ASSERT_TRUE(server.Listening());
    StandIn::ScriptRequests(false);
    StandIn::SetRequestTimeouts(1000, 300);
    Completion completion;
    ASSERT_TRUE(Post(server.Url("/stall"), Into(completion)));
    TickUntilCompleted(completion);
    ASSERT_EQ(completion.runs, 1) << "the default 10 s would not have ended it yet";
    EXPECT_EQ(completion.reply.status, 0);
    EXPECT_NE(completion.reply.error, "");
    EXPECT_EQ(completion.thread, std::this_thread::get_id());
}

TEST_F(WebRequestsTest, FinishingRunsWhatEndedAndAbandonsAStalledRequestAtItsTimeout) {
    LoopbackHttpServer server;
    ASSERT_TRUE(server.Listening());
    StandIn::ScriptRequests(false);
    Completion answered;
    Completion stalled;
    ASSERT_TRUE(Post(server.Url("/no-content"), Into(answered)));
    ASSERT_TRUE(Post(server.Url("/stall"), Into(stalled)));
    ASSERT_TRUE(server.AwaitSeen(2));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ArkApi::GetRequests().FinishRequests(200ms), 1u);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 200ms) << "it waits the whole timeout for a request still going";
    EXPECT_LT(took, 5s) << "not for the request's own timeouts";
    EXPECT_EQ(answered.runs, 1);
    EXPECT_EQ(answered.reply.status, 204);
    EXPECT_EQ(answered.thread, std::this_thread::get_id());
    EXPECT_EQ(stalled.runs, 0);
    EXPECT_EQ(StandIn::RequestsInFlight(), 0u);
    // Its reply, should it still come, is dropped.
    server.ReleaseStalls();
    for (int tick = 0; tick < 10; ++tick) {
        std::this_thread::sleep_for(10ms);
        StandIn::Wait(1);
    }
    EXPECT_EQ(stalled.runs, 0);
    EXPECT_EQ(answered.runs, 1);
}

TEST_F(WebRequestsTest, FinishingReturnsAsSoonAsEveryLiveRequestHasEnded) {
    LoopbackHttpServer server;
    ASSERT_TRUE(server.Listening());
    StandIn::ScriptRequests(false);
    std::vector<Completion> completions(3);
    for (Completion& completion : completions) {
        ASSERT_TRUE(Post(server.Url("/no-content"), Into(completion)));
    }
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ArkApi::GetRequests().FinishRequests(10s), 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << "no waiting once nothing is left going";
    for (const Completion& completion : completions) {
        EXPECT_EQ(completion.runs, 1);
        EXPECT_EQ(completion.reply.status, 204);
    }
    EXPECT_EQ(StandIn::RequestsInFlight(), 0u);
}

TEST_F(WebRequestsTest, AResetDropsLiveRequestsUnrunAndGoesBackToScripted) {
    LoopbackHttpServer server;
    ASSERT_TRUE(server.Listening());
    StandIn::ScriptRequests(false);
    Completion stalled;
    ASSERT_TRUE(Post(server.Url("/stall"), Into(stalled)));
    ASSERT_TRUE(server.AwaitSeen(1));
    StandIn::ResetServer();
    EXPECT_EQ(StandIn::RequestsInFlight(), 0u);
    server.ReleaseStalls();
    Completion scripted;
    ASSERT_TRUE(Post(server.Url("/no-content"), Into(scripted)));
    EXPECT_THAT(WebhookLines(), ElementsAre("webhook 127.0.0.1 \"{}\""));
    for (int tick = 0; tick < 10; ++tick) {
        std::this_thread::sleep_for(10ms);
        StandIn::Wait(1);
    }
    EXPECT_EQ(stalled.runs, 0);
    EXPECT_EQ(scripted.runs, 1);
    EXPECT_EQ(server.Seen().size(), 1u) << "the scripted request never left the process";
}

TEST_F(WebRequestsTest, LiveRequestsRefuseWhatScriptedOnesRefuse) {
    StandIn::ScriptRequests(false);
    int runs = 0;
    EXPECT_FALSE(Post("ftp://127.0.0.1/", [&runs](const ArkApi::HttpReply&) { ++runs; }));
    EXPECT_FALSE(Post("http://127.0.0.1/", [&runs](const ArkApi::HttpReply&) { ++runs; }, "", {"X: a\r\nY: b"}));
    EXPECT_EQ(StandIn::RequestsInFlight(), 0u);
    StandIn::Wait(1);
    EXPECT_EQ(runs, 0);
}

}  // namespace
