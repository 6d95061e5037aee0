// Players' choices: a change made in chat, a store of many loaded, and another
// server's change taken in.
//
// A chat change is answered on the game thread and handed to the store's
// worker, which commits it: the handler's time is the reply and the hand-over,
// never the disk. Each change is timed on its own; the median and the 99th
// percentile are counters, in milliseconds.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Benchmarks.h"
#include "Scenarios.h"
#include "StandIn.h"
#include "Workloads.h"
#include "players/SqliteStore.h"

namespace HeraldBench {

namespace {

double Percentile(std::vector<double> samples, double fraction) {
    if (samples.empty()) {
        return 0;
    }
    const auto at = static_cast<std::size_t>(fraction * static_cast<double>(samples.size() - 1) + 0.5);
    std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(at), samples.end());
    return samples[at];
}

void SetPercentiles(benchmark::State& state, const std::vector<double>& milliseconds) {
    state.counters["median_ms"] = Percentile(milliseconds, 0.5);
    state.counters["p99_ms"] = Percentile(milliseconds, 0.99);
    state.counters["max_ms"] = Percentile(milliseconds, 1.0);
}

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// "/herald off crates" and "/herald on crates" in turn from a connected player
// without a choice, on the server of crate-chosen (ChosenStorePlayers players
// in the store, 70 connected): every line changes a row, so every line is a
// committed transaction, and its reply is checked to say so.
//
// With a store address given, on a store of that address instead (none
// written first): a MariaDB "server" that takes connections and never
// answers, to show the chat handler never waits on it.
void RunChoiceSave(benchmark::State& state, const std::string& store) {
    nlohmann::json config = ChosenConfig();
    if (!store.empty()) {
        config["Players"] = {{"Store", store}};
    }
    PrepareServer(config.dump(2));
    constexpr int Players = 70;
    ConnectChosenPlayers(Players);
    if (store.empty()) {
        WriteChosenStore(ServerStorePath(), Players, ChosenStorePlayers);
    }
    if (!StandIn::LoadPlugin(HERALD_PLUGIN_PATH).ok) {
        state.SkipWithError("the plugin refused to load");
        return;
    }
    // Survivor3 has no choice of its own: of every seven connected players
    // on crate-chosen, the last four chose nothing.
    const std::string player = "Survivor3";
    const std::string lines[] = {"/herald off crates", "/herald on crates"};
    const std::string replies[] = {"You will no longer receive crates announcements.",
                                   "You will receive crates announcements again."};
    std::vector<double> milliseconds;
    std::size_t n = 0;
    for (auto _ : state) {
        StandIn::ClearRecords();
        const Clock::time_point start = Clock::now();
        StandIn::ChatLine(player, lines[n % 2]);
        milliseconds.push_back(MillisecondsSince(start));
        state.SetIterationTime(milliseconds.back() / 1e3);
        const std::string reply = StandIn::Records().empty() ? "" : StandIn::Records().back().text;
        if (reply != replies[n % 2]) {
            state.SkipWithError(("reply: " + reply).c_str());
            break;
        }
        ++n;
    }
    StandIn::UnloadPlugin();
    SetPercentiles(state, milliseconds);
}

// A store of about `rows` rows, written once per process in memory (tmpfs,
// where a commit costs no flush) and copied to each server that loads it.
struct WrittenStores {
    std::map<std::size_t, std::string> paths;
    ~WrittenStores() {
        for (const auto& [rows, path] : paths) {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
        }
    }
};

std::string StoreOfRows(std::size_t rows) {
    static WrittenStores stores;
    std::map<std::size_t, std::string>& written = stores.paths;
    if (const auto found = written.find(rows); found != written.end()) {
        return found->second;
    }
    const std::filesystem::path path =
        std::filesystem::path("/dev/shm") /
        ("herald-bench-" + std::to_string(::getpid()) + "-" + std::to_string(rows) + ".sqlite");
    std::filesystem::remove(path);
    // The kinds of choice StoredPlayers deals take 1.25 rows a player.
    const std::size_t made = rows == 0 ? 0 : WriteChosenStore(path.string(), 0, static_cast<int>(rows * 4 / 5));
    if (made != rows) {
        throw std::runtime_error("the store holds " + std::to_string(made) + " rows, not " + std::to_string(rows));
    }
    written[rows] = path.string();
    return path.string();
}

// Heap in use, in KiB: what the allocator has handed out and not taken back.
long HeapInUseKiB() {
    const struct mallinfo2 info = ::mallinfo2();
    return static_cast<long>((info.uordblks + info.hblkhd) / 1024);
}

// StandIn::LoadPlugin with a store of so many rows in the plugin's folder:
// the library loaded, config.json read, the store opened and read whole. Each
// load is timed on its own (the unload is not); the memory the first load
// adds, resident and on the heap, are counters in KiB.
void RunChoiceLoad(benchmark::State& state, std::size_t rows) {
    std::string source;
    try {
        source = rows == 0 ? std::string() : StoreOfRows(rows);
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return;
    }
    PrepareServer(ChosenConfig().dump(2));
    ConnectChosenPlayers(70);
    if (!source.empty()) {
        std::filesystem::copy_file(source, ServerStorePath(), std::filesystem::copy_options::overwrite_existing);
    }
    std::vector<double> milliseconds;
    bool first = true;
    for (auto _ : state) {
        const long residentBefore = StandIn::ResidentKiB();
        const long heapBefore = HeapInUseKiB();
        const Clock::time_point start = Clock::now();
        const StandIn::LoadResult loaded = StandIn::LoadPlugin(HERALD_PLUGIN_PATH);
        milliseconds.push_back(MillisecondsSince(start));
        state.SetIterationTime(milliseconds.back() / 1e3);
        if (first) {
            state.counters["rss_added_KiB"] = static_cast<double>(StandIn::ResidentKiB() - residentBefore);
            state.counters["heap_added_KiB"] = static_cast<double>(HeapInUseKiB() - heapBefore);
            first = false;
        }
        if (!loaded.ok) {
            state.SkipWithError(("the plugin refused to load: " + loaded.error).c_str());
            break;
        }
        StandIn::UnloadPlugin();
    }
    SetPercentiles(state, milliseconds);
}

// Another server of the cluster changes one player's choice, on a store of
// `rows` rows loaded by this one; the game thread's ticks until it holds the
// change (the worker reads only that player, and the tick that collects the
// read lays it over what the server holds) are timed, and the longest tick
// of each change is the iteration's time. It must not grow with the store.
void RunRemoteChange(benchmark::State& state, std::size_t rows) {
    std::string source;
    try {
        source = StoreOfRows(rows);
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return;
    }
    PrepareServer(ChosenConfig().dump(2));
    ConnectChosenPlayers(70);
    std::filesystem::copy_file(source, ServerStorePath(), std::filesystem::copy_options::overwrite_existing);
    if (!StandIn::LoadPlugin(HERALD_PLUGIN_PATH).ok) {
        state.SkipWithError("the plugin refused to load");
        return;
    }
    SqliteStore otherServer(ServerStorePath());
    const auto readNow = [] {
        StandIn::ClearRecords();
        StandIn::RconCommand("SkyCrateHerald.Status", 1);
        return !StandIn::Records().empty() &&
               StandIn::Records().back().text.find("last read 0 s ago") != std::string::npos;
    };
    std::vector<double> milliseconds;
    std::size_t n = 0;
    for (auto _ : state) {
        const std::string player = "remote-" + std::to_string(n++);
        if (otherServer.Save(RowChange{player, false, {}, {{player, "crates", false}}})) {
            state.SkipWithError("the other server could not save");
            break;
        }
        double longest = 0;
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
        do {
            const Clock::time_point start = Clock::now();
            StandIn::Wait(1);
            longest = std::max(longest, MillisecondsSince(start));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        } while (!readNow() && Clock::now() < deadline);
        milliseconds.push_back(longest);
        state.SetIterationTime(longest / 1e3);
    }
    StandIn::UnloadPlugin();
    SetPercentiles(state, milliseconds);
}

// A loopback port that takes connections into its backlog and never answers
// them: a MariaDB server that hangs.
class SilentListener {
public:
    SilentListener() {
        socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        ::bind(socket_, reinterpret_cast<sockaddr*>(&address), size);
        ::listen(socket_, 64);
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
    }
    ~SilentListener() { ::close(socket_); }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    std::string Address() const { return "mariadb://herald:pw@127.0.0.1:" + std::to_string(port_) + "/herald"; }

private:
    int socket_ = -1;
    unsigned short port_ = 0;
};

// One player's change committed by a store as its worker commits it, each
// commit timed on its own: an SQLite file on the disk the benchmarks run on
// (not tmpfs: a commit waits for its flush), or the MariaDB database of
// HERALD_BENCH_MARIADB (mariadb://USER:PASSWORD@HOST:PORT/DATABASE, a database
// of its own; scripts/mariadb-test-server.sh starts a server to point it at).
void RunCommit(benchmark::State& state, bool mariadb) {
    std::string address;
    std::filesystem::path file;
    if (mariadb) {
        const char* given = std::getenv("HERALD_BENCH_MARIADB");
        if (given == nullptr) {
            state.SkipWithError("set HERALD_BENCH_MARIADB to a MariaDB database's address");
            return;
        }
        address = given;
    } else {
        file = std::filesystem::temp_directory_path() / ("herald-bench-commit-" + std::to_string(::getpid()));
        std::filesystem::remove(file);
        address = file.string();
    }
    const std::unique_ptr<ChoiceStore> store = MakeChoiceStore(address);
    std::vector<double> milliseconds;
    std::size_t n = 0;
    for (auto _ : state) {
        const std::string player = "committed-" + std::to_string(n % 100);
        const bool off = (n++ / 100) % 2 == 0;
        const RowChange change =
            off ? RowChange{player, false, {}, {{player, "crates", false}}} : RowChange{player, false, {"crates"}, {}};
        const Clock::time_point start = Clock::now();
        if (const std::optional<std::string> failure = store->Save(change)) {
            state.SkipWithError(failure->c_str());
            break;
        }
        milliseconds.push_back(MillisecondsSince(start));
        state.SetIterationTime(milliseconds.back() / 1e3);
    }
    if (!file.empty()) {
        for (const char* suffix : {"", "-wal", "-shm"}) {
            std::error_code ignored;
            std::filesystem::remove(file.string() + suffix, ignored);
        }
    }
    SetPercentiles(state, milliseconds);
}

// The store stalled while a server runs: its SQLite file held locked by
// another server, or a MariaDB "server" that never answers. Every 50 ms of
// real time for 10 s, a player changes a choice, the timer ticks and a crate
// spawns, each timed on its own: none may wait on the store. An iteration's
// time is the longest of the three.
enum class Stall { SqliteLocked, MariadbNeverAnswers };

void RunStalledStore(benchmark::State& state, Stall stall) {
    std::optional<SilentListener> silent;
    nlohmann::json config = ChosenConfig();
    if (stall == Stall::MariadbNeverAnswers) {
        silent.emplace();
        config["Players"] = {{"Store", silent->Address()}};
    }
    PrepareServer(config.dump(2));
    constexpr int Players = 70;
    ConnectChosenPlayers(Players);
    if (stall == Stall::SqliteLocked) {
        WriteChosenStore(ServerStorePath(), Players, ChosenStorePlayers);
    }
    if (!StandIn::LoadPlugin(HERALD_PLUGIN_PATH).ok) {
        state.SkipWithError("the plugin refused to load");
        return;
    }
    sqlite3* otherServer = nullptr;
    if (stall == Stall::SqliteLocked &&
        (sqlite3_open(ServerStorePath().c_str(), &otherServer) != SQLITE_OK ||
         sqlite3_exec(otherServer, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)) {
        sqlite3_close(otherServer);
        state.SkipWithError("the store could not be locked");
        return;
    }
    StandIn::StructureSpawn crate;
    crate.name = u"SupplyCrate_Level03_C_5";
    crate.objectClass = StandIn::ObjectClass::ItemContainer;
    const std::string lines[] = {"/herald off crates", "/herald on crates"};
    std::vector<double> chat, tick, spawn;
    const auto timed = [](std::vector<double>& into, const auto& work) {
        const Clock::time_point start = Clock::now();
        work();
        into.push_back(MillisecondsSince(start));
        return into.back();
    };
    std::size_t n = 0;
    for (auto _ : state) {
        StandIn::ClearRecords();
        const double longest =
            std::max({timed(chat, [&] { StandIn::ChatLine("Survivor3", lines[n++ % 2]); }),
                      timed(tick, [] { StandIn::Wait(1); }), timed(spawn, [&] { StandIn::SpawnStructure(crate); })});
        state.SetIterationTime(longest / 1e3);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (otherServer != nullptr) {
        sqlite3_exec(otherServer, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(otherServer);
    }
    StandIn::UnloadPlugin();
    state.counters["chat_max_ms"] = Percentile(chat, 1.0);
    state.counters["tick_max_ms"] = Percentile(tick, 1.0);
    state.counters["spawn_max_ms"] = Percentile(spawn, 1.0);
}

}  // namespace

void RegisterChoices() {
    for (const Stall stall : {Stall::SqliteLocked, Stall::MariadbNeverAnswers}) {
        benchmark::RegisterBenchmark(stall == Stall::SqliteLocked ? "choice-stalled-store/sqlite-locked"
                                                                  : "choice-stalled-store/mariadb-never-answers",
                                     [=](benchmark::State& state) { RunStalledStore(state, stall); })
            ->Iterations(200)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("choice-save", [](benchmark::State& state) { RunChoiceSave(state, ""); })
        ->Iterations(1000)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("choice-save/mariadb-never-answers",
                                 [](benchmark::State& state) {
                                     const SilentListener silent;
                                     RunChoiceSave(state, silent.Address());
                                 })
        ->Iterations(1000)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    for (const bool mariadb : {false, true}) {
        benchmark::RegisterBenchmark(mariadb ? "choice-commit/mariadb" : "choice-commit/sqlite",
                                     [=](benchmark::State& state) { RunCommit(state, mariadb); })
            ->Iterations(1000)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    for (const std::size_t rows : {std::size_t{10}, std::size_t{1'000'000}}) {
        benchmark::RegisterBenchmark(("choice-remote-change/" + std::to_string(rows)).c_str(),
                                     [=](benchmark::State& state) { RunRemoteChange(state, rows); })
            ->Iterations(50)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    for (const std::size_t rows : {std::size_t{0}, std::size_t{100'000}, std::size_t{1'000'000}}) {
        benchmark::RegisterBenchmark(("choice-load/" + std::to_string(rows)).c_str(),
                                     [=](benchmark::State& state) { RunChoiceLoad(state, rows); })
            ->Iterations(20)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
}

}  // namespace HeraldBench
