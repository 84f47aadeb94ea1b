// The OAuth test servers as a program of their own, for trying the OAuth drives
// by hand and for benchmarks: seeded folders and files, faults armed from
// standard input while the program runs.
//
//   cvn_oauth_test_server [--folder KIND:PATH]... [--file KIND:PATH:BYTES]...
//                         [--big-folder KIND:PATH:ITEMS] [--rotate] [--decline]
//                         [--tokens-file FILE] [--port PORT]
//     KIND: onedrive, google, dropbox. Without any --folder, --file or
//     --big-folder, each drive gets a small fixed tree.
//
// It prints the port, the CA file, each endpoint ("endpoint <field> <url>"),
// each resolve override ("resolve <host>:<port>:127.0.0.1") and each kind's
// client id, one a line, then "ready". Tokens issued without a browser go only
// into the file named by --tokens-file (0600), a line "<kind> <access> <refresh>" each.
// Commands, one a line:
//   fail KIND API STATUS      answer such calls with this status (API: authorize,
//                             token, listing, metadata, download, any)
//   delay KIND API MS         wait this long before each answer
//   pace KIND API BYTES       send each body at this many bytes a second
//   clear                     disarm every fault
//   expire                    every access token stops working
//   decline on|off            sign-ins are declined
//   log                       print the requests received so far
//   quit
#include "support/fixtures/owner_only_file.h"
#include "support/oauth/oauth_test_servers.h"

#include <QFile>

#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using cvn::test::OAuthApi;
using cvn::test::OAUTH_KINDS;
using cvn::test::OAuthKind;
using cvn::test::OAuthSelector;
using cvn::test::OAuthTestServers;
using cvn::test::OAuthTestServersOptions;

