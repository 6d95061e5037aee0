#pragma once
// Where the players' store is: an SQLite file, or a database on a MariaDB
// server that the servers of a cluster on several machines share. The user
// and the password of a MariaDB address are as secret as a webhook's token:
// nothing the plugin or herald shows holds them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

inline constexpr std::string_view MariadbScheme = "mariadb://";
inline constexpr std::uint16_t MariadbDefaultPort = 3306;
// Bounds of what MariaDB itself takes: a user's name and a database's.
inline constexpr std::size_t MariadbUserLimit = 80;
inline constexpr std::size_t MariadbDatabaseLimit = 64;
inline constexpr std::size_t MariadbPasswordLimit = 512;

// mariadb://USER:PASSWORD@HOST[:PORT]/DATABASE[?tls=required]
struct MariadbAddress {
    std::string user;      // percent-decoded
    std::string password;  // percent-decoded
    std::string host;      // a name or an IPv4 address, or an IPv6 one without its brackets
    std::uint16_t port = MariadbDefaultPort;
    std::string database;
    bool tlsRequired = false;
    bool operator==(const MariadbAddress&) const = default;
};

// Whether a store names a MariaDB server rather than a file: it starts with
// mariadb://, in any case.
bool NamesMariadb(std::string_view store);

// The address, or why it is none, in words that never hold the user or the
// password ("has no database after the host", ...).
std::variant<MariadbAddress, std::string> ParseMariadbAddress(std::string_view store);

// Why a store that names a MariaDB server is no address of one; none when it
// is one, or names a file.
std::optional<std::string> MariadbRefusal(std::string_view store);

// mariadb://HOST:PORT/DATABASE.
std::string ShownMariadbAddress(const MariadbAddress& address);

// A store as the log, Status, check and preview show it: a file's path as
// written, a MariaDB address as ShownMariadbAddress shows it, and one that is
// no address as mariadb://… alone.
std::string ShownStore(std::string_view store);

// Whether a text holds mariadb:// anywhere, in any case: a parse error's quote
// of such a text is left out.
bool HoldsMariadbAddress(std::string_view text);
