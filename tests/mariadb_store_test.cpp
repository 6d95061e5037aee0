// The players' store on a MariaDB server: a server reads only the players
// changed since it last looked, another program's database is never written,
// and a server that never answers, or answers a byte at a time, costs a read
// or a save no more than its timeout, with the user's name never shown.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "MariadbSupport.h"
#include "RowChanges.h"
#include "Support.h"
#include "players/MariadbStore.h"

namespace {

using RowChanges::AllOn;
using RowChanges::Describe;
using RowChanges::Off;

std::string DatabaseOfThisTest() {
    return HeraldTest::FreshMariadbDatabase(::testing::UnitTest::GetInstance()->current_test_info()->name());
}

TEST(MariadbStoreTest, AReadAfterTheFirstGivesOnlyThePlayersChangedSince) {
    const std::string address = DatabaseOfThisTest();
    const auto otherServer = MakeChoiceStore(address);
    const auto reader = MakeChoiceStore(address);
    ASSERT_EQ(Describe(reader->ReadChanges()), "whole |") << "a database with no tables is an empty store";
    EXPECT_FALSE(reader->ChangedElsewhere());
    ASSERT_EQ(otherServer->Save(std::vector{Off("a", "crates"), Off("b", "crates"), Off("c", "nodes")}), std::nullopt);
    ASSERT_TRUE(reader->ChangedElsewhere()) << "the store made by another server";
    ASSERT_EQ(Describe(reader->ReadChanges()), "whole | a:crates- b:crates- c:nodes-");

    const struct {
        const char* what;
        std::vector<RowChange> saved;
        const char* read;
    } steps[] = {
        {"a group of one player", {Off("b", "nodes")}, "players b | b:crates- b:nodes-"},
        {"every row of a player gone", {AllOn("c")}, "players c |"},
        {"two players, one twice", {Off("a", "nodes"), Off("d", "crates"), AllOn("a")}, "players a d | d:crates-"},
        {"a name that SQL would quote", {Off("o'brien\\", "crates")}, "players o'brien\\ | o'brien\\:crates-"},
    };
    for (const auto& step : steps) {
        ASSERT_EQ(otherServer->Save(step.saved), std::nullopt) << step.what;
        ASSERT_TRUE(reader->ChangedElsewhere()) << step.what;
        EXPECT_EQ(Describe(reader->ReadChanges()), step.read) << step.what;
        EXPECT_FALSE(reader->ChangedElsewhere()) << step.what << ": nothing since";
    }
    ASSERT_EQ(reader->Save(Off("f", "crates")), std::nullopt);
    EXPECT_EQ(Describe(otherServer->ReadChanges()), "whole | b:crates- b:nodes- d:crates- f:crates- o'brien\\:crates-");
}

// What a database holds, to the byte: its tables and each one's checksum.
std::vector<std::string> Contents(const std::string& address) {
    std::vector<std::string> contents =
        HeraldTest::RunMariadb(address,
                               "SELECT table_name, table_rows FROM information_schema.tables"
                               " WHERE table_schema = DATABASE() ORDER BY table_name");
    for (const std::string& table : HeraldTest::RunMariadb(
             address,
             "SELECT table_name FROM information_schema.tables WHERE table_schema = DATABASE() ORDER BY table_name")) {
        const std::vector<std::string> sum = HeraldTest::RunMariadb(address, "CHECKSUM TABLE " + table);
        contents.insert(contents.end(), sum.begin(), sum.end());
    }
    return contents;
}

TEST(MariadbStoreTest, ADatabaseNotOursOrOfANewerVersionIsNeverWritten) {
    const struct {
        const char* what;
        bool oursFirst;  // a store saved to before the statements run
        const char* sql;
        std::string_view reason;
    } databases[] = {
        {"another program's table", false,
         "CREATE TABLE accounts (id INT PRIMARY KEY); INSERT INTO accounts VALUES (1)", ForeignSchema},
        {"a table of our marker's name, another program's", false,
         "CREATE TABLE skycrateherald_store (id TINYINT PRIMARY KEY, application VARCHAR(32), version INT,"
         " number BIGINT); INSERT INTO skycrateherald_store VALUES (1, 'Other', 1, 0)",
         ForeignSchema},
        {"a newer version's store", true, "UPDATE skycrateherald_store SET version = 2", NewerStore},
    };
    for (const auto& database : databases) {
        const std::string address = DatabaseOfThisTest();
        if (database.oursFirst) {
            ASSERT_EQ(MakeChoiceStore(address)->Save(Off("a", "crates")), std::nullopt) << database.what;
        }
        HeraldTest::RunMariadb(address, database.sql);
        const std::vector<std::string> before = Contents(address);
        const auto store = MakeChoiceStore(address);
        const ChoiceStore::Rows read = store->ReadAll();
        EXPECT_EQ(read.error, database.reason) << database.what;
        EXPECT_EQ(store->Save(Off("b", "crates")), database.reason) << database.what;
        EXPECT_TRUE(RefusedForGood(database.reason)) << database.what;
        EXPECT_EQ(Contents(address), before) << database.what;
    }
}

// A server on a loopback port that takes connections and then says nothing,
// or one byte of its greeting a second.
class FakeMariadb {
public:
    explicit FakeMariadb(bool trickles) : trickles_(trickles) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), size), 0);
        EXPECT_EQ(::listen(listener_, 16), 0);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~FakeMariadb() {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }
    std::string Address() const {
        return "mariadb://herald_user:the-password@127.0.0.1:" + std::to_string(port_) + "/herald";
    }

