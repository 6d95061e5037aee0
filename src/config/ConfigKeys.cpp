#include "config/ConfigKeys.h"

#include <charconv>

namespace {

using enum KeyType;
using enum KeyForm;
namespace K = Key;

constexpr std::string_view Items = "structures, nests and ocean crates";
constexpr std::string_view Asteroids = "asteroid crates on Gen2";
constexpr std::string_view ItemsOnScreen = "structures, nests and ocean crates, on-screen notifications only";
constexpr std::string_view ItemsChat = "structures, nests and ocean crates, chat lines only";
constexpr std::string_view AsteroidsOnScreen = "asteroid crates on Gen2, on-screen notifications only";
constexpr std::string_view AsteroidsChat = "asteroid crates on Gen2, chat lines only";

constexpr std::string_view MsgMeaning =
    "The message. Placeholders, each filled at its first place only: {MapName}, {Name}, {Lat}, {Lon} (structures "
    "and ocean crates), {EggLvl} (nests under their creature's key), {PrimaryResources}, {SecondaryResources} "
    "(asteroids). Empty: nothing is sent.";
constexpr std::string_view TypeMeaning =
    "\"Notification\" (exactly): an on-screen notification. \"Chat\", like any other text: a chat line.";
constexpr std::string_view TimeMeaning =
    "The display time handed to the game. A fraction is dropped (7.9 is 7), true is 1.";
constexpr std::string_view SizeMeaning = "The text scale handed to the game.";
constexpr std::string_view SenderMeaning = "The sender name shown with the line.";
constexpr std::string_view ColorMeaning =
    "\"R,G,B\", three numbers 0 to 255, red first (\"255,128,0\"), or \"Random\" for a new colour for every player. "
    "Anything else shows green; a number outside 0 to 255 keeps its low 8 bits.";

constexpr std::string_view PlayersRead = "players' choices";
constexpr std::string_view CalmRead = "structures, nests and ocean crates (MinPlayers: asteroid crates too)";
constexpr std::string_view CooldownMeaning =
    "Seconds after an announcement of this entry during which its further spawns are held and counted; when they "
    "end, one digest line tells of those held. 0: every spawn is announced.";
constexpr std::string_view GroupMeaning =
    "The group a player turns off and on with the chat command: 1 to 32 letters, digits, - and _, in any case.";

constexpr std::string_view DiscordRead = "the Discord relay";

// One row a key, laid out as a table is read: a field a line would hide the rows.
// clang-format off
constexpr ConfigKey Table[] = {
    {{K::SchemaReference}, String, Any, {}, "none", "never read by the plugin",
     "Where an editor finds this schema (\"config.schema.json\" beside the file). The plugin never reads it."},
    {{K::EnableNests}, Boolean, Any, DefaultEnableNests, "", "nests",
     "Examine structures that are not item containers (nests) too. Item containers (crates, element nodes, artifact "
     "crates, beaver dams, ocean crates) are examined whatever it says."},
    {{K::Items}, Object, ItemKeys, KeyDefault::EmptyObject(), "none: nothing is announced", Items,
     "The announced kinds, keyed by item key: a spawned object's name cut after its first \"_C_\", keeping the \"_C\" "
     "(SupplyCrate_Level03_C_5 is announced under SupplyCrate_Level03_C). A nest is announced under the key of the "
     "creature that laid it."},
    {{K::Items, K::AnyMember}, Object, Any, {}, "not announced (null too)", Items, "One announced kind."},
    {{K::Items, K::AnyMember, K::Name}, String, PlayerText, {}, "the item key", Items, "The value of {Name}."},
    {{K::Items, K::AnyMember, K::Group}, String, GroupName, {},
     "the kind its key names: crates, nodes, artifacts, dams, ocean, or nests (a nest's or a creature's key)", Items,
     GroupMeaning},
    {{K::Items, K::AnyMember, K::Cooldown}, Count, Any, {}, "Calm → Cooldown", Items, CooldownMeaning},
    {{K::Items, K::AnyMember, K::Notification}, Object, Any, {}, "none: nothing is sent", Items,
     "The message and how it is delivered. Without it, or without Msg, nothing is sent."},
    {{K::Items, K::AnyMember, K::Notification, K::Msg}, String, PlayerText, std::string_view(), "empty: nothing is sent", Items, MsgMeaning},
    {{K::Items, K::AnyMember, K::Notification, K::Type}, String, DeliveryType, DefaultType, "", Items, TypeMeaning},
    {{K::Items, K::AnyMember, K::Notification, K::Time}, Integer, Any, DefaultDisplayTime, "", ItemsOnScreen, TimeMeaning},
    {{K::Items, K::AnyMember, K::Notification, K::Size}, Number, Any, DefaultDisplaySize, "", ItemsOnScreen, SizeMeaning},
    {{K::Items, K::AnyMember, K::Notification, K::Color}, String, Color, DefaultColorText, "empty: shows green", ItemsOnScreen, ColorMeaning},
    {{K::Items, K::AnyMember, K::Notification, K::Sender}, String, PlayerText, DefaultSender, "", ItemsChat, SenderMeaning},
    {{K::AsteroidGen2}, Object, Any, {}, "none: every asteroid crate on Gen2 logs an error", Asteroids,
     "Asteroid announcements on the map Gen2. An asteroid crate is a name with \"SupplyCrate_Space_\"; it is "
     "announced when its code differs from the previous asteroid announcement's. Absent: every asteroid crate on Gen2 "
     "writes an error line to the log; {\"Enable\": false} switches them off quietly."},
    {{K::AsteroidGen2, K::Enable}, Boolean, Any, DefaultAsteroidsEnabled, "", Asteroids,
     "Switches asteroid announcements on. Then Color, Name, PrimaryResources and SecondaryResources must all be "
     "objects ({} for none)."},
    {{K::AsteroidGen2, K::Group}, String, GroupName, DefaultAsteroidGroup, "", Asteroids, GroupMeaning},
    {{K::AsteroidGen2, K::Color}, Object, Any, {}, "none", Asteroids,
     "The colour for each asteroid code: an asteroid crate's item key from its 22nd byte up to the final \"_C\" "
     "(SupplyCrate_Space_01_Metal_C gives Metal).",
     K::Enable},
    {{K::AsteroidGen2, K::Color, K::AnyMember}, String, Color, DefaultAsteroidColor, "", Asteroids, ColorMeaning},
    {{K::AsteroidGen2, K::Name}, Object, Any, {}, "none", Asteroids, "{Name} for each asteroid code.",
     K::Enable},
    {{K::AsteroidGen2, K::Name, K::AnyMember}, String, PlayerText, {}, "the asteroid code", Asteroids, "The value of {Name}."},
    {{K::AsteroidGen2, K::PrimaryResources}, Object, Any, {}, "none", Asteroids,
     "{PrimaryResources} for each asteroid code.", K::Enable},
    {{K::AsteroidGen2, K::PrimaryResources, K::AnyMember}, String, PlayerText, std::string_view(), "empty", Asteroids,
     "The value of {PrimaryResources}."},
    {{K::AsteroidGen2, K::SecondaryResources}, Object, Any, {}, "none", Asteroids,
     "{SecondaryResources} for each asteroid code.", K::Enable},
    {{K::AsteroidGen2, K::SecondaryResources, K::AnyMember}, String, PlayerText, std::string_view(), "empty", Asteroids,
     "The value of {SecondaryResources}."},
    {{K::AsteroidGen2, K::Notification}, Object, Any, {}, "none: nothing is sent", Asteroids,
     "The asteroid message and its delivery. Its colour is the code's, from AsteroidGen2 → Color."},
    {{K::AsteroidGen2, K::Notification, K::Msg}, String, PlayerText, std::string_view(), "empty: nothing is sent", Asteroids, MsgMeaning},
    {{K::AsteroidGen2, K::Notification, K::Type}, String, DeliveryType, DefaultType, "", Asteroids,
     TypeMeaning},
    {{K::AsteroidGen2, K::Notification, K::Time}, Integer, Any, DefaultDisplayTime, "", AsteroidsOnScreen, TimeMeaning},
    {{K::AsteroidGen2, K::Notification, K::Size}, Number, Any, DefaultDisplaySize, "", AsteroidsOnScreen, SizeMeaning},
    {{K::AsteroidGen2, K::Notification, K::Color}, NoEffect, Any, {}, "the code's colour", Asteroids,
     "Has no effect: each asteroid announcement takes its colour from AsteroidGen2 → Color for its code."},
    {{K::AsteroidGen2, K::Notification, K::Sender}, String, PlayerText, DefaultSender, "", AsteroidsChat,
     SenderMeaning},
    {{K::Calm}, Object, Any, KeyDefault::EmptyObject(), "", CalmRead,
     "Keeps a busy server calm: a minimum of players before anything is announced, and cooldowns whose held "
     "spawns are told of in one digest line."},
    {{K::Calm, K::MinPlayers}, Count, Any, DefaultMinPlayers, "", CalmRead,
     "While fewer players are connected, a spawn is not announced (it is counted as held; no digest follows)."},
    {{K::Calm, K::Cooldown}, Count, Any, DefaultCooldown, "", Items,
     "The cooldown in seconds of every Items entry without a Cooldown of its own."},
    {{K::Calm, K::Digest}, String, PlayerText, DefaultDigest, "", Items,
     "The digest line sent when a cooldown ends with spawns held, through the entry's own delivery. Placeholders: "
     "{Count} (spawns held), {Name}, {MapName}, {Lat} and {Lon} of the latest held spawn."},
    {{K::Players}, Object, Any, KeyDefault::EmptyObject(), "", PlayersRead,
     "Players choose which groups of announcements they receive, with a chat command; their choices are kept in a "
     "store that every server of a cluster can share."},
    {{K::Players, K::Enable}, Boolean, Any, DefaultPlayersEnabled, "", PlayersRead,
     "false: no chat command, no store, and every player receives every announcement."},
    {{K::Players, K::Command}, String, ChatCommand, DefaultChatCommand, "", PlayersRead,
     "The chat command: a / then 1 to 32 letters or digits, typed in any case."},
    {{K::Players, K::Store}, String, FilePath, DefaultStore, "", PlayersRead,
     "Where the players' choices are kept: an SQLite file, by a path relative to the plugin's folder or absolute, "
     "which the servers of one machine share when they name one file on its own disk; or "
     "mariadb://USER:PASSWORD@HOST[:PORT]/DATABASE[?tls=required], a database that servers on several machines "
     "share. The user and the password are secret: the plugin and herald show only the host, port and database."},
    {{K::Discord}, Object, Any, {}, "none: nothing is relayed", DiscordRead,
     "Relays announcements and digests to a Discord channel through its webhook, as players read them, without "
     "making the game wait and following Discord's rate limits."},
    {{K::Discord, K::Webhook}, String, WebhookUrl, {}, "none: nothing is relayed", DiscordRead,
     "The webhook's address as Discord gives it, https://HOST/api/webhooks/ID/TOKEN with at most ?thread_id=ID, "
     "or http:// to a loopback address only, for a relay of one's own. A secret: the plugin and herald show only "
     "its host."},
    {{K::Discord, K::Groups}, TextList, GroupName, {}, "every group", DiscordRead,
     "The groups whose announcements are relayed, by name in any case."},
    {{K::Discord, K::Thread}, String, DiscordId, {}, "the webhook's channel", DiscordRead,
     "The id of a thread, or of a forum post, in the webhook's channel, where the posts go: 17 to 20 digits, as a "
     "text. Not beside a webhook address that names its thread (?thread_id=)."},
    {{K::Discord, K::Mention}, TextList, DiscordId, {}, "no one", DiscordRead,
     "The roles each post names before its lines, so that their members are pinged: at most 5 role ids, each a text "
     "of 17 to 20 digits. A post of digests alone pings no one; nothing a template writes ever pings."},
    {{K::Discord, K::Username}, String, PlayerText, DefaultUsername, "", DiscordRead,
     "The name the posts appear under. Placeholder: {MapName}."},
};
// clang-format on

}  // namespace

