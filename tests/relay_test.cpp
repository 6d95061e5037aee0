// The Discord relay: the queue's own rules (merging, the cap, each reply's
// waits and retries), and the relay through the loaded plugin against
// scripted webhook replies.

#include <algorithm>

#include "Support.h"
#include "relay/RelayQueue.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

using namespace std::string_literals;

ArkApi::HttpReply ReplyOf(int status, std::vector<std::pair<std::string, std::string>> headers = {},
                          std::string body = {}) {
    return ArkApi::HttpReply{status, std::move(headers), std::move(body), status == 0 ? "connection reset" : ""};
}

TEST(RelayQueueTest, WaitingLinesGoOutTogetherInOrderWithinThePostLimit) {
    RelayQueue queue;
    queue.Push("first");
    ASSERT_EQ(queue.TakePost(0), "first");
    const std::string line(900, 'x');
    for (const char* tag : {"a", "b", "c"}) {
        queue.Push(tag + line);
    }
    EXPECT_EQ(queue.TakePost(0), std::nullopt) << "one post in flight";
    EXPECT_EQ(queue.Completed(ReplyOf(204), 0), RelayQueue::Outcome::Sent);
    EXPECT_EQ(queue.TakePost(0), "a" + line + "\nb" + line) << "a third line would pass 2,000 characters";
    queue.Completed(ReplyOf(204), 0);
    EXPECT_EQ(queue.TakePost(0), "c" + line);
    queue.Completed(ReplyOf(204), 0);
    EXPECT_EQ(queue.PostsSent(), 3);
    EXPECT_EQ(queue.Waiting(), 0u);
}

TEST(RelayQueueTest, ALineLongerThanAPostIsCutWithoutLeavingAnEscapeAlone) {
    const struct {
        std::string line;
        std::string post;
    } cases[] = {
        {std::string(2000, 'x'), std::string(2000, 'x')},
        {std::string(2001, 'x'), std::string(1999, 'x') + "…"},
        {std::string(1998, 'x') + "*", std::string(1998, 'x') + "\\*"},
        {std::string(1998, 'x') + "*y", std::string(1998, 'x') + "…"},  // the escape would end the cut text
        {std::string(3000, 'x') + "é", std::string(1999, 'x') + "…"},
        {std::string(1000, 'x') + std::string(1000, '\xE9'), std::string(1000, 'x') + std::string(1000, '\xE9')},
    };
    for (const auto& c : cases) {
        RelayQueue queue;
        queue.Push(c.line);
        EXPECT_EQ(queue.TakePost(0), c.post) << c.line.size();
    }
}

TEST(RelayQueueTest, PastTheCapTheOldestWaitingLineIsDroppedAndCounted) {
    RelayQueue queue;
    queue.Push("in flight");
    queue.TakePost(0);
    for (int i = 0; i < 130; ++i) {
        queue.Push(std::to_string(i));
    }
    EXPECT_EQ(queue.Waiting(), RelayQueue::WaitingLimit);
    EXPECT_EQ(queue.Dropped(), 30);
    queue.Completed(ReplyOf(204), 0);
    const std::optional<std::string> post = queue.TakePost(0);
    ASSERT_TRUE(post);
    EXPECT_TRUE(post->starts_with("30\n31\n")) << *post;
    EXPECT_TRUE(post->ends_with("\n129")) << *post;
}

// A post to be sent again counts among the lines waiting, whether the cap
// fills while it waits or it fails while the cap is full: its oldest go first.
TEST(RelayQueueTest, APostBeingRetriedCountsInTheCapAndLosesItsOldestLinesFirst) {
    for (const bool failsFirst : {true, false}) {
        RelayQueue queue;
        for (const char* line : {"a", "b", "c"}) {
            queue.Push(line);
        }
        ASSERT_EQ(queue.TakePost(0), "a\nb\nc");
        if (failsFirst) {
            ASSERT_EQ(queue.Completed(ReplyOf(500), 0), RelayQueue::Outcome::Retrying);
        }
        for (int i = 0; i < 99; ++i) {
            queue.Push(std::to_string(i));
        }
        if (!failsFirst) {
            ASSERT_EQ(queue.Completed(ReplyOf(429), 0), RelayQueue::Outcome::WaitAsked);
        }
        EXPECT_EQ(queue.Waiting(), RelayQueue::WaitingLimit) << failsFirst;
        EXPECT_EQ(queue.Dropped(), 2) << failsFirst;
        EXPECT_EQ(queue.TakePost(10), "c") << failsFirst << ": the retry, less its two oldest lines";
    }
}

