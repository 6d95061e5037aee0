// Players choosing what they hear through the loaded plugin: the chat
// command's replies, who receives a spawn after each choice, and the store
// that keeps the choices across reloads, restarts and servers.

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "LoopbackServer.h"
#include "Support.h"
#include "players/ChoiceStore.h"
#include "players/SqliteStore.h"
#include "players/StoreLocation.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

const nlohmann::json ChoicesConfig = nlohmann::json::parse(R"({
    "EnableNests": true,
    "Items": {
        "SupplyCrate_Level03_C": {"Notification": {"Msg": "crate", "Type": "Chat"}},
        "CrystalWyvern_ElementNode_C": {"Group": "Nodes", "Notification": {"Msg": "node", "Type": "Chat"}},
        "BeaverDam_C": {"Notification": {"Type": "Chat"}}
    }})");

class ChoicesTest : public HeraldTest::ServerTest {
protected:
    void SetUp() override {
        server.WriteConfig(ChoicesConfig);
        StandIn::ConnectPlayer("Alice");
        StandIn::ConnectPlayer("Bob", false, "bob-account");
        LoadPlugin();
    }

    // What a chat line makes the plugin send and log.
    std::vector<std::string> Chat(const std::string& player, const std::string& line) {
        StandIn::ClearRecords();
        StandIn::ChatLine(player, line);
        return Transcript();
    }
    // Who receives a crate and a node.
    std::vector<std::string> Spawns() {
        StandIn::ClearRecords();
        StandIn::SpawnStructure({u"SupplyCrate_Level03_C_1", StandIn::ObjectClass::ItemContainer});
        StandIn::SpawnStructure({u"CrystalWyvern_ElementNode_C_1", StandIn::ObjectClass::ItemContainer});
        return Transcript();
    }
    std::filesystem::path StorePath() const {
        return server.root / "ArkApi" / "Plugins" / "SkyCrateHerald" / "players.sqlite";
    }
    bool StoreFails() { return HeraldTest::StoreStatus().find(" (") != std::string::npos; }
    bool AllSaved() { return HeraldTest::StoreStatus().find(" 0 changes not saved yet") != std::string::npos; }
    // What the ticks sent until done said so.
    std::vector<std::string> TickUntil(const std::function<bool()>& done) {
        std::vector<std::string> sent;
        EXPECT_TRUE(HeraldTest::TickUntil(done, &sent)) << "not within 10 s; the store: " << HeraldTest::StoreStatus();
        return sent;
    }
};

std::string Reply(const std::string& player, const std::string& text) {
    return "chat " + player + " Server: \"" + text + "\"";
}

TEST_F(ChoicesTest, EachLineIsAnsweredToItsPlayerAlone) {
    const std::string usage = "Usage: /herald [off|on GROUP|all]";
    const struct {
        const char* line;
        std::string reply;
    } cases[] = {
        {"/herald",
         "Announcements for you: crates on, Nodes on. Type /herald off GROUP or /herald on GROUP, or all for every "
         "group."},
        {"/HERALD   ",
         "Announcements for you: crates on, Nodes on. Type /herald off GROUP or /herald on GROUP, or all "
         "for every group."},
        {"/herald off nodes", "You will no longer receive Nodes announcements."},
        {"/herald On NODES", "You will receive Nodes announcements again."},
        {"/herald off ALL", "You will no longer receive any announcements."},
        {"/herald on all", "You will receive every announcement again."},
        // The dam sends nothing, so its group is none a player can choose.
        {"/herald off dams", "No group \"dams\". Groups: crates, Nodes."},
        {"/herald off abcdefghijklmnopqrstuvwxyz0123456789",
         "No group \"abcdefghijklmnopqrstuvwxyz012345\". Groups: crates, Nodes."},
        {"/herald off ééééééééééééééééééééééééééééééééééé",
         "No group \"éééééééééééééééééééééééééééééééé\". Groups: crates, Nodes."},
        {"/herald off", usage},
        {"/herald of crates", usage},
        {"/herald off crates now", usage},
        {"/herald crates", usage},
    };
    for (const auto& c : cases) {
        EXPECT_THAT(Chat("Alice", c.line), ElementsAre(Reply("Alice", c.reply))) << c.line;
    }
    EXPECT_THAT(Chat("Alice", "/heraldx"), IsEmpty()) << "another command's line";
}

