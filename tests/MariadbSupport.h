#pragma once
// The tests' own MariaDB server (scripts/mariadb-test-server.sh, which ctest
// starts before any test named Mariadb… and stops after the last). A test
// that needs it fails when it is not running, never skips.

#include <string>
#include <vector>

namespace HeraldTest {

// mariadb://USER:PASSWORD@127.0.0.1:PORT/herald_test_NAME, a database made
// anew and empty for each call.
std::string FreshMariadbDatabase(const std::string& name);

// Runs statements in the database of an address as its user, as an admin's
// own tool would; the rows of the last, each as its fields joined by ','.
// Fails the test on an error.
std::vector<std::string> RunMariadb(const std::string& address, const std::string& sql);

// A MariaDB server of one test's own, for a test that kills it, which the
// others sharing the tests' server must not see: started in a folder of its
// own, stopped and removed at the end.
class PrivateMariadbServer {
public:
    PrivateMariadbServer();
    ~PrivateMariadbServer();
    PrivateMariadbServer(const PrivateMariadbServer&) = delete;
    PrivateMariadbServer& operator=(const PrivateMariadbServer&) = delete;

    // As FreshMariadbDatabase, on this server.
    std::string FreshDatabase(const std::string& name) const;
    // Killed with SIGKILL, as a crash would, and started again on its port.
    void Kill() const;
    void Restart() const;

private:
    std::string folder_;
};

}  // namespace HeraldTest