// What a line of megabytes costs while it waits: no more than a post shows.
std::size_t longestLineRead = 0;
std::string RecordingReading(std::string_view line) {
    longestLineRead = std::max(longestLineRead, line.size());
    return PostedLine(line);
}

TEST(RelayQueueTest, ALineIsKeptNoLongerThanAPostCanShowAndPostedAsWhole) {
    const struct {
        const char* what;
        std::string line;
    } cases[] = {
        {"a megabyte of letters", std::string(1 << 20, 'x')},
        {"of two-byte characters",
         [] {
             std::string text;
             for (int i = 0; i < 500'000; ++i) {
                 text += "é";
             }
             return text;
         }()},
        {"of Markdown's characters", std::string(1 << 20, '*')},
        {"a lead byte and a megabyte of continuation bytes", "\xC3" + std::string(1 << 20, '\x80')},
    };
    for (const auto& c : cases) {
        longestLineRead = 0;
        RelayQueue queue(&RecordingReading);
        queue.Push(c.line);
        const std::optional<std::string> post = queue.TakePost(0);
        ASSERT_TRUE(post) << c.what;
        EXPECT_LE(longestLineRead, 4 * (RelayQueue::PostLimit + 1)) << c.what;
        if (c.line[0] != '\xC3') {
            EXPECT_EQ(*post, PostedLine(c.line)) << c.what << ": as the whole line would be posted";
        }
    }
}

TEST(RelayQueueTest, AMentionHeadsEachPostWithALineOtherThanADigestWithinItsLength) {
    const std::string mention = "<@&123456789012345678>";
    const struct {
        const char* what;
        std::vector<std::pair<std::string, bool>> lines;  // text, digest
        std::string post;
        bool mentions;
    } cases[] = {
        {"an announcement", {{"crate", false}}, mention + "\ncrate", true},
        {"digests alone", {{"3 more", true}, {"2 more", true}}, "3 more\n2 more", false},
        {"a digest and an announcement", {{"3 more", true}, {"crate", false}}, mention + "\n3 more\ncrate", true},
        {"a line as long as a post",
         {{std::string(2000, 'x'), false}},
         mention + "\n" + std::string(2000 - mention.size() - 2, 'x') + "…",
         true},
        {"two lines that fill a post without the mention",
         {{std::string(1000, 'x'), false}, {std::string(999, 'y'), false}},
         mention + "\n" + std::string(1000, 'x'),
         true},
    };
    for (const auto& c : cases) {
        RelayQueue queue;
        queue.SetMention(mention);
        for (const auto& [text, digest] : c.lines) {
            queue.Push(text, digest);
        }
        EXPECT_EQ(queue.TakePost(0), c.post) << c.what;
        EXPECT_EQ(queue.InFlightMentions(), c.mentions) << c.what;
    }
}