TEST_F(ChoicesTest, TheGroupsOfferedAreThoseThisMapAnnounces) {
    nlohmann::json config = ChoicesConfig;
    config["Items"]["SupplyCreate_OceanInstant_High_C"] = {{"Notification", {{"Msg", "ocean"}}}};
    config["AsteroidGen2"] = {{"Enable", true},
                              {"Group", "Space"},
                              {"Color", nlohmann::json::object()},
                              {"Name", nlohmann::json::object()},
                              {"PrimaryResources", nlohmann::json::object()},
                              {"SecondaryResources", nlohmann::json::object()},
                              {"Notification", {{"Msg", "asteroid"}}}};
    server.WriteConfig(config);
    EXPECT_TRUE(StandIn::ConsoleCommand(nullptr, "SkyCrateHerald.Reload"));
    const struct {
        const char* map;
        const char* groups;
    } maps[] = {
        {"TheIsland", "crates on, Nodes on"},
        {"Ragnarok", "crates on, Nodes on, ocean on"},
        {"Gen2", "crates on, Nodes on, Space on"},
    };
    for (const auto& m : maps) {
        StandIn::RunInitGame(m.map);
        EXPECT_THAT(Chat("Alice", "/herald"),
                    ElementsAre(Reply("Alice", std::string("Announcements for you: ") + m.groups +
                                                   ". Type /herald off GROUP or /herald on GROUP, or all for every "
                                                   "group.")))
            << m.map;
    }
}

TEST_F(ChoicesTest, AChoiceDecidesWhoReceivesItsGroupFromTheNextSpawnOn) {
    const struct {
        const char* line;
        std::vector<std::string> received;
    } steps[] = {
        {"/herald off crates",
         {"chat Bob Server: \"crate\"", "chat Alice Server: \"node\"", "chat Bob Server: \"node\""}},
        {"/herald off all", {"chat Bob Server: \"crate\"", "chat Bob Server: \"node\""}},
        // The one exception to "off all".
        {"/herald on nodes",
         {"chat Bob Server: \"crate\"", "chat Alice Server: \"node\"", "chat Bob Server: \"node\""}},
        {"/herald off nodes", {"chat Bob Server: \"crate\"", "chat Bob Server: \"node\""}},
        {"/herald on all",
         {"chat Alice Server: \"crate\"", "chat Bob Server: \"crate\"", "chat Alice Server: \"node\"",
          "chat Bob Server: \"node\""}},
    };
    for (const auto& step : steps) {
        Chat("Alice", step.line);
        EXPECT_EQ(Spawns(), step.received) << "after " << step.line;
    }
}

TEST_F(ChoicesTest, ChoicesOutliveAReloadAndARestartAndAreReadFromTheStore) {
    Chat("Alice", "/herald off crates");
    Chat("Bob", "/herald off all");
    TickUntil([this] { return AllSaved(); });
    ASSERT_TRUE(std::filesystem::exists(StorePath()));
    EXPECT_TRUE(StandIn::ConsoleCommand(nullptr, "SkyCrateHerald.Reload"));
    EXPECT_THAT(Spawns(), ElementsAre("chat Alice Server: \"node\""));
    StandIn::UnloadPlugin();
    LoadPlugin();
    EXPECT_THAT(Spawns(), ElementsAre("chat Alice Server: \"node\""));
    EXPECT_THAT(Chat("Bob", "/herald"),
                ElementsAre(Reply("Bob",
                                  "Announcements for you: crates off, Nodes off. Type /herald off GROUP or "
                                  "/herald on GROUP, or all for every group.")));
}

TEST_F(ChoicesTest, UnloadLeavesTheStoreClosedAndWhole) {
    Chat("Alice", "/herald off crates");
    StandIn::UnloadPlugin();  // the unload gives the store time to take what waits
    // Nothing holds the file: on Windows an open handle would refuse this.
    const std::filesystem::path copy = StorePath().string() + ".copy";
    std::filesystem::rename(StorePath(), copy);
    EXPECT_FALSE(std::filesystem::exists(StorePath().string() + "-wal"));
    EXPECT_FALSE(std::filesystem::exists(StorePath().string() + "-shm"));
    const ChoiceStore::Rows read = SqliteStore(copy.string()).ReadAll();
    EXPECT_EQ(read.error, std::nullopt);
    ASSERT_EQ(read.rows.size(), 1u);
    EXPECT_EQ(read.rows[0].player, "Alice");
    EXPECT_EQ(read.rows[0].group, "crates");
    EXPECT_FALSE(read.rows[0].hears);
    EXPECT_TRUE(std::filesystem::remove(copy));
}

TEST_F(ChoicesTest, AChoiceAnotherServerSavesIsInEffectWithinTheNextTicks) {
    Chat("Alice", "/herald off crates");  // makes the store
    TickUntil([this] { return AllSaved(); });
    SqliteStore otherServer(StorePath().string());
    ASSERT_EQ(otherServer.ReadAll().rows.size(), 1u);
    ASSERT_EQ(otherServer.Save({"bob-account", false, {}, {{"bob-account", "nodes", false}}}), std::nullopt);
    EXPECT_THAT(Spawns(),
                ElementsAre("chat Bob Server: \"crate\"", "chat Alice Server: \"node\"", "chat Bob Server: \"node\""))
        << "not before the timer looks";
    TickUntil([this] {
        return Spawns() == std::vector<std::string>{"chat Bob Server: \"crate\"", "chat Alice Server: \"node\""};
    });
}