namespace {

constexpr int EVERY_REQUEST = 1 << 30;
constexpr qint64 SAMPLE_PHOTO_BYTES = 2 * 1024 * 1024;

OAuthKind kind_named(const std::string& name)
{
    for (const OAuthKind kind : OAUTH_KINDS) {
        if (name == cvn::test::kind_name(kind))
            return kind;
    }
    throw std::runtime_error("unknown kind: " + name);
}

OAuthApi api_named(const std::string& name)
{
    static const std::map<std::string, OAuthApi> apis = {
        {"any", OAuthApi::any},           {"authorize", OAuthApi::authorize}, {"token", OAuthApi::token},
        {"listing", OAuthApi::listing},   {"metadata", OAuthApi::metadata},   {"download", OAuthApi::download}};
    const auto found = apis.find(name);
    if (found == apis.end())
        throw std::runtime_error("unknown call: " + name);
    return found->second;
}

// "KIND:rest" split at its first colon; for a file, the rest's last colon holds the size.
std::vector<std::string> parts_of(const std::string& argument, int count)
{
    std::vector<std::string> parts;
    const auto first = argument.find(':');
    const auto last = argument.rfind(':');
    if (first == std::string::npos || (count == 3 && last == first))
        throw std::runtime_error("malformed argument: " + argument);
    parts.push_back(argument.substr(0, first));
    if (count == 2) {
        parts.push_back(argument.substr(first + 1));
    } else {
        parts.push_back(argument.substr(first + 1, last - first - 1));
        parts.push_back(argument.substr(last + 1));
    }
    return parts;
}

void seed_sample(OAuthTestServers& servers)
{
    for (const OAuthKind kind : OAUTH_KINDS) {
        servers.add_file(kind, "Documents/report.txt", "Quarterly report\n");
        servers.add_folder(kind, "Documents/Archive");
        servers.add_generated_file(kind, "Photos/holiday.jpg", SAMPLE_PHOTO_BYTES);
        servers.add_file(kind, QStringLiteral("Überblick.md"), "# Notes\n");
    }
    servers.add_native_document("Documents/Plan");
}

void write_tokens(OAuthTestServers& servers, const QString& path)
{
    QFile file(path);
    if (!cvn::test::open_owner_only(file))
        throw std::runtime_error("cannot write the tokens file");
    for (const OAuthKind kind : OAUTH_KINDS) {
        const auto tokens = servers.issue_tokens(kind);
        const std::string line = std::string(cvn::test::kind_name(kind)) + ' ' + tokens.access + ' ' + tokens.refresh + '\n';
        if (file.write(line.data(), qint64(line.size())) != qint64(line.size()))
            throw std::runtime_error("cannot write the tokens file");
    }
}

void print_addresses(const OAuthTestServers& servers)
{
    const cvn::OAuthEndpoints endpoints = servers.endpoints();
    const std::pair<const char*, QString> fields[] = {
        {"microsoft_login", endpoints.microsoft_login}, {"graph", endpoints.graph},
        {"google_accounts", endpoints.google_accounts}, {"google_token", endpoints.google_token},
        {"google_apis", endpoints.google_apis},         {"dropbox_web", endpoints.dropbox_web},
        {"dropbox_api", endpoints.dropbox_api},         {"dropbox_content", endpoints.dropbox_content}};
    std::cout << "port " << servers.port() << "\nca-file " << servers.ca_file() << '\n';
    for (const auto& [name, url] : fields)
        std::cout << "endpoint " << name << ' ' << url.toStdString() << '\n';
    for (const auto& pin : servers.resolve())
        std::cout << "resolve " << pin.host << ':' << pin.port << ':' << pin.address << '\n';
    for (const OAuthKind kind : OAUTH_KINDS)
        std::cout << "client-id " << cvn::test::kind_name(kind) << ' ' << OAuthTestServers::client_id(kind) << '\n';
    std::cout << "ready" << std::endl;
}

void print_log(const OAuthTestServers& servers)
{
    // Paths only: queries and bodies carry codes and tokens.
    for (const auto& request : servers.requests())
        std::cout << request.number << ' ' << request.method << ' ' << request.host << request.path << ' '
                  << request.status << '\n';
}

// False once the user asked to quit.
bool run(OAuthTestServers& servers, const std::string& line)
{
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "quit")
        return false;
    if (command == "fail" || command == "delay" || command == "pace") {
        std::string kind, api;
        long long amount = 0;
        words >> kind >> api >> amount;
        const OAuthSelector every{.kind = kind_named(kind), .api = api_named(api), .nth = 1, .count = EVERY_REQUEST};
        if (command == "fail")
            servers.fail(every, static_cast<int>(amount), "{\"error\":\"injected\"}");
        else if (command == "delay")
            servers.delay(every, std::chrono::milliseconds(amount));
        else
            servers.pace(every, static_cast<std::uint64_t>(amount));
    } else if (command == "clear") {
        servers.clear_faults();
    } else if (command == "expire") {
        servers.expire_access_tokens();
    } else if (command == "decline") {
        std::string state;
        words >> state;
        servers.set_decline(state == "on");
    } else if (command == "log") {
        print_log(servers);
    } else if (!command.empty()) {
        std::cout << "unknown command: " << command << '\n';
    }
    std::cout << "ok" << std::endl;
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        OAuthTestServersOptions options;
        QString tokens_file;
        std::vector<std::string> folders, files, big_folders;
        for (int i = 1; i < argc; ++i) {
            const std::string argument = argv[i];
            const bool has_value = i + 1 < argc;
            if (argument == "--rotate")
                options.rotate_refresh_tokens = true;
            else if (argument == "--decline")
                options.decline = true;
            else if (argument == "--port" && has_value)
                options.port = std::stoi(argv[++i]);
            else if (argument == "--tokens-file" && has_value)
                tokens_file = QString::fromLocal8Bit(argv[++i]);
            else if (argument == "--folder" && has_value)
                folders.emplace_back(argv[++i]);
            else if (argument == "--file" && has_value)
                files.emplace_back(argv[++i]);
            else if (argument == "--big-folder" && has_value)
                big_folders.emplace_back(argv[++i]);
            else
                throw std::runtime_error("unknown argument: " + argument);
        }
        OAuthTestServers servers(options);
        for (const std::string& folder : folders) {
            const auto parts = parts_of(folder, 2);
            servers.add_folder(kind_named(parts[0]), QString::fromStdString(parts[1]));
        }
        for (const std::string& file : files) {
            const auto parts = parts_of(file, 3);
            servers.add_generated_file(kind_named(parts[0]), QString::fromStdString(parts[1]), std::stoll(parts[2]));
        }
        for (const std::string& folder : big_folders) {
            const auto parts = parts_of(folder, 3);
            const QString path = QString::fromStdString(parts[1]);
            const int items = std::stoi(parts[2]);
            for (int n = 0; n < items; ++n)
                servers.add_file(kind_named(parts[0]), path + QStringLiteral("/item-%1.txt").arg(n, 5, 10, QLatin1Char('0')),
                                 QByteArray::number(n));
        }
        if (folders.empty() && files.empty() && big_folders.empty())
            seed_sample(servers);
        if (!tokens_file.isEmpty())
            write_tokens(servers, tokens_file);
        print_addresses(servers);
        std::string line;
        while (std::getline(std::cin, line)) {
            if (!run(servers, line))
                break;
        }
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "cvn_oauth_test_server: " << error.what() << '\n';
        return 1;
    }
}