TEST(RelayQueueTest, EachReplySaysWhenTheNextPostMayGo) {
    const struct {
        const char* name;
        ArkApi::HttpReply reply;
        RelayQueue::Outcome outcome;
        double readyAt;  // completed at 10
        bool postKept;   // the same post goes again
    } cases[] = {
        {"204", ReplyOf(204), RelayQueue::Outcome::Sent, 10, false},
        {"200 with requests left", ReplyOf(200, {{"X-RateLimit-Remaining", "3"}, {"X-RateLimit-Reset-After", "5"}}),
         RelayQueue::Outcome::Sent, 10, false},
        {"none left", ReplyOf(204, {{"x-ratelimit-remaining", "0"}, {"x-ratelimit-reset-after", "1.5"}}),
         RelayQueue::Outcome::Sent, 11.5, false},
        {"none left, no reset", ReplyOf(204, {{"X-RateLimit-Remaining", "0"}}), RelayQueue::Outcome::Sent, 10, false},
        {"429 header", ReplyOf(429, {{"Retry-After", "2"}}, R"({"retry_after": 9})"), RelayQueue::Outcome::WaitAsked,
         12, true},
        {"429 body",
         ReplyOf(429, {}, R"({"message": "You are being rate limited.", "retry_after": 0.25, "global": false})"),
         RelayQueue::Outcome::WaitAsked, 10.25, true},
        {"429 bad header, body", ReplyOf(429, {{"Retry-After", "-1"}}, R"({"retry_after": 3})"),
         RelayQueue::Outcome::WaitAsked, 13, true},
        {"429 silent", ReplyOf(429, {}, "<html>"), RelayQueue::Outcome::WaitAsked, 11, true},
        {"429 for ever", ReplyOf(429, {{"Retry-After", "99999999"}}), RelayQueue::Outcome::WaitAsked, 610, true},
        {"429 nested body", ReplyOf(429, {}, R"({"a": {"retry_after": 50}, "retry_after": 4})"),
         RelayQueue::Outcome::WaitAsked, 14, true},
        {"500", ReplyOf(500), RelayQueue::Outcome::Retrying, 11, true},
        {"network", ReplyOf(0), RelayQueue::Outcome::Retrying, 11, true},
        {"400", ReplyOf(400), RelayQueue::Outcome::Dropped, 10, false},
        {"413", ReplyOf(413), RelayQueue::Outcome::Dropped, 10, false},
        {"401", ReplyOf(401), RelayQueue::Outcome::Stopped, 10, false},
        {"403", ReplyOf(403), RelayQueue::Outcome::Stopped, 10, false},
        {"404", ReplyOf(404), RelayQueue::Outcome::Stopped, 10, false},
    };
    for (const auto& c : cases) {
        RelayQueue queue;
        queue.Push("one");
        queue.TakePost(10);
        queue.Push("two");
        EXPECT_EQ(queue.Completed(c.reply, 10), c.outcome) << c.name;
        EXPECT_EQ(queue.LastStatus(), c.reply.status) << c.name;
        if (c.outcome == RelayQueue::Outcome::Stopped) {
            EXPECT_TRUE(queue.Stopped()) << c.name;
            EXPECT_EQ(queue.Dropped(), 2) << c.name << ": the post and the waiting line";
            EXPECT_EQ(queue.TakePost(1000), std::nullopt) << c.name;
            queue.Push("three");
            EXPECT_EQ(queue.Dropped(), 3) << c.name << ": nothing is kept while stopped";
            queue.Resume();
            queue.Push("four");
            EXPECT_EQ(queue.TakePost(1000), "four") << c.name;
            continue;
        }
        if (c.readyAt > 10) {
            EXPECT_EQ(queue.TakePost(c.readyAt - 0.01), std::nullopt) << c.name << ": nothing while the wait runs";
        }
        EXPECT_EQ(queue.TakePost(c.readyAt), c.postKept ? "one" : "two") << c.name;
        EXPECT_EQ(queue.Dropped(), c.outcome == RelayQueue::Outcome::Dropped ? 1 : 0) << c.name;
    }
}

TEST(RelayQueueTest, MarkdownIsEscapedAndNoMentionIsAllowed) {
    EXPECT_EQ(EscapeMarkdown(R"(*bold* _it_ ~~s~~ `c` |sp| > q # h [l](u) - \)"),
              R"(\*bold\* \_it\_ \~\~s\~\~ \`c\` \|sp\| \> q \# h \[l\]\(u\) \- \\)");
    const nlohmann::json body = nlohmann::json::parse(PostBody("@everyone <@123>", "Gen2"));
    EXPECT_EQ(body, nlohmann::json({{"content", "@everyone <@123>"},
                                    {"username", "Gen2"},
                                    {"allowed_mentions", {{"parse", nlohmann::json::array()}}}}));
    EXPECT_FALSE(nlohmann::json::parse(PostBody("x", "")).contains("username"));
    EXPECT_EQ(nlohmann::json::parse(PostBody("x", std::string(79, 'n') + "\xC3\xA9\xC3\xA9"))["username"],
              std::string(79, 'n') + "\xC3\xA9")
        << "cut to 80 characters, none split";
    EXPECT_EQ(nlohmann::json::parse(PostBody("\xE9", "m"))["content"], "\xEF\xBF\xBD") << "invalid UTF-8 replaced";
    EXPECT_EQ(nlohmann::json::parse(PostBody("x", "m", {"123456789012345678"}))["allowed_mentions"],
              nlohmann::json::parse(R"({"parse": [], "roles": ["123456789012345678"]})"));
    EXPECT_EQ(RoleMentions({"1", "2"}), "<@&1> <@&2>");
}