TEST_F(ChoicesTest, WithoutPlayersEnabledNoCommandAndEveryoneHearsEverything) {
    Chat("Alice", "/herald off crates");
    nlohmann::json config = ChoicesConfig;
    config["Players"] = {{"Enable", false}};
    server.WriteConfig(config);
    EXPECT_TRUE(StandIn::ConsoleCommand(nullptr, "SkyCrateHerald.Reload"));
    EXPECT_THAT(Chat("Alice", "/herald on crates"), IsEmpty()) << "no command any more";
    EXPECT_EQ(Spawns().size(), 4u);
}

TEST_F(ChoicesTest, ACommandOrStoreChangedByAReloadIsFollowed) {
    Chat("Alice", "/herald off crates");
    TickUntil([this] { return AllSaved(); });  // else the new store takes it, as a change not saved yet
    nlohmann::json config = ChoicesConfig;
    config["Players"] = {{"Command", "/Hear"}, {"Store", "elsewhere.sqlite"}};
    server.WriteConfig(config);
    EXPECT_TRUE(StandIn::ConsoleCommand(nullptr, "SkyCrateHerald.Reload"));
    EXPECT_THAT(Chat("Alice", "/herald"), IsEmpty());
    EXPECT_THAT(Chat("Alice", "/hear off nodes"),
                ElementsAre(Reply("Alice", "You will no longer receive Nodes announcements.")));
    // The new store starts empty once read: the old one's choices stay in the
    // old file.
    TickUntil([this] {
        return Spawns() == std::vector<std::string>{"chat Alice Server: \"crate\"", "chat Bob Server: \"crate\"",
                                                    "chat Bob Server: \"node\""};
    });
    TickUntil([this] { return AllSaved(); });
    EXPECT_TRUE(std::filesystem::exists(StorePath().parent_path() / "elsewhere.sqlite"));
}

TEST_F(ChoicesTest, AStoreThatCantBeWrittenKeepsTheChoiceInMemoryAndSaysSoOnce) {
    nlohmann::json config = ChoicesConfig;
    config["Players"] = {{"Store", "no-such-folder/players.sqlite"}};
    server.WriteConfig(config);
    EXPECT_TRUE(StandIn::ConsoleCommand(nullptr, "SkyCrateHerald.Reload"));
    EXPECT_THAT(Chat("Alice", "/herald off crates"),
                ElementsAre(Reply("Alice",
                                  "You will no longer receive crates announcements. (not saved: it holds until "
                                  "the server restarts)")))
        << "the folder is known to be missing from the reload on";
    EXPECT_THAT(TickUntil([this] { return StoreFails(); }),
                ::testing::Contains("log SkyCrateHerald error \"Can't save players' choices to "
                                    "no-such-folder/players.sqlite: unable to open database file\""));
    EXPECT_THAT(Chat("Bob", "/herald off nodes"),
                ElementsAre(Reply("Bob",
                                  "You will no longer receive Nodes announcements. (not saved: it holds until "
                                  "the server restarts)")));
    StandIn::ClearRecords();
    StandIn::Wait(3);
    EXPECT_THAT(Transcript(), IsEmpty()) << "logged once until a save succeeds";
    EXPECT_THAT(Spawns(), ElementsAre("chat Bob Server: \"crate\"", "chat Alice Server: \"node\""));
}

