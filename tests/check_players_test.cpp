// herald check on groups and the chat command against what players get: the
// group an entry is announced in, the command players type and whether their
// choices outlast the server.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "CheckSupport.h"
#include "StandIn.h"
#include "Support.h"
#include "check/Check.h"
#include "config/ConfigReaders.h"
#include "config/PlayersReaders.h"

namespace {

using namespace CheckTest;
using ::testing::HasSubstr;

struct PlayersRow {
    const char* what;
    std::string config;
    const char* map;
    std::string path;  // where check speaks; "" with says null: no finding at all
    const char* says;
    Severity severity = Severity::Error;
    // Ann's chat lines, and a part of the reply each gets; null: no command takes it.
    std::vector<std::pair<std::string, const char*>> chat;
};

// A crate entry with this Group member ("" for none) and this Msg, and these Players.
std::string GroupConfig(const std::string& group, const std::string& message = "\"x\"",
                        const std::string& players = R"({"Store": "choices.sqlite"})") {
    return R"({"AsteroidGen2": {"Enable": false}, "Players": )" + players +
           R"(, "Items": {"SupplyCrate_Level03_C": {)" + (group.empty() ? "" : R"("Group": )" + group + ", ") +
           R"("Notification": {"Msg": )" + message + R"(, "Color": "0,255,0"}}}})";
}

std::vector<PlayersRow> PlayersRows() {
    const std::string group = "/Items/SupplyCrate_Level03_C/Group";
    const std::string g32(GroupNameLimit, 'g');
    const std::string c32(ChatCommandNameLimit, 'c');
    const auto players = [](const std::string& members) { return GroupConfig("", "\"x\"", members); };
    const char* none = "Announcements for you: none.";
    const char* notSaved = "crates announcements. (not saved: it holds until the server restarts)";
    return {
        {"no Group: the kind's",
         GroupConfig(""),
         "TheIsland",
         "",
         nullptr,
         {},
         {{"/herald", "Announcements for you: crates on."}}},
        {"one character",
         GroupConfig("\"a\""),
         "TheIsland",
         "",
         nullptr,
         {},
         {{"/herald", "Announcements for you: a on."}}},
        {"32 characters",
         GroupConfig("\"" + g32 + "\""),
         "TheIsland",
         "",
         nullptr,
         {},
         {{"/herald", "you: gggggggggggggggggggggggggggggggg on."}}},
        {"33 characters",
         GroupConfig("\"" + g32 + "g\""),
         "TheIsland",
         group,
         "\"ggggggggggggggggggggggggggggggggg\" is not a group name (1 to 32 ASCII letters, digits, - and _): the "
         "plugin ignores it and uses the kind's group, \"crates\"",
         Severity::Error,
         {{"/herald", "Announcements for you: crates on."}}},
        {"empty",
         GroupConfig("\"\""),
         "TheIsland",
         group,
         "\"\" is not a group name",
         Severity::Error,
         {{"/herald", "Announcements for you: crates on."}}},
        {"a space",
         GroupConfig("\"two words\""),
         "TheIsland",
         group,
         "\"two words\" is not a group name",
         Severity::Error,
         {{"/herald", "Announcements for you: crates on."}, {"/herald off two", "No group \"two\""}}},
        {"a letter beyond ASCII",
         GroupConfig("\"caf\u00e9\""),
         "TheIsland",
         group,
         "is not a group name",
         Severity::Error,
         {{"/herald", "Announcements for you: crates on."}}},
        {"a number",
         GroupConfig("5"),
         "TheIsland",
         group,
         "is a number, not a string: the plugin ignores it and uses the kind's group, \"crates\"",
         Severity::Error,
         {{"/herald", "Announcements for you: crates on."}}},
        {"null",
         GroupConfig("null"),
         "TheIsland",
         group,
         "is null, not a string: the plugin ignores it and uses the kind's group, \"crates\"",
         Severity::Error,
         {{"/herald", "Announcements for you: crates on."}}},
        {"any case, digits, - and _",
         GroupConfig("\"Deep-Sea_2\""),
         "TheIsland",
         "",
         nullptr,
         {},
         {{"/herald off deep-sea_2", "You will no longer receive Deep-Sea_2 announcements."}}},
        {"a node's kind",
         R"({"AsteroidGen2": {"Enable": false}, "Players": {"Store": "node.sqlite"}, "Items": {"ElementNode_C":
             {"Group": "a b", "Notification": {"Msg": "x", "Color": "0,255,0"}}}})",
         "TheIsland",
         "/Items/ElementNode_C/Group",
         "the plugin ignores it and uses the kind's group, \"nodes\"",
         Severity::Error,
         {{"/herald", "you: nodes on."}}},
        {"asteroids' own",
         R"({"Items": {}, "Players": {"Store": "asteroids.sqlite"}, "AsteroidGen2": {"Enable": true,
             "Group": "-", "Color": {}, "Name": {}, "PrimaryResources": {}, "SecondaryResources": {}, "Notification": {"Msg": "x"}}})",
         "Gen2",
         "",
         nullptr,
         {},
         {{"/herald", "you: - on."}}},
        {"asteroids' group named",
         R"({"Items": {}, "Players": {"Store": "asteroids.sqlite"}, "AsteroidGen2": {"Enable": true,
             "Group": 1, "Color": {}, "Name": {}, "PrimaryResources": {}, "SecondaryResources": {}, "Notification": {"Msg": "x"}}})",
         "Gen2",
         "/AsteroidGen2/Group",
         "uses the kind's group, \"asteroids\"",
         Severity::Error,
         {{"/herald", "you: asteroids on."}}},
        // A Group where nothing is sent: the command offers no group for it.
        {"empty Msg",
         GroupConfig("\"loot\"", "\"\""),
         "TheIsland",
         group,
         "this entry sends nothing, so its Group has no effect",
         Severity::Warning,
         {{"/herald", none}}},
        {"no Msg",
         R"({"AsteroidGen2": {"Enable": false}, "Items": {"SupplyCrate_Level03_C": {"Group": "loot", "Notification": {}}}})",
         "TheIsland",
         group,
         "this entry sends nothing",
         Severity::Warning,
         {{"/herald", none}}},
        {"nests not examined",
         R"({"AsteroidGen2": {"Enable": false}, "Items": {"Dodo_Character_BP_C": {"Group": "dodos",
             "Notification": {"Msg": "x", "Color": "0,255,0"}}}})",
         "TheIsland",
         "/Items/Dodo_Character_BP_C/Group",
         "this entry sends nothing",
         Severity::Warning,
         {{"/herald", none}}},
        {"an ocean crate without EnableNests",
         R"({"AsteroidGen2": {"Enable": false}, "Players": {"Store": "ocean.sqlite"},
             "Items": {"SupplyCreate_OceanInstant_High_C": {"Group": "deep", "Notification": {"Msg": "x", "Color": "0,255,0"}}}})",
         "Ragnarok",
         "",
         nullptr,
         {},
         {{"/herald", "you: deep on."}}},
        {"asteroids off",
         R"({"Items": {}, "AsteroidGen2": {"Enable": false, "Group": "rocks", "Notification": {"Msg": "x"}}})",
         "Gen2",
         "/AsteroidGen2/Group",
         "asteroid announcements send nothing, so its Group has no effect",
         Severity::Warning,
         {{"/herald", none}}},
        // The command.
        {"two characters",
         players(R"({"Command": "/h", "Store": "h.sqlite"})"),
         "TheIsland",
         "",
         nullptr,
         {},
         {{"/h", "Announcements for you: crates on."}, {"/herald", nullptr}}},
        {"32 letters",
         players(R"({"Command": "/)" + c32 + R"(", "Store": "c.sqlite"})"),
         "TheIsland",
         "",
         nullptr,
         {},
         {{"/" + c32, "you: crates on."}}},
        {"33 letters",
         players(R"({"Command": "/)" + c32 + R"(c"})"),
         "TheIsland",
         "/Players/Command",
         "\"/ccccccccccccccccccccccccccccccccc\" is not a / then 1 to 32 ASCII letters or digits: the plugin uses "
         "/herald "
         "and an error line is logged at every load and reload",
         Severity::Error,
         {{"/" + c32 + "c", nullptr}, {"/herald", "you: crates on."}}},
        {"a / alone",
         players(R"({"Command": "/"})"),
         "TheIsland",
         "/Players/Command",
         "the plugin uses /herald",
         Severity::Error,
         {{"/herald", "you: crates on."}}},
        {"no /",
         players(R"({"Command": "herald"})"),
         "TheIsland",
         "/Players/Command",
         "the plugin uses /herald",
         Severity::Error,
         {{"herald", nullptr}, {"/herald", "you: crates on."}}},
        {"a space in it",
         players(R"({"Command": "/my cmd"})"),
         "TheIsland",
         "/Players/Command",
         "the plugin uses /herald",
         Severity::Error,
         {{"/my", nullptr}, {"/herald", "you: crates on."}}},
        {"an underscore",
         players(R"({"Command": "/my_cmd"})"),
         "TheIsland",
         "/Players/Command",
         "the plugin uses /herald",
         Severity::Error,
         {{"/my_cmd", nullptr}, {"/herald", "you: crates on."}}},
        {"not text",
         players(R"({"Command": ["/x"]})"),
         "TheIsland",
         "/Players/Command",
         "is an array, not a string: the plugin uses /herald",
         Severity::Error,
         {{"/herald", "you: crates on."}}},
        {"typed in any case",
         players(R"({"Command": "/Loot2"})"),
         "TheIsland",
         "",
         nullptr,
         {},
         {{"/LOOT2", "you: crates on."}}},
        // Whether players choose at all.
        {"Enable false", players(R"({"Enable": false})"), "TheIsland", "", nullptr, {}, {{"/herald", nullptr}}},
        {"Enable not a boolean",
         players(R"({"Enable": "no"})"),
         "TheIsland",
         "/Players/Enable",
         "is a string, not a boolean: players choose, as by default, and an error line is logged at every load and "
         "reload",
         Severity::Error,
         {{"/herald", "you: crates on."}}},
        {"Players not an object",
         players("[]"),
         "TheIsland",
         "/Players",
         "is an array, not an object: the plugin uses every default (players choose with /herald, their choices kept "
         "in "
         "players.sqlite) and an error line is logged at every load and reload",
         Severity::Error,
         {{"/herald", "you: crates on."}}},
        {"Players null", players("null"), "TheIsland", "", nullptr, {}, {{"/herald", "you: crates on."}}},
        {"an unknown key",
         players(R"({"Comand": "/x", "Store": "u.sqlite"})"),
         "TheIsland",
         "/Players/Comand",
         "nearest known key: \"Command\"",
         Severity::Warning,
         {{"/x", nullptr}}},
        // Where choices are kept.
        {"a Store",
         players(R"({"Store": "kept.sqlite"})"),
         "TheIsland",
         "",
         nullptr,
         {},
         {{"/herald off crates", "You will no longer receive crates announcements."}}},
        {"a Store on a share named by its server",
         players(R"({"Store": "\\\\fileserver\\cluster\\players.sqlite"})"),
         "TheIsland",
         "/Players/Store",
         "Players → Store is on a network share, where SQLite can't keep a shared file safe: use a mariadb:// "
         "store for servers on several machines (docs/deploying.md): players' choices are kept until the server "
         "stops",
         Severity::Error,
         {{"/herald off crates", notSaved}}},
        {"a MariaDB Store with no database",
         players(R"({"Store": "mariadb://herald:secret@db.example.net"})"),
         "TheIsland",
         "/Players/Store",
         "has no /DATABASE after the host, so it names no MariaDB database: players' choices are kept until the "
         "server stops, and an error line is logged at every load and reload",
         Severity::Error,
         {{"/herald off crates", notSaved}}},
        {"a Store on a share, with slashes",
         players(R"({"Store": "//fileserver/cluster/players.sqlite"})"),
         "TheIsland",
         "/Players/Store",
         "Players → Store is on a network share",
         Severity::Error,
         {{"/herald off crates", notSaved}}},
        {"a Store on a share in Windows' long form",
         players(R"({"Store": "\\\\?\\unc\\fileserver\\cluster\\players.sqlite"})"),
         "TheIsland",
         "/Players/Store",
         "Players → Store is on a network share",
         Severity::Error,
         {{"/herald off crates", notSaved}}},
        {"a local Store in Windows' long form",
         players(R"({"Store": "\\\\?\\C:\\cluster\\players.sqlite"})"),
         "TheIsland",
         "",
         nullptr,
         {},
         {{"/herald off crates", "You will no longer receive crates announcements."}}},
        {"an empty Store",
         players(R"({"Store": ""})"),
         "TheIsland",
         "/Players/Store",
         "is empty, so it names no file: players' choices are kept until the server stops, and an error line is logged "
         "at every load and reload",
         Severity::Error,
         {{"/herald off crates", notSaved}}},
        {"a zero in the Store",
         players(R"({"Store": "a\u0000b"})"),
         "TheIsland",
         "/Players/Store",
         "holds a zero character, so it names no file: players' choices are kept until the server stops",
         Severity::Error,
         {{"/herald off crates", notSaved}}},
        {"a Store not text",
         players(R"({"Store": false})"),
         "TheIsland",
         "/Players/Store",
         "is a boolean, not a string, so it names no file: players' choices are kept until the server stops",
         Severity::Error,
         {{"/herald off crates", notSaved}}},
    };
}