private:
    void Serve() {
        std::vector<int> connections;
        while (!stopping_) {
            const int connection = ::accept(listener_, nullptr, nullptr);
            if (connection < 0) {
                break;
            }
            connections.push_back(connection);
            // A greeting packet's header promising 16 MB, then its bytes
            // one a second: each read of the client's gets a byte in time.
            for (int sent = 0; trickles_ && !stopping_ && sent < 20; ++sent) {
                const char byte = sent < 3 ? '\xff' : '\x0a';
                if (::send(connection, &byte, 1, MSG_NOSIGNAL) != 1) {
                    break;
                }
                std::this_thread::sleep_for(std::chrono::seconds(1));
            }
        }
        for (const int connection : connections) {
            ::close(connection);
        }
    }

    bool trickles_;
    int listener_ = -1;
    unsigned short port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// Bounded by the timeout, not by the server's pace (the trickle would take
// 16 MB seconds); the first read at load by its own, shorter bound.
TEST(MariadbStoreFakeTest, AServerThatNeverAnswersOrTricklesCostsAReadItsBoundAndNoMore) {
    const struct {
        bool trickles;
        std::optional<std::chrono::milliseconds> bound;
        std::chrono::seconds within;
    } cases[] = {
        {false, std::nullopt, std::chrono::seconds(3 * MariadbTimeoutSeconds)},
        {true, std::nullopt, std::chrono::seconds(3 * MariadbTimeoutSeconds)},
        {true, std::chrono::milliseconds(500), std::chrono::seconds(MariadbTimeoutSeconds - 1)},
    };
    for (const auto& c : cases) {
        FakeMariadb fake(c.trickles);
        const auto store = MakeChoiceStore(fake.Address());
        if (c.bound) {
            store->BoundNextRead(*c.bound);
        }
        const auto started = std::chrono::steady_clock::now();
        const ChoiceStore::Rows read = store->ReadAll();
        EXPECT_LT(std::chrono::steady_clock::now() - started, c.within) << c.trickles;
        ASSERT_TRUE(read.error) << c.trickles;
        EXPECT_FALSE(RefusedForGood(*read.error)) << c.trickles;
        // Within the backoff, no new attempt: the same reason at once.
        EXPECT_EQ(store->Save(Off("a", "crates")), read.error) << c.trickles;
    }
}

TEST(MariadbStoreTest, ARefusedLoginOrTlsRequiredOfAServerWithoutItNamesNeitherUserNorPassword) {
    const std::string address = DatabaseOfThisTest();
    const std::string server = address.substr(address.find('@') + 1);
    const struct {
        std::string address;
        const char* says;
    } attempts[] = {
        {"mariadb://intruder_name:wrong-password@" + server, "the server refused the store's user or password"},
        {address + "?tls=required", "TLS"},
    };
    for (const auto& attempt : attempts) {
        const ChoiceStore::Rows read = MakeChoiceStore(attempt.address)->ReadAll();
        ASSERT_TRUE(read.error) << attempt.address;
        EXPECT_THAT(*read.error, ::testing::HasSubstr(attempt.says));
        EXPECT_THAT(*read.error, ::testing::Not(::testing::HasSubstr("intruder_name")));
        EXPECT_THAT(*read.error, ::testing::Not(::testing::HasSubstr("herald_tests")));
        EXPECT_FALSE(RefusedForGood(*read.error)) << "a login may be mended while the server runs";
    }
}

}  // namespace