// A change another server's lock keeps out holds at once and is saved once the
// lock ends; its player hears nothing untrue: no "until the server restarts",
// and after five seconds of waiting, that it is not saved yet, then that it
// is.
TEST_F(ChoicesTest, AChangeKeptOutByALockIsSavedOnceTheLockEnds) {
    const std::string notSavedYet = Reply(
        "Bob", "Your choices are not saved yet: they hold on this server and are saved as soon as the store answers.");
    const struct {
        bool fiveSeconds;                          // the lock held five seconds, or less
        std::vector<std::string> toldWhileLocked;  // to Bob, from the change to the lock's end
        std::vector<std::string> toldOnceSaved;
    } cases[] = {
        {false, {}, {}},
        {true, {notSavedYet}, {Reply("Bob", "Your choices are saved.")}},
    };
    Chat("Alice", "/herald off crates");  // makes the store
    TickUntil([this] { return AllSaved(); });
    for (const auto& c : cases) {
        Chat("Bob", "/herald on all");
        TickUntil([this] { return AllSaved(); });
        HeraldTest::StoreLock otherServer(StorePath());
        ASSERT_TRUE(otherServer.Held());
        const auto changed = std::chrono::steady_clock::now();
        EXPECT_THAT(Chat("Bob", "/herald off nodes"),
                    ElementsAre(Reply("Bob", "You will no longer receive Nodes announcements.")))
            << c.fiveSeconds << ": it holds at once, and is saved later";
        std::vector<std::string> told = TickUntil([this] { return StoreFails(); });
        ASSERT_FALSE(told.empty());
        EXPECT_EQ(told.front(),
                  "log SkyCrateHerald error \"Can't save players' choices to players.sqlite: database is locked\"");
        told.erase(told.begin());
        if (c.fiveSeconds) {
            std::this_thread::sleep_until(changed + std::chrono::milliseconds(5100));
        }
        for (int second = 0; second < 2; ++second) {
            StandIn::ClearRecords();
            StandIn::Wait(1);
            for (const std::string& line : Transcript()) {
                told.push_back(line);
            }
        }
        EXPECT_EQ(told, c.toldWhileLocked) << c.fiveSeconds;
        EXPECT_THAT(HeraldTest::StoreStatus(), ::testing::HasSubstr("1 changes not saved yet, last read"));
        EXPECT_THAT(Spawns(), ElementsAre("chat Bob Server: \"crate\"", "chat Alice Server: \"node\""))
            << c.fiveSeconds << ": the change holds while the store is locked";
        otherServer.Release();
        EXPECT_EQ(TickUntil([this] { return AllSaved(); }), c.toldOnceSaved) << c.fiveSeconds;
        StandIn::ClearRecords();
        StandIn::Wait(1);
        EXPECT_EQ(Transcript(), std::vector<std::string>()) << c.fiveSeconds << ": told once";
        const std::vector<ChoiceRow> rows = SqliteStore(StorePath().string()).ReadAll().rows;
        EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const ChoiceRow& row) {
            return row.player == "bob-account" && row.group == "nodes" && !row.hears;
        })) << c.fiveSeconds;
    }
}

// The unload gives the store two seconds to take what waits, and says what
// it could not save.
TEST_F(ChoicesTest, AnUnloadWhileTheStoreIsLockedLogsWhatItLeavesUnsaved) {
    Chat("Alice", "/herald off crates");  // makes the store
    TickUntil([this] { return AllSaved(); });
    HeraldTest::StoreLock otherServer(StorePath());
    ASSERT_TRUE(otherServer.Held());
    Chat("Bob", "/herald off nodes");
    Chat("Alice", "/herald off all");
    Chat("Alice", "/herald on all");  // makes Alice's "off all" moot
    StandIn::ClearRecords();
    StandIn::UnloadPlugin();
    EXPECT_THAT(Transcript(), ::testing::Contains("log SkyCrateHerald error \"2 changes of players' choices were not "
                                                  "saved to players.sqlite\""));
}

#if !defined(_WIN32)
// A sync tool renames a copy over the store, or an admin deletes it, while the
// server runs: the old file is let go; a file renamed over it gets every
// change this server made since it last read the store, a file made anew
// every change this server made since its start. (Windows refuses both while
// the file is open.)
TEST_F(ChoicesTest, AStoreDeletedOrReplacedWhileInUseGetsThisServersChangesAgain) {
    const struct {
        const char* what;
        bool replaced;
    } cases[] = {{"deleted", false}, {"replaced by an older copy", true}};
    const std::string older = StorePath().string() + ".older";
    for (const auto& c : cases) {
        StandIn::UnloadPlugin();
        for (const char* suffix : {"", "-wal", "-shm"}) {
            std::filesystem::remove(StorePath().string() + suffix);
        }
        LoadPlugin();
        Chat("Alice", "/herald off crates");
        TickUntil([this] { return AllSaved(); });
        std::filesystem::copy_file(StorePath(), older, std::filesystem::copy_options::overwrite_existing);
        Chat("Bob", "/herald off nodes");
        TickUntil([this] { return AllSaved(); });
        if (c.replaced) {
            std::filesystem::rename(older, StorePath());
        } else {
            std::filesystem::remove(StorePath());
        }
        bool logged = false;
        const std::string replacedLine =
            "log SkyCrateHerald error \"The players' store players.sqlite was deleted or replaced while the server "
            "ran: "
            "the choices made here since it was last read are saved again to the file now there\"";
        TickUntil([&] {
            const std::vector<std::string> lines = Transcript();  // of the last tick
            logged = logged || std::find(lines.begin(), lines.end(), replacedLine) != lines.end();
            return logged && SqliteStore(StorePath().string()).ReadAll().rows.size() == 2u;
        });
        EXPECT_TRUE(logged) << c.what;
        EXPECT_THAT(Spawns(), ElementsAre("chat Bob Server: \"crate\"", "chat Alice Server: \"node\"")) << c.what;
        std::filesystem::remove(older);
    }
}
#endif