// Check names the group an entry is announced in, the command players type
// and whether their choices outlast the server, and the plugin does as it says.
TEST_F(HeraldCheckAgainstPlugin, GroupsCommandAndStoreAreThePlugins) {
    for (const PlayersRow& row : PlayersRows()) {
        const std::vector<Finding> findings = Herald::CheckConfigText(row.config);
        server.WriteConfigText(row.config);
        StandIn::ResetServer();
        StandIn::SetServerDirectory(server.root.string());
        StandIn::SetMapName(row.map);
        StandIn::ConnectPlayer("Ann");
        ASSERT_TRUE(StandIn::LoadPlugin(HeraldTest::PluginPath).ok) << row.what;
        std::vector<bool> taken;
        for (const auto& [line, reply] : row.chat) {
            taken.push_back(StandIn::ChatLine("Ann", line));
        }
        std::vector<std::string> replies;
        int errorLines = 0;
        for (const StandIn::Record& record : StandIn::Records()) {
            if (record.kind == StandIn::RecordKind::Chat) {
                replies.push_back(record.text);
            }
            errorLines += record.kind == StandIn::RecordKind::Log ? 1 : 0;
        }
        StandIn::UnloadPlugin();
        const std::string what = std::string(row.what) + "\n" + Describe(findings) + ::testing::PrintToString(replies);

        ExpectCheckSaid(findings, row.path, row.says, row.severity, errorLines, what);
        std::size_t reply = 0;
        for (std::size_t i = 0; i < row.chat.size(); ++i) {
            const char* expected = row.chat[i].second;
            EXPECT_EQ(taken[i], expected != nullptr) << what << "\n" << row.chat[i].first;
            if (expected != nullptr && reply < replies.size()) {
                EXPECT_THAT(replies[reply++], HasSubstr(expected)) << what;
            }
        }
        EXPECT_EQ(reply, replies.size()) << what;
    }
}

}  // namespace
