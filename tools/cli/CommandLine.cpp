#include "cli/CommandLine.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#include "check/Check.h"
#include "preview/Preview.h"
#include "run/Run.h"
#include "schema/Schema.h"
#include "serve/Serve.h"
#include "store/StoreCommand.h"

namespace Herald {

namespace {

namespace fs = std::filesystem;

constexpr int UsageStatus = 2;

fs::path ProgramPath() {
#if defined(_WIN32)
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return {};
        }
        // A full buffer means the name was cut: try again with room to spare.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
#else
    std::error_code error;
    fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : self;
#endif
}

// The plugin built beside this program; the build tree's copy otherwise.
std::string DefaultPluginPath() {
    const fs::path self = ProgramPath();
    if (!self.empty()) {
        std::error_code error;
        const fs::path beside = self.parent_path() / HERALD_PLUGIN_FILE_NAME;
        if (fs::exists(beside, error)) {
            return beside.string();
        }
    }
    return HERALD_PLUGIN_BUILD_PATH;
}

std::string OneLine(std::string text) {
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}

// What the command line gave, whichever command it names.
struct Options {
    std::string file;
    bool json = false;
    std::string plugin;
    std::string map = DefaultMap;
    std::string html;
    bool serve = false;
    int port = DefaultServePort;
    bool keys = false;
    std::string target;  // store copy's TO
};

// Digits only, as a person writes a port: CLI11 alone would also take
// "0x1f", "1e3" or "+80", and would read "080" as octal and fail.
const CLI::Validator PortNumber(
    [](const std::string& text) {
        const bool digits = !text.empty() && text.size() <= 5 && (text == "0" || text[0] != '0') &&
                            std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
        return digits && std::stoi(text) <= 65535 ? std::string() : "--port: a port is a number from 0 to 65535";
    },
    "PORT");

struct Commands {
    CLI::App* run;
    CLI::App* check;
    CLI::App* preview;
    CLI::App* schema;
    CLI::App* store;
    CLI::App* storeCopy;
};

void Describe(CLI::App& app) {
    app.set_version_flag("--version",
                         "herald " HERALD_VERSION "\nLicence: MIT. Third-party notices: THIRD-PARTY-NOTICES.txt",
                         "Print herald's version and licence and exit");
    app.require_subcommand(1);
    // On Windows CLI11 would take /path/to/file for an option /path; the
    // options are the same dashed ones everywhere.
    app.allow_windows_style_options(false);
    app.footer(
        "Examples:\n"
        "  herald run examples/scenarios/tour.json\n"
        "  herald check examples/config.json\n"
        "  herald preview examples/config.json --html preview.html\n"
        "  herald schema > config.schema.json\n"
        "  herald store copy players.sqlite mariadb://herald:PASSWORD@db.example.net/skycrateherald\n"
        "\n"
        "herald COMMAND --help lists a command's options. Formats and exit statuses: docs/scenarios.md, "
        "docs/config.md, docs/preview.md.");
}

Commands AddCommands(CLI::App& app, Options& options) {
    const std::string pluginHelp = "Plugin library to load (default: the one beside herald)";

    CLI::App* run = app.add_subcommand("run", "Play a scenario; print what players, the log and the consoles received");
    run->add_option("SCENARIO.json", options.file, "Scenario file (docs/scenarios.md)")->required();
    run->add_flag("--json", options.json, "One JSON object per line");
    run->add_option("--plugin", options.plugin, pluginHelp)->type_name("PATH");
    run->footer("Exit status: 0 the scenario ran, 1 the run failed, 2 the scenario can't be used.");

    CLI::App* check = app.add_subcommand("check", "Say what would go wrong or surprise in a config.json");
    check->add_option("CONFIG.json", options.file, "Configuration file (docs/config.md)")->required();
    check->add_flag("--json", options.json, "One JSON object per finding");
    check->footer("Exit status: 0 nothing to report, 1 warnings only, 2 errors.");

    CLI::App* preview = app.add_subcommand("preview", "Show what players would see from a config.json");
    preview->add_option("CONFIG.json", options.file, "Configuration file (docs/config.md)")->required();
    preview->add_option("--map", options.map, "Map for the structures, crates and nests of Items")
        ->capture_default_str();
    preview->add_flag("--json", options.json, "One JSON object per line");
    preview->add_option("--html", options.html, "Also write the preview as a self-contained page")->type_name("FILE");
    preview->add_option("--plugin", options.plugin, pluginHelp)->type_name("PATH");
    CLI::Option* serve =
        preview->add_flag("--serve", options.serve,
                          "Serve the page on http://127.0.0.1:PORT/ and preview again on every save, until Ctrl-C");
    serve->excludes(preview->get_option("--json"))->excludes(preview->get_option("--html"));
    preview->add_option("--port", options.port, "Port of --serve (0: a free one)")
        ->capture_default_str()
        ->check(PortNumber)
        ->needs(serve);
    preview->footer(
        "Every entry of Items is spawned once at world position (0, 0): ocean crates on Ragnarok, the rest on --map;\n"
        "each asteroid code of AsteroidGen2 on Gen2. One player receives everything. Printed: check's findings,\n"
        "the entries that send nothing and why, then run's transcript (docs/preview.md).\n"
        "Exit status as check's: 0 nothing to report, 1 warnings only, 2 errors or no such file.\n"
        "With --serve, each save's preview is printed under a rule; Ctrl-C ends herald by its signal.");

    CLI::App* schema = app.add_subcommand("schema", "Print the JSON Schema of config.json, for editors");
    schema->add_flag("--keys", options.keys, "Print the table of every key instead, as docs/config.md holds it");
    schema->footer("The same schema as examples/config.schema.json; exit status 0.");

    CLI::App* store = app.add_subcommand("store", "Work on a players' store");
    store->require_subcommand(1);
    CLI::App* copy = store->add_subcommand("copy", "Copy every player's choices from one store to another");
    copy->add_option("FROM", options.file, "An SQLite file, or mariadb://USER:PASSWORD@HOST[:PORT]/DATABASE")
        ->required();
    copy->add_option("TO", options.target, "The store to copy to, in the same forms")->required();
    copy->footer(
        "Each player of FROM gets their choices there in TO; players only in TO keep theirs, so copying again\n"
        "changes nothing. Exit status: 0 copied, 1 a store refused (not ours, or not reached), 2 an address that is\n"
        "none (docs/deploying.md).");
    return {run, check, preview, schema, store, copy};
}

int RunParsed(const Commands& commands, const Options& options, std::ostream& out, std::ostream& err) {
    const std::string pluginPath = options.plugin.empty() ? DefaultPluginPath() : options.plugin;
    if (commands.run->parsed()) {
        return RunCommand(options.file, pluginPath, options.json ? TranscriptFormat::Json : TranscriptFormat::Human,
                          out, err);
    }
    if (commands.check->parsed()) {
        return CheckCommand(options.file, options.json, out);
    }
    if (commands.storeCopy->parsed()) {
        return StoreCopyCommand(options.file, options.target, out, err);
    }
    if (commands.schema->parsed()) {
        out << (options.keys ? KeyReferenceMarkdown() : ConfigSchemaText());
        return 0;
    }
    PreviewOptions preview;
    preview.configPath = options.file;
    preview.map = options.map;
    preview.json = options.json;
    if (commands.preview->count("--html") > 0) {
        preview.htmlPath = options.html;
    }
    preview.pluginPath = pluginPath;
    if (options.serve) {
        return ServeCommand({preview, options.port}, out, err);
    }
    return PreviewCommand(preview, out, err);
}

}  // namespace

int HeraldMain(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    CLI::App app(
        "Plays scenarios through the SkyCrateHerald plugin library on a stand-in game server, checks "
        "config.json files the way the plugin reads them, and previews what players would see from one.",
        "herald");
    Describe(app);
    Options options;
    const Commands commands = AddCommands(app, options);

    // CLI11 would call a mistyped command a missing one.
    const std::array<const CLI::App*, 5> all{commands.run, commands.check, commands.preview, commands.schema,
                                             commands.store};
    if (!arguments.empty() && !arguments[0].starts_with("-") &&
        std::none_of(all.begin(), all.end(),
                     [&](const CLI::App* command) { return command->check_name(arguments[0]); })) {
        err << "herald: unknown command \"" << arguments[0] << "\" (herald --help shows the usage)\n";
        return UsageStatus;
    }
    try {
        // CLI11 takes the arguments last first.
        std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
        app.parse(reversed);
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
            return app.exit(error, out, err);  // --help or --version
        }
        err << "herald: " << OneLine(error.what()) << " (herald --help shows the usage)\n";
        return UsageStatus;
    }
    return RunParsed(commands, options, out, err);
}

}  // namespace Herald