TEST_F(ChoicesTest, AFileThatIsNoStoreIsNeverWrittenAndAnnouncementsGoOn) {
    const std::vector<std::pair<const char*, std::string>> files = {
        {"text", std::string("not a database, and never to be one\n")},
        {"the start of a database", std::string("SQLite format 3\0garbage", 24) + std::string(4000, 'x')},
    };
    for (const auto& [what, bytes] : files) {
        std::filesystem::create_directories(StorePath().parent_path());
        std::ofstream(StorePath(), std::ios::binary) << bytes;
        TickUntil([this] { return StoreFails(); });
        const std::vector<std::string> reply = Chat("Alice", "/herald off crates");
        EXPECT_THAT(reply.back(), ::testing::HasSubstr("(not saved: it holds until the server restarts)")) << what;
        StandIn::Wait(3);
        EXPECT_EQ(HeraldTest::ReadFile(StorePath()), bytes) << what;
        EXPECT_FALSE(std::filesystem::exists(StorePath().string() + "-wal")) << what;
        EXPECT_EQ(Spawns().size(), 3u) << what << ": Alice's choice holds in memory";
        Chat("Alice", "/herald on all");
    }
}

// A MariaDB store is shown without its user and password. A build with no
// client refuses it at every load; one with a client takes changes while the
// server does not answer, and Status says why they wait.
TEST_F(ChoicesTest, AMariadbStoreIsShownWithoutItsUserOrPasswordAndRefusedOnlyWhereNoClientIsBuilt) {
    const std::string port = std::to_string(HeraldTest::ClosedLoopbackPort());
    nlohmann::json config = ChoicesConfig;
    config["Players"] = {{"Store", "mariadb://cluster_user:hunter2@127.0.0.1:" + port + "/cluster"}};
    server.WriteConfig(config);
    StandIn::ClearRecords();
    EXPECT_TRUE(StandIn::ConsoleCommand(nullptr, "SkyCrateHerald.Reload"));
    const std::vector<std::string> reloaded = Transcript();
    const std::vector<std::string> reply = Chat("Alice", "/herald off crates");
    if (!MariadbClientMissing()) {
        TickUntil([this] { return StoreFails(); });
    }
    const std::string status = HeraldTest::StoreStatus();
    const std::string shown = " Store mariadb://127.0.0.1:" + port + "/cluster: ";
    if (!MariadbClientMissing()) {
        EXPECT_THAT(reply, ElementsAre(Reply("Alice", "You will no longer receive crates announcements.")));
        EXPECT_THAT(status, ::testing::StartsWith(shown + "1 players with choices, 1 changes not saved yet"));
        EXPECT_THAT(status, ::testing::HasSubstr("(Can't connect to server on '127.0.0.1'"));
    } else {
        EXPECT_THAT(reloaded, ::testing::Contains(::testing::HasSubstr(
                                  "Players → Store is a MariaDB database, and this build of SkyCrateHerald has no "
                                  "MariaDB client: use an SQLite file: choices are kept until the server stops")));
        EXPECT_THAT(reply, ElementsAre(Reply("Alice",
                                             "You will no longer receive crates announcements. (not saved: "
                                             "it holds until the server restarts)")));
        EXPECT_THAT(status, ::testing::StartsWith(shown + "not saved (Players → Store is a MariaDB database"));
    }
    for (const std::vector<std::string>* lines : {&reloaded, &reply}) {
        for (const std::string& line : *lines) {
            EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
            EXPECT_EQ(line.find("cluster_user"), std::string::npos) << line;
        }
    }
    EXPECT_EQ(status.find("cluster_user"), std::string::npos) << status;
}

// The tests' MariaDB server, through the client this build has: on Windows
// the libmariadb.dll beside the plugin, under Wine.
class MariadbChoicesTest : public ChoicesTest {};

TEST_F(MariadbChoicesTest, AChoiceIsSavedInTheDatabaseAndHoldsAfterARestart) {
    std::ifstream in(std::string(HERALD_MARIADB_DIR) + "/address");
    std::string database;
    std::getline(in, database);
    ASSERT_FALSE(database.empty()) << "the tests' MariaDB server is not running (scripts/mariadb-test-server.sh)";
    database += "herald_test_plugin";
    nlohmann::json config = ChoicesConfig;
    config["Players"] = {{"Store", database}};
    server.WriteConfig(config);
    EXPECT_TRUE(StandIn::ConsoleCommand(nullptr, "SkyCrateHerald.Reload"));
    EXPECT_THAT(Chat("Alice", "/herald off crates"),
                ElementsAre(Reply("Alice", "You will no longer receive crates announcements.")));
    TickUntil([this] { return AllSaved(); });
    StandIn::UnloadPlugin();
    LoadPlugin();
    EXPECT_THAT(HeraldTest::StoreStatus(), ::testing::HasSubstr("1 players with choices, 0 changes not saved yet"));
    EXPECT_THAT(Spawns(),
                ElementsAre("chat Bob Server: \"crate\"", "chat Alice Server: \"node\"", "chat Bob Server: \"node\""));
    Chat("Alice", "/herald on all");
    TickUntil([this] { return AllSaved(); });
}