// ---- Through the loaded plugin ------------------------------------------------------

constexpr char Webhook[] = "https://discord.example/api/webhooks/123/SECRET-TOKEN";

nlohmann::json RelayConfig(const nlohmann::json& discord) {
    return {
        {"Discord", discord},
        {"Items",
         {{"SupplyCrate_Level03_C", {{"Name", "Crate"}, {"Notification", {{"Type", "Chat"}, {"Msg", "{Name} {Lat}"}}}}},
          {"CrystalWyvern_ElementNode_C",
           {{"Name", "Node"},
            {"Notification", {{"Msg", "Node *here* @everyone\0 past the game's end"s}, {"Color", "Random"}}}}}}}};
}

class RelayTest : public HeraldTest::ServerTest {
protected:
    void Start(nlohmann::json discord = {{"Webhook", Webhook}}) {
        spawned = 0;
        server.WriteConfig(RelayConfig(discord));
        StandIn::ConnectPlayer("Alice", true);
        LoadPlugin();
        StandIn::ClearRecords();
    }
    // The contents posted since the records were last cleared, each checked
    // for where it went and what it allows.
    std::vector<std::string> Posts() const {
        std::vector<std::string> posts;
        for (const StandIn::Record& record : StandIn::Records()) {
            if (record.kind != StandIn::RecordKind::Webhook) {
                continue;
            }
            EXPECT_EQ(record.host, "discord.example");
            const nlohmann::json body = nlohmann::json::parse(record.text);
            EXPECT_EQ(body["allowed_mentions"], nlohmann::json({{"parse", nlohmann::json::array()}}));
            posts.push_back(body["content"].get<std::string>());
        }
        return posts;
    }
    std::vector<std::string> PostsAfter(int seconds) {
        StandIn::ClearRecords();
        StandIn::Wait(seconds);
        return Posts();
    }
    std::vector<std::string> Logged() const {
        std::vector<std::string> lines;
        for (const StandIn::Record& record : StandIn::Records()) {
            if (record.kind == StandIn::RecordKind::Log) {
                lines.push_back(record.level + " " + record.text);
            }
        }
        return lines;
    }
    std::string Status() {
        StandIn::RconCommand("SkyCrateHerald.Status", 1);
        const std::string reply = StandIn::Records().back().text;
        return reply.substr(reply.find(" Discord:"));
    }
    // Crates a little further north each: 50.0, 51.2, 52.5, 53.7...
    void Crates(int count) {
        for (int i = 0; i < count; ++i) {
            HeraldTest::SpawnCrate(u"SupplyCrate_Level03_C_1", 0, static_cast<float>(10000 * spawned++));
        }
    }
    int spawned = 0;
};

TEST_F(RelayTest, AnnouncementsArePostedAtOnceAndThoseThatWaitGoTogether) {
    Start({{"Webhook", Webhook}, {"Username", "{MapName} crates"}});
    Crates(3);
    EXPECT_THAT(Transcript(),
                ElementsAre("chat Alice Server: \"Crate 50.0\"", testing::StartsWith("webhook discord.example "),
                            "chat Alice Server: \"Crate 51.2\"", "chat Alice Server: \"Crate 52.5\""))
        << "the first is posted as it is announced, the players' lines never wait";
    EXPECT_THAT(Posts(), ElementsAre("Crate 50.0"));
    EXPECT_EQ(nlohmann::json::parse(StandIn::Records()[1].text)["username"], "TheIsland crates");
    EXPECT_THAT(PostsAfter(1), ElementsAre("Crate 51.2\nCrate 52.5"));
    EXPECT_THAT(PostsAfter(5), IsEmpty());
    EXPECT_THAT(Status(), " Discord: 2 posts sent, 0 lines waiting, 0 dropped, last reply 204.");
}