std::span<const ConfigKey> ConfigKeys() { return Table; }

const ConfigKey* FindConfigKey(std::string_view pointer) {
    for (const ConfigKey& key : Table) {
        if (key.Pointer() == pointer) {
            return &key;
        }
    }
    return nullptr;
}

std::vector<std::string_view> KeyNamesUnder(std::string_view pointer) {
    std::vector<std::string_view> names;
    for (const ConfigKey& key : Table) {
        const std::string_view at = key.Pointer();
        if (at.size() > pointer.size() + 1 && at.starts_with(pointer) && at[pointer.size()] == '/') {
            const std::string_view name = at.substr(pointer.size() + 1);
            if (name.find('/') == std::string_view::npos && name != Key::AnyMember) {
                names.push_back(name);
            }
        }
    }
    return names;
}

std::string_view TypeName(KeyType type) {
    switch (type) {
        case Boolean:
            return "boolean";
        case Object:
            return "object";
        case String:
            return "string";
        case Number:
            return "number";
        case Integer:
            return "integer";
        case Count:
            return "integer";
        case TextList:
            return "array";
        case NoEffect:
            return "ignored";
    }
    return {};
}

std::span<const std::string_view> AsteroidCodeMaps() {
    static const std::vector<std::string_view> maps = [] {
        const std::string parent(KeyPointer{Key::AsteroidGen2}.View());
        std::vector<std::string_view> names = KeyNamesUnder(parent);
        std::erase_if(names, [&](std::string_view name) {
            return FindConfigKey(parent + "/" + std::string(name) + "/" + std::string(Key::AnyMember)) == nullptr;
        });
        return names;
    }();
    return maps;
}

std::string KeyDefault::Text() const {
    switch (kind_) {
        case Kind::None:
            return {};
        case Kind::Boolean:
            return boolean_ ? "true" : "false";
        case Kind::Integer:
            return std::to_string(integer_);
        case Kind::Number: {
            char text[32];
            const std::to_chars_result written = std::to_chars(text, text + sizeof text, number_);
            return std::string(text, written.ptr);
        }
        case Kind::Text:
            return std::string(text_);
        case Kind::EmptyObject:
            return "{}";
    }
    return {};
}