// SQLite's locks do not hold across machines: a store on a share is never
// opened, and its players are told their choices last until the restart.
TEST_F(ChoicesTest, AStoreOnANetworkShareIsRefusedAndNothingIsWritten) {
    // check_players_test has every form of such a path; here, what the plugin does with one.
    const std::string store = "\\\\fileserver\\cluster\\players.sqlite";
    nlohmann::json config = ChoicesConfig;
    config["Players"] = {{"Store", store}};
    server.WriteConfig(config);
    StandIn::ClearRecords();
    EXPECT_TRUE(StandIn::ConsoleCommand(nullptr, "SkyCrateHerald.Reload"));
    EXPECT_THAT(Transcript(), ::testing::Contains(::testing::HasSubstr(
                                  "Players → Store is on a network share, where SQLite can't keep a shared file "
                                  "safe: use a mariadb:// store for servers on several machines "
                                  "(docs/deploying.md): choices are kept until the server stops")))
        << store;
    EXPECT_THAT(Chat("Alice", "/herald off crates"),
                ElementsAre(Reply("Alice",
                                  "You will no longer receive crates announcements. (not saved: it holds until "
                                  "the server restarts)")))
        << store;
    StandIn::ClearRecords();
    StandIn::RconCommand("SkyCrateHerald.Status", 1);
    ASSERT_FALSE(StandIn::Records().empty());
    EXPECT_THAT(StandIn::Records().back().text,
                ::testing::HasSubstr(" Store " + store + ": not saved (Players → Store is on a network share"))
        << store;
    StandIn::Wait(2);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(server.root)) {
        EXPECT_EQ(entry.path().string().find("players.sqlite"), std::string::npos) << entry.path();
    }
}

TEST(StoreLocation, ALocalFolderIsNoNetworkShare) {
    const HeraldTest::ScratchFolder local;
    EXPECT_FALSE(OnNetworkShare((local.root / "players.sqlite").string()));
    EXPECT_FALSE(OnNetworkShare((local.root / "not" / "there" / "players.sqlite").string()))
        << "judged by the nearest folder that is there";
}

// Another program's database, in each state that opening it would change:
// SQLite rolls back a hot journal and takes in a write-ahead log as it opens a
// file, before any check of ours could run.
TEST_F(ChoicesTest, AnotherProgramsDatabaseIsNeverChanged) {
    const std::string path = StorePath().string();
    const auto run = [](sqlite3* db, const char* sql) {
        ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql << ": " << sqlite3_errmsg(db);
    };
    const auto copy = [&](const std::string& from, const std::string& suffix) {
        std::filesystem::copy_file(from + suffix, path + suffix, std::filesystem::copy_options::overwrite_existing);
    };
    const std::string scratch = (server.root / "other.db").string();
    const struct {
        const char* what;
        std::function<void(sqlite3*)> make;  // on a database at scratch, whose files are then copied
        std::vector<std::string> files;      // the suffixes copied, while make's connection is still open
    } cases[] = {
        {"a table of its own", [&](sqlite3* db) { run(db, "CREATE TABLE accounts(name TEXT)"); }, {""}},
        {"no tables but a user version", [&](sqlite3* db) { run(db, "PRAGMA user_version=7"); }, {""}},
        {"a hot journal",
         [&](sqlite3* db) {
             run(db, "PRAGMA cache_size=10; CREATE TABLE accounts(name TEXT)");
             run(db,
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)"
                 " INSERT INTO accounts SELECT printf('%0100d', i) FROM n");
             run(db, "BEGIN; UPDATE accounts SET name = upper(name) || 'x'");
         },
         {"", "-journal"}},
        {"a write-ahead log not yet taken in",
         [&](sqlite3* db) {
             run(db,
                 "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; CREATE TABLE accounts(name TEXT);"
                 " INSERT INTO accounts VALUES ('alice')");
         },
         {"", "-wal"}},
    };
    std::filesystem::create_directories(StorePath().parent_path());
    for (const auto& c : cases) {
        // Unloaded, so that the store's thread does not hold the file while
        // it is replaced, which Windows refuses.
        StandIn::UnloadPlugin();
        for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
            std::filesystem::remove(scratch + suffix);
            std::filesystem::remove(path + suffix);
        }
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(scratch.c_str(), &db), SQLITE_OK);
        c.make(db);
        for (const std::string& suffix : c.files) {
            copy(scratch, suffix);
        }
        sqlite3_close(db);
        std::vector<std::string> before;
        for (const std::string& suffix : c.files) {
            before.push_back(HeraldTest::ReadFile(path + suffix));
        }

        StandIn::ClearRecords();
        LoadPlugin();
        EXPECT_THAT(
            Transcript(),
            ::testing::Contains(::testing::HasSubstr("not a store of players' choices (another program's database)")))
            << c.what;
        const std::vector<std::string> replies = Chat("Alice", "/herald off crates");
        ASSERT_EQ(replies.size(), 1u) << c.what << ": the reason is logged once, when the store is read";
        EXPECT_THAT(replies[0], ::testing::HasSubstr("(not saved")) << c.what;
        StandIn::Wait(2);
        for (std::size_t i = 0; i < c.files.size(); ++i) {
            ASSERT_TRUE(std::filesystem::exists(path + c.files[i])) << c.what << ": " << c.files[i];
            EXPECT_EQ(HeraldTest::ReadFile(path + c.files[i]), before[i]) << c.what << ": " << c.files[i];
        }
        EXPECT_FALSE(std::filesystem::exists(path + "-shm")) << c.what << ": never opened";
        Chat("Alice", "/herald on all");
    }
}