TEST_F(RelayTest, PastOneHundredWaitingLinesTheOldestAreDroppedAndCounted) {
    Start();
    Crates(151);
    std::vector<std::string> announced;
    for (const StandIn::Record& record : StandIn::Records()) {
        if (record.kind == StandIn::RecordKind::Chat) {
            announced.push_back(record.text);
        }
    }
    ASSERT_EQ(announced.size(), 151u);
    EXPECT_EQ(Status(), " Discord: 0 posts sent, 100 lines waiting, 50 dropped, last reply none.");
    std::string kept;
    for (std::size_t i = 51; i < announced.size(); ++i) {
        kept += (kept.empty() ? "" : "\n") + announced[i];
    }
    EXPECT_THAT(PostsAfter(1), ElementsAre(kept)) << "the first and the last 100, in order";
}

TEST_F(RelayTest, ARateLimitsWaitIsKeptBeforeTheNextRequest) {
    const struct {
        const char* name;
        ArkApi::HttpReply reply;
        int quietSeconds;  // after the reply's tick, before the next post
        bool resent;       // the refused post goes again
    } cases[] = {
        {"429 Retry-After", ReplyOf(429, {{"Retry-After", "3"}}), 2, true},
        {"429 retry_after in the body", ReplyOf(429, {}, R"({"retry_after": 2.5, "global": false})"), 2, true},
        {"no request left", ReplyOf(204, {{"X-RateLimit-Remaining", "0"}, {"X-RateLimit-Reset-After", "2"}}), 1, false},
    };
    for (const auto& c : cases) {
        StandIn::UnloadPlugin();
        Start();
        Crates(1);
        ASSERT_TRUE(StandIn::ReplyToOldestRequest(c.reply)) << c.name;
        Crates(1);
        EXPECT_THAT(PostsAfter(1), IsEmpty()) << c.name << ": the reply comes at the tick";
        for (int second = 0; second < c.quietSeconds; ++second) {
            EXPECT_THAT(PostsAfter(1), IsEmpty()) << c.name << " " << second;
        }
        if (c.resent) {
            EXPECT_THAT(PostsAfter(1), ElementsAre("Crate 50.0")) << c.name;
            EXPECT_THAT(PostsAfter(1), ElementsAre("Crate 51.2")) << c.name;
        } else {
            EXPECT_THAT(PostsAfter(1), ElementsAre("Crate 51.2")) << c.name;
        }
        EXPECT_THAT(Status(), HasSubstr(" 0 dropped, last reply 204.")) << c.name;
    }
}

TEST_F(RelayTest, ServerErrorsAreRetriedFiveTimesThenThePostIsDropped) {
    Start();
    Crates(1);
    std::vector<std::int64_t> sentAt;
    for (int failure = 0; failure < 6; ++failure) {
        ASSERT_TRUE(StandIn::ReplyToOldestRequest(ReplyOf(failure == 3 ? 0 : 502))) << failure;
        while (sentAt.size() < static_cast<std::size_t>(failure) + 1 && StandIn::GameSeconds() < 100) {
            if (!PostsAfter(1).empty()) {
                sentAt.push_back(StandIn::GameSeconds());
            }
        }
    }
    EXPECT_THAT(sentAt, ElementsAre(2, 5, 10, 19, 36)) << "1, 2, 4, 8 and 16 s after each failure's tick";
    EXPECT_THAT(PostsAfter(60), IsEmpty());
    EXPECT_EQ(Status(), " Discord: 0 posts sent, 0 lines waiting, 1 dropped, last reply 502.");
    Crates(1);
    EXPECT_THAT(Posts(), ElementsAre("Crate 51.2")) << "the next announcement goes at once";
}

