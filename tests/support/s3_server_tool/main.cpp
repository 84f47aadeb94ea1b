// Our S3 test server as a program of its own, for trying Corvane by hand
// against it: buckets of each kind, objects seeded with any key (also keys a
// client must not rebuild), and its faults armed from standard input while
// the program runs.
//
//   cvn_s3_test_server [--https] [--port N] [--region R] BUCKET[:MODE]...
//     MODE: unversioned (default), versioned, b2, r2
//
// It prints its endpoint, the key id and the trust file on one line each, and
// the secret only into the file named by --secret-file (0600) when given.
// Commands, one a line:
//   put BUCKET KEY TEXT       an object holding TEXT (the rest of the line)
//   fill BUCKET KEY BYTES     an object of BYTES zero bytes
//   hold [METHOD] [PARAM]     hold every such request from now on ("PUT partNumber")
//   release                   let the held requests go on
//   drop                      end them unanswered (a 500), and every later one until clear
//   fail METHOD PARAM STATUS CODE   answer such requests with this error (PARAM "-": any)
//   clear                     disarm every fault
//   log                       print the requests received so far
//   quit
#include "support/fixtures/owner_only_file.h"
#include "support/s3/held_requests.h"
#include "support/s3/s3_test_server.h"

#include <QFile>

#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using cvn::test::BucketMode;
using cvn::test::HeldRequests;
using cvn::test::RequestSelector;
using cvn::test::S3TestServer;
using cvn::test::S3TestServerOptions;

namespace {

constexpr int EVERY_REQUEST = 1 << 30;

BucketMode mode_named(const std::string& name)
{
    static const std::map<std::string, BucketMode> modes = {{"unversioned", BucketMode::unversioned},
                                                            {"versioned", BucketMode::versioned},
                                                            {"b2", BucketMode::b2_like},
                                                            {"r2", BucketMode::r2_like}};
    const auto found = modes.find(name);
    if (found == modes.end())
        throw std::runtime_error("unknown bucket mode: " + name);
    return found->second;
}

RequestSelector every(const std::string& method, const std::string& param)
{
    return {.nth = 1, .count = EVERY_REQUEST, .method = method, .query_param = param == "-" ? "" : param};
}

void write_secret(const QString& path, const std::string& secret)
{
    QFile file(path);
    if (!cvn::test::open_owner_only(file) || file.write(secret.data(), qint64(secret.size())) != qint64(secret.size()))
        throw std::runtime_error("cannot write the secret file");
}

void print_log(const S3TestServer& server)
{
    for (const auto& request : server.requests())
        std::cout << request.number << ' ' << request.method << ' ' << request.path
                  << (request.query.empty() ? "" : "?" + request.query) << ' ' << request.status << '\n';
}

class Console {
public:
    explicit Console(S3TestServer& server) : server_(server) {}

    // False once the user asked to quit.
    bool run(const std::string& line)
    {
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command == "quit")
            return false;
        if (command == "put" || command == "fill") {
            std::string bucket, key;
            words >> bucket >> key;
            std::string data;
            if (command == "put") {
                std::getline(words >> std::ws, data);
            } else {
                std::size_t size = 0;
                words >> size;
                data.assign(size, '\0');
            }
            server_.put_object(bucket, key, data);
        } else if (command == "hold") {
            std::string method, param;
            words >> method >> param;
            held_ = std::make_unique<HeldRequests>(server_, every(method, param.empty() ? "-" : param));
        } else if (command == "release" || command == "drop") {
            if (held_)
                command == "drop" ? held_->drop() : held_->release();
            held_.reset();
        } else if (command == "fail") {
            std::string method, param, code;
            int status = 0;
            words >> method >> param >> status >> code;
            server_.fail(every(method, param), status, code);
        } else if (command == "clear") {
            if (held_)
                held_->release();
            held_.reset();
            server_.clear_faults();
        } else if (command == "log") {
            print_log(server_);
        } else if (!command.empty()) {
            std::cout << "unknown command: " << command << '\n';
        }
        std::cout << "ok" << std::endl;
        return true;
    }

private:
    S3TestServer& server_;
    std::unique_ptr<HeldRequests> held_;
};

}  // namespace

int main(int argc, char** argv)
{
    try {
        S3TestServerOptions options;
        QString secret_file;
        std::vector<std::pair<std::string, BucketMode>> buckets;
        for (int i = 1; i < argc; ++i) {
            const std::string argument = argv[i];
            if (argument == "--https") {
                options.https = true;
            } else if (argument == "--port" && i + 1 < argc) {
                options.port = std::stoi(argv[++i]);
            } else if (argument == "--region" && i + 1 < argc) {
                options.region = argv[++i];
            } else if (argument == "--secret-file" && i + 1 < argc) {
                secret_file = QString::fromLocal8Bit(argv[++i]);
            } else {
                const auto colon = argument.find(':');
                buckets.emplace_back(argument.substr(0, colon),
                                     colon == std::string::npos ? BucketMode::unversioned
                                                                : mode_named(argument.substr(colon + 1)));
            }
        }
        S3TestServer server(options);
        for (const auto& [bucket, mode] : buckets)
            server.create_bucket(bucket, mode);
        if (!secret_file.isEmpty())
            write_secret(secret_file, server.secret());
        std::cout << "endpoint " << server.endpoint() << "\nkey-id " << server.key_id() << "\nca-file "
                  << server.ca_file() << std::endl;
        Console console(server);
        std::string line;
        while (std::getline(std::cin, line)) {
            if (!console.run(line))
                break;
        }
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "cvn_s3_test_server: " << error.what() << '\n';
        return 1;
    }
}