// A store of ours whose table an admin dropped or remade by hand used to
// crash the server at the first change, on a statement that never prepared.
TEST_F(ChoicesTest, AStoreOfOursWithoutAUsableTableIsRefusedNotACrash) {
    const struct {
        const char* what;
        const char* sql;
    } stores[] = {
        {"the table dropped", "DROP TABLE choices"},
        {"a table of other columns", "DROP TABLE choices; CREATE TABLE choices(name TEXT, value TEXT)"},
        {"no primary key", "DROP TABLE choices; CREATE TABLE choices(player TEXT, grp TEXT, hears INTEGER)"},
    };
    for (const auto& store : stores) {
        // Unloaded, so that no connection holds the file: Windows refuses to
        // remove a file that is open.
        StandIn::UnloadPlugin();
        std::filesystem::remove(StorePath());
        ASSERT_EQ(SqliteStore(StorePath().string()).Save({"someone", false, {}, {{"someone", "crates", false}}}),
                  std::nullopt);
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(StorePath().string().c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, store.sql, nullptr, nullptr, nullptr), SQLITE_OK) << store.what;
        sqlite3_close(db);
        const std::string before = HeraldTest::ReadFile(StorePath());

        StandIn::ClearRecords();
        LoadPlugin();
        EXPECT_THAT(Transcript(), ::testing::Contains("log SkyCrateHerald error \"Can't read players' choices from "
                                                      "players.sqlite: its choices table is missing or has another "
                                                      "shape\""))
            << store.what;
        EXPECT_THAT(Chat("Alice", "/herald off crates"),
                    ElementsAre(Reply("Alice",
                                      "You will no longer receive crates announcements. (not saved: it holds "
                                      "until the server restarts)")))
            << store.what << ": the reason is logged once, at the read";
        StandIn::ClearRecords();
        StandIn::Wait(2);
        EXPECT_THAT(Transcript(), IsEmpty()) << store.what << ": the timer tries again, quietly";
        EXPECT_EQ(HeraldTest::ReadFile(StorePath()), before) << store.what;
        EXPECT_EQ(Spawns().size(), 3u) << store.what << ": Alice's choice holds in memory";
        EXPECT_THAT(Chat("Alice", "/herald on all"), ::testing::Contains(::testing::HasSubstr("(not saved")));
    }

    // Dropped while the server has the store open, before its timer looks.
    StandIn::UnloadPlugin();
    std::filesystem::remove(StorePath());
    LoadPlugin();
    EXPECT_THAT(Chat("Alice", "/herald off nodes"),
                ElementsAre(Reply("Alice", "You will no longer receive Nodes announcements.")));
    TickUntil([this] { return AllSaved(); });
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(StorePath().string().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "DROP TABLE choices", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    EXPECT_THAT(Chat("Alice", "/herald on nodes"),
                ElementsAre(Reply("Alice", "You will receive Nodes announcements again.")))
        << "not known yet";
    // The worker's look once a second may meet it first, or the save.
    EXPECT_THAT(TickUntil([this] { return StoreFails(); }),
                ::testing::Contains(::testing::AnyOf(
                    "log SkyCrateHerald error \"Can't save players' choices to players.sqlite: its choices table is "
                    "missing or has another shape\"",
                    "log SkyCrateHerald error \"Can't read players' choices from players.sqlite: its choices table "
                    "is missing or has another shape\"")));
    EXPECT_THAT(Chat("Alice", "/herald off crates"),
                ElementsAre(Reply("Alice",
                                  "You will no longer receive crates announcements. (not saved: it holds until the "
                                  "server restarts)")));
    StandIn::Wait(2);
    EXPECT_THAT(Chat("Alice", "/herald"), ElementsAre(::testing::HasSubstr("crates off, Nodes on")));
}