TEST_F(RelayTest, ARefusingWebhookStopsTheRelayUntilTheNextReload) {
    for (const int status : {401, 403, 404}) {
        StandIn::UnloadPlugin();
        Start();
        Crates(2);
        StandIn::ClearRecords();
        ASSERT_TRUE(StandIn::ReplyToOldestRequest(ReplyOf(status)));
        StandIn::Wait(1);
        Crates(1);
        StandIn::Wait(30);
        const std::string error = "error Discord webhook discord.example… answered " + std::to_string(status) +
                                  ": nothing more is relayed until the next reload";
        EXPECT_THAT(Logged(), ElementsAre(error)) << "one line, however much follows";
        EXPECT_THAT(Posts(), IsEmpty()) << status;
        EXPECT_THAT(Status(),
                    HasSubstr(" 0 posts sent, 0 lines waiting, 3 dropped, last reply " + std::to_string(status) + "."));
        StandIn::ClearRecords();
        ASSERT_TRUE(StandIn::ConsoleCommand(nullptr, "SkyCrateHerald.Reload"));
        Crates(1);
        EXPECT_THAT(Posts(), ElementsAre("Crate 53.7")) << status;
    }
}

TEST_F(RelayTest, APostShowsTheMessageAsPlayersReadItAndPingsNobody) {
    Start();
    HeraldTest::SpawnCrate(u"CrystalWyvern_ElementNode_C_1");
    EXPECT_THAT(Posts(), ElementsAre("Node \\*here\\* @everyone"));
}

TEST_F(RelayTest, OnlyTheChosenGroupsAreRelayedAndDigestsLikeAnnouncements) {
    nlohmann::json config = RelayConfig({{"Webhook", Webhook}, {"Groups", {"CRATES"}}});
    config["Calm"] = {{"Cooldown", 60}};
    server.WriteConfig(config);
    LoadPlugin();
    StandIn::ClearRecords();
    HeraldTest::SpawnCrate(u"CrystalWyvern_ElementNode_C_1");
    Crates(3);
    EXPECT_THAT(Posts(), ElementsAre("Crate 50.0")) << "nodes are not relayed";
    EXPECT_THAT(PostsAfter(60), ElementsAre("2 more Crate since the last announcement, the latest at 52.5 / 50.0"));
}

// The roles are named once, at a post's head, and only they may ping; a post
// of digests alone pings no one.
TEST_F(RelayTest, APostNamesItsRolesOnceAndADigestAlonePingsNoOne) {
    const std::vector<std::string> roles = {"123456789012345678", "22345678901234567890"};
    nlohmann::json config = RelayConfig({{"Webhook", Webhook}, {"Groups", {"crates"}}, {"Mention", roles}});
    config["Calm"] = {{"Cooldown", 60}};
    server.WriteConfig(config);
    LoadPlugin();
    const auto posted = [] {
        std::vector<nlohmann::json> bodies;
        for (const StandIn::Record& record : StandIn::Records()) {
            if (record.kind == StandIn::RecordKind::Webhook) {
                bodies.push_back(nlohmann::json::parse(record.text));
            }
        }
        return bodies;
    };
    StandIn::ClearRecords();
    Crates(3);
    std::vector<nlohmann::json> bodies = posted();
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies[0]["content"], "<@&123456789012345678> <@&22345678901234567890>\nCrate 50.0");
    EXPECT_EQ(bodies[0]["allowed_mentions"], nlohmann::json({{"parse", nlohmann::json::array()}, {"roles", roles}}));
    StandIn::ClearRecords();
    StandIn::Wait(60);
    bodies = posted();
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies[0]["content"], "2 more Crate since the last announcement, the latest at 52.5 / 50.0");
    EXPECT_EQ(bodies[0]["allowed_mentions"], nlohmann::json({{"parse", nlohmann::json::array()}}));
}

TEST_F(RelayTest, UnloadWaitsForTheRequestInFlightAndCountsWhatIsLeft) {
    Start();
    Crates(3);
    StandIn::ClearRecords();
    StandIn::UnloadPlugin();
    EXPECT_THAT(StandIn::HostCalls(), testing::Contains("FinishRequests"));
    EXPECT_THAT(Logged(), ElementsAre("warning Discord: 3 lines not relayed at unload"));
    EXPECT_EQ(StandIn::RequestsInFlight(), 0u);
    StandIn::Wait(2);
    EXPECT_THAT(Posts(), IsEmpty()) << "an abandoned request's completion never runs";
}

