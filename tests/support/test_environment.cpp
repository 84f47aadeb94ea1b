/*
 * Swaps the environment a process inherited for a private one: matching variables are removed
 * first, then a temporary folder is made and the home and configuration variables are pointed into
 * it. A function-local static owns that folder, so it lasts until the statics are destroyed at
 * exit, and sandbox_root() reads the same object. The change has to come before other threads run,
 * because setenv and unsetenv must not race with getenv.
 */
#include "support/test_environment.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace cvn::test {
namespace {

std::unique_ptr<QTemporaryDir>& sandbox()
{
    static std::unique_ptr<QTemporaryDir> dir;
    return dir;
}

bool is_cleared(const std::string& name)
{
    static const char* const prefixes[] = {"B2_", "AWS_"};
    for (const char* prefix : prefixes) {
        // Searching from position 0 matches a prefix only: B2_KEY is cleared, MY_B2_KEY is not.
        if (name.rfind(prefix, 0) == 0)
            return true;
    }
    static const char* const names[] = {
        "CLOUD_USERNAME", "CURL_CA_BUNDLE", "SSL_CERT_FILE", "SSL_CERT_DIR", "REQUESTS_CA_BUNDLE",
        "NODE_EXTRA_CA_CERTS", "http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy",
        "ALL_PROXY", "ftp_proxy", "FTP_PROXY", "no_proxy", "NO_PROXY", "XDG_RUNTIME_DIR",
        "USERPROFILE", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS"};
    for (const char* cleared : names) {
        if (name == cleared)
            return true;
    }
    return false;
}

void set(const char* name, const QString& value)
{
    ::setenv(name, QFile::encodeName(value).constData(), 1);
}

}  // namespace

void isolate_environment()
{
    // Names are collected first, since unsetenv() rearranges the array that this loop walks.
    std::vector<std::string> doomed;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text(*entry);
        const std::string name = text.substr(0, text.find('='));
        if (is_cleared(name))
            doomed.push_back(name);
    }
    for (const auto& name : doomed)
        ::unsetenv(name.c_str());

    sandbox() = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/cvn-test-XXXXXX");
    const QString root = sandbox()->path();
    const QString home = root + "/home";
    for (const char* sub : {"/home", "/home/.config", "/home/.local/share", "/home/.cache",
                            "/localappdata", "/appdata"})
        QDir().mkpath(root + sub);
    set("HOME", home);
    set("XDG_CONFIG_HOME", home + "/.config");
    set("XDG_DATA_HOME", home + "/.local/share");
    set("XDG_CACHE_HOME", home + "/.cache");
    set("LOCALAPPDATA", root + "/localappdata");
    set("APPDATA", root + "/appdata");
    set("CVN_PREFERENCES_PATH", home + "/.config/Corvane/preferences.json");
    // A platform set from outside is kept; run_under_virtual_display() needs this to give its
    // child xcb.
    if (!std::getenv("QT_QPA_PLATFORM"))
        set("QT_QPA_PLATFORM", QStringLiteral("offscreen"));
}

QString sandbox_root()
{
    // Empty until isolate_environment() has run.
    return sandbox() ? sandbox()->path() : QString();
}

}  // namespace cvn::test