TEST_F(ChoicesTest, HostileLinesGetABoundedReply) {
    const std::string words = [] {
        std::string line = "/herald";
        for (int i = 0; i < 10000; ++i) {
            line += " off";
        }
        return line;
    }();
    const struct {
        const char* what;
        std::string line;
    } cases[] = {
        {"a megabyte in one word", "/herald off " + std::string(1 << 20, 'a')},
        {"10,000 words", words},
        {"invalid UTF-8", "/herald off \xE2\x82\x41\xFF"},
        {"a zero", std::string("/herald off cra\0tes", 19)},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> replies = Chat("Alice", c.line);
        ASSERT_EQ(replies.size(), 1u) << c.what;
        EXPECT_LT(replies[0].size(), 200u) << c.what;
        EXPECT_THAT(replies[0], ::testing::StartsWith("chat Alice Server: ")) << c.what;
    }
    EXPECT_EQ(Spawns().size(), 4u) << "none of them changed a choice";
}

TEST_F(ChoicesTest, AReplyNamesAtMostFiftyGroupsAndCountsTheRest) {
    const struct {
        int groups;
        const char* more;  // what follows the last group named
    } cases[] = {{50, ""}, {51, " … and 1 more"}, {1000, " … and 950 more"}};
    for (const auto& c : cases) {
        nlohmann::json config = {{"EnableNests", true}, {"Items", nlohmann::json::object()}};
        std::string named;
        std::string states;
        for (int i = 0; i < c.groups; ++i) {
            const std::string number = std::to_string(i);
            const std::string group = "G" + std::string(4 - number.size(), '0') + number;
            config["Items"]["Custom_" + group + "_C"] = {{"Group", group},
                                                         {"Notification", {{"Msg", "x"}, {"Type", "Chat"}}}};
            if (i < 50) {
                named += (i == 0 ? "" : ", ") + group;
                states += (i == 0 ? "" : ", ") + group + (i == 1 ? " off" : " on");
            }
        }
        server.WriteConfig(config);
        ASSERT_TRUE(StandIn::ConsoleCommand(nullptr, "SkyCrateHerald.Reload")) << c.groups;
        Chat("Alice", "/herald off G0001");
        EXPECT_THAT(Chat("Alice", "/herald"),
                    ElementsAre(Reply("Alice", "Announcements for you: " + states + c.more +
                                                   ". Type /herald off GROUP or /herald on GROUP, or all for every "
                                                   "group.")))
            << c.groups;
        EXPECT_THAT(Chat("Alice", "/herald off nothing"),
                    ElementsAre(Reply("Alice", "No group \"nothing\". Groups: " + named + c.more + ".")))
            << c.groups;
    }
}

TEST_F(ChoicesTest, APlayerWithoutAnIdChoosesForThisConnectionAlone) {
    StandIn::ConnectPlayer("Ghost", false, std::string());
    StandIn::ConnectPlayer("Shade", false, std::string());
    EXPECT_THAT(Chat("Ghost", "/herald off all"),
                ElementsAre(Reply("Ghost",
                                  "You will no longer receive any announcements. (not saved: it holds until the "
                                  "server restarts)")));
    EXPECT_FALSE(std::filesystem::exists(StorePath())) << "nothing to save, so no store made";
    const auto receivers = [this] {
        std::vector<std::string> names;
        for (const std::string& line : Spawns()) {
            names.push_back(line.substr(0, line.find(' ', line.find(' ') + 1)));
        }
        return names;
    };
    EXPECT_THAT(receivers(),
                ElementsAre("chat Alice", "chat Bob", "chat Shade", "chat Alice", "chat Bob", "chat Shade"))
        << "Shade, also without an id, still hears everything";
    EXPECT_THAT(Chat("Shade", "/herald"),
                ElementsAre(Reply("Shade",
                                  "Announcements for you: crates on, Nodes on. Type /herald off GROUP or "
                                  "/herald on GROUP, or all for every group.")));

    // Ghost leaves, and a player without an id joins in the same slot of the
    // world's objects: a new connection, which hears everything.
    ASSERT_TRUE(StandIn::DisconnectPlayer("Ghost"));
    StandIn::Wait(1);
    StandIn::ClearRecords();
    StandIn::RconCommand("SkyCrateHerald.Status", 1);
    ASSERT_FALSE(StandIn::Records().empty());
    EXPECT_THAT(StandIn::Records().back().text, ::testing::HasSubstr("Store players.sqlite: 0 players with choices,"))
        << "Ghost's choices went with the connection";
    StandIn::ConnectPlayer("Ghost", false, std::string());
    EXPECT_THAT(receivers(), ElementsAre("chat Alice", "chat Bob", "chat Shade", "chat Ghost", "chat Alice", "chat Bob",
                                         "chat Shade", "chat Ghost"));
}

TEST_F(ChoicesTest, TheTestCommandShowsTheEntryWhateverTheAdminChoseAndNamesItsGroup) {
    Chat("Alice", "/herald off all");
    StandIn::ClearRecords();
    StandIn::RconCommand("SkyCrateHerald.Test CrystalWyvern_ElementNode_C", 7);
    ASSERT_EQ(StandIn::Records().size(), 1u);
    EXPECT_EQ(StandIn::Records()[0].text, "Chat from Server: \"node\" group Nodes");
}

}  // namespace