TEST_F(RelayTest, ARequestInFlightWhenDiscordIsRemovedIsStillFinishedAtUnload) {
    Start();
    Crates(2);
    server.WriteConfig(RelayConfig(nullptr));
    ASSERT_TRUE(StandIn::ConsoleCommand(nullptr, "SkyCrateHerald.Reload"));
    EXPECT_THAT(Logged(), ElementsAre("warning Discord: 1 lines not relayed, the relay is off"));
    EXPECT_EQ(StandIn::RequestsInFlight(), 1u);
    StandIn::UnloadPlugin();
    EXPECT_THAT(StandIn::HostCalls(), testing::Contains("FinishRequests"));
    EXPECT_EQ(StandIn::RequestsInFlight(), 0u) << "no callback of the unloaded library left in the host";
}

TEST_F(RelayTest, AWebhookIsNeverShownWhole) {
    const struct {
        std::string webhook;
        std::string logged;  // empty: taken
    } cases[] = {
        {"http://discord.example/api/webhooks/1/SECRET-TOKEN",
         "error Discord → Webhook discord.example… is http:// to a host that is not loopback: only https:// leaves "
         "this machine: nothing is relayed"},
        {"ftp://discord.example/SECRET-TOKEN",
         "error Discord → Webhook … is not an https:// address: nothing is relayed"},
        {"https://user:SECRET-TOKEN@discord.example:8443/api/webhooks/1/x",
         "error Discord → Webhook discord.example:8443… names a user: a webhook's address names none: nothing is "
         "relayed"},
        {"https://discord.example\\api\\webhooks\\1\\SECRET-TOKEN",
         "error Discord → Webhook discord.example… holds a backslash: nothing is relayed"},
        {"https://discord.example/SECRET-TOKEN",
         "error Discord → Webhook discord.example… is not in a Discord webhook's form, "
         "https://HOST/api/webhooks/ID/TOKEN: nothing is relayed"},
        {"http://127.0.0.1:9/SECRET-TOKEN", ""},
        {"HTTPS://discord.example:8443/api/webhooks/1/SECRET-TOKEN", ""},
        {"https://discord.example/api/webhooks/1/SECRET-TOKEN?thread_id=123456789012345678", ""},
    };
    for (const auto& c : cases) {
        StandIn::UnloadPlugin();
        StandIn::ClearRecords();
        server.WriteConfig(RelayConfig({{"Webhook", c.webhook}}));
        LoadPlugin();
        Crates(1);
        StandIn::RconCommand("SkyCrateHerald.Status", 1);
        for (const StandIn::Record& record : StandIn::Records()) {
            EXPECT_THAT(record.text + record.line + record.host, Not(HasSubstr("SECRET"))) << c.webhook;
        }
        if (c.logged.empty()) {
            EXPECT_THAT(Logged(), IsEmpty()) << c.webhook;
        } else {
            EXPECT_THAT(Logged(), ElementsAre(c.logged)) << c.webhook;
        }
        StandIn::ClearRecords();
    }
}

// The library's parse error quotes the string it read last, which may be the
// webhook's address in any escaping: the line and column stand in its place.
TEST_F(RelayTest, AFileThatCantBeParsedIsRefusedWithoutItsWebhook) {
    Start();
    const struct {
        const char* what;
        std::string text;
        const char* where;
    } files[] = {
        {"unterminated", R"({"Discord": {"Webhook": "https://discord.example/api/webhooks/1/SECRET-TOKEN)",
         "parse error at line 1, column 77"},
        {"its letters escaped",
         R"({"Discord": {"Webhook": "h\u0074tps:\/\/discord.example\/api\/webhooks\/1\/SECRET-TOKEN)",
         "parse error at line 1, column 88"},
    };
    for (const auto& file : files) {
        server.WriteConfigText(file.text);
        StandIn::ClearRecords();
        ASSERT_TRUE(StandIn::RconCommand("SkyCrateHerald.Reload", 7));
        ASSERT_EQ(StandIn::Records().size(), 2u) << file.what;
        for (const StandIn::Record& record : StandIn::Records()) {
            EXPECT_THAT(record.text, HasSubstr(file.where)) << file.what;
            EXPECT_THAT(record.text, Not(HasSubstr("last read"))) << file.what;
            EXPECT_THAT(record.text + record.line, Not(HasSubstr("SECRET"))) << file.what;
        }
    }
}

}  // namespace
