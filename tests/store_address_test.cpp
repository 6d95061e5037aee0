// Players → Store as a MariaDB address: what is read from it, what is refused
// and why, and what the log and Status show of it.

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "config/StoreAddress.h"

namespace {

struct AddressCase {
    const char* written;
    // The refusal's words, or none when it is read.
    const char* refusal;
    MariadbAddress read = {};
    const char* shown = nullptr;
};

TEST(StoreAddress, IsReadOrRefusedAndShownWithoutItsUserOrPassword) {
    const std::string tooLongUser(MariadbUserLimit + 1, 'u');
    const AddressCase cases[] = {
        {"mariadb://herald:s3cret@db.example.net/herald",
         nullptr,
         {"herald", "s3cret", "db.example.net", 3306, "herald", false},
         "mariadb://db.example.net:3306/herald"},
        // The scheme in any case; a port; TLS required.
        {"MariaDB://herald:pw@10.0.0.5:3307/store_1?tls=required",
         nullptr,
         {"herald", "pw", "10.0.0.5", 3307, "store_1", true},
         "mariadb://10.0.0.5:3307/store_1"},
        // Percent escapes in the user and the password; an '@' and a '/' left
        // unescaped in the password end at the last '@'.
        {"mariadb://her%61ld:p%40ss%2Fw%25@[::1]/db",
         nullptr,
         {"herald", "p@ss/w%", "::1", 3306, "db", false},
         "mariadb://[::1]:3306/db"},
        {"mariadb://herald:p@ss/w@host/db",
         nullptr,
         {"herald", "p@ss/w", "host", 3306, "db", false},
         "mariadb://host:3306/db"},
        {"mariadb://herald@host/db", nullptr, {"herald", "", "host", 3306, "db", false}, "mariadb://host:3306/db"},
        // Refused, and so shown as mariadb://… alone.
        {"mariadb://host/db", "has no USER:PASSWORD@ before the host"},
        {"mariadb://:secret@host/db", "has no user, or one longer than 80 bytes or holding a control character"},
        {"mariadb://herald:secret@host", "has no /DATABASE after the host"},
        {"mariadb://herald:secret@host/my-db", "has no database, or one not of 1 to 64 letters, digits, '_' and '$'"},
        {"mariadb://herald:secret@ho st/db", "has no host, or one not written in letters, digits, '-', '_' and '.'"},
        {"mariadb://herald:secret@[fe80::1%eth0]/db", "has a host in [ ] that is not an IPv6 address"},
        {"mariadb://herald:secret@host:65536/db", "has a port that is not a number from 1 to 65535"},
        {"mariadb://herald:secret@host:secret/db", "has a port that is not a number from 1 to 65535"},
        {"mariadb://herald:secret@host/db?tls=preferred", "has a query other than ?tls=required"},
        {"mariadb://herald:sec%2@host/db",
         "has a % in its user or password that is not % and two hexadecimal digits, or is %00"},
        {"mariadb://herald:sec%00ret@host/db",
         "has a % in its user or password that is not % and two hexadecimal digits, or is %00"},
        {nullptr, "has no user, or one longer than 80 bytes or holding a control character"},
    };
    for (const AddressCase& c : cases) {
        const std::string written = c.written ? c.written : "mariadb://" + tooLongUser + ":pw@host/db";
        const auto parsed = ParseMariadbAddress(written);
        if (c.refusal) {
            ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << written;
            EXPECT_EQ(std::get<std::string>(parsed), c.refusal) << written;
            EXPECT_EQ(MariadbRefusal(written), c.refusal) << written;
        } else {
            ASSERT_TRUE(std::holds_alternative<MariadbAddress>(parsed))
                << written << ": " << std::get<std::string>(parsed);
            EXPECT_EQ(std::get<MariadbAddress>(parsed), c.read) << written;
            EXPECT_EQ(MariadbRefusal(written), std::nullopt) << written;
        }
        EXPECT_EQ(ShownStore(written), c.refusal ? "mariadb://…" : c.shown) << written;
    }
    // A file's path is shown as written and is no address to refuse.
    EXPECT_EQ(ShownStore("cluster/players.sqlite"), "cluster/players.sqlite");
    EXPECT_EQ(MariadbRefusal("cluster/players.sqlite"), std::nullopt);
}

}  // namespace
