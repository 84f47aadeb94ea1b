// Measures the OAuth drives' provider on their loopback test servers against
// curl sending the same requests (same URL, Bearer header, the test CA, the
// hosts resolved to loopback): a 1 GiB download from each service's API, and
// a OneDrive folder of 10,000 items listed over 50 pages of 200, curl
// following the next links one page after another.
//
//   bench_oauth <empty work folder> [rounds]
#include "bench_tools.h"
#include "storage/connections/connection_store.h"
#include "storage/connections/oauth/oauth_provider.h"
#include "support/fixtures/oauth_drive.h"
#include "support/fixtures/test_environment.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <string>
#include <vector>

using cvn::bench::compare;
using cvn::bench::fail;
using cvn::test::OAuthDrive;
using cvn::test::OAuthKind;

namespace {

constexpr qint64 DOWNLOAD_BYTES = qint64(1) << 30;
constexpr int FOLDER_ITEMS = 10000;
constexpr int FOLDER_PAGES = 50;
// Our speed as a share of curl's.
constexpr double DOWNLOAD_GOAL = 0.9;
// Our time as a multiple of curl's.
constexpr double LISTING_GOAL = 1.2;

// curl's fixed arguments for one drive: its trust, its hosts and a header
// file holding the Bearer token, so the token stays off the command line.
class Curl {
public:
    Curl(OAuthDrive& drive, const QString& work)
        : headers_(work + QStringLiteral("/curl-headers-") + QLatin1String(cvn::test::kind_name(drive.kind())))
    {
        QFile file(headers_);
        const QString token = drive.store().secrets(drive.id()).value(QStringLiteral("access_token"));
        if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner)
            || file.write("Authorization: Bearer " + token.toUtf8() + "\n") <= 0)
            fail("cannot write curl's header file");
        fixed_ = {"curl", "--silent", "--show-error", "--fail", "--globoff", "--cacert",
                  drive.servers().ca_file()};
        for (const cvn::s3::ResolveOverride& host : drive.servers().resolve()) {
            fixed_.push_back("--resolve");
            fixed_.push_back(host.host + ':' + std::to_string(host.port) + ':' + host.address);
        }
        header_argument_ = '@' + headers_.toStdString();
    }

    // curl -o `output` of `url`, with the token unless `anonymous`.
    void fetch(const QString& url, const QString& output, const std::vector<std::string>& extra = {},
               bool anonymous = false) const
    {
        std::vector<std::string> arguments = fixed_;
        if (!anonymous)
            arguments.insert(arguments.end(), {"-H", header_argument_});
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        arguments.insert(arguments.end(), {"-o", output.toStdString(), url.toStdString()});
        std::vector<const char*> pointers;
        for (const std::string& argument : arguments)
            pointers.push_back(argument.c_str());
        cvn::bench::run_tool(pointers);
    }

private:
    QString headers_;
    std::string header_argument_;
    std::vector<std::string> fixed_;
};

cvn::OAuthProvider& oauth(cvn::StorageProvider& provider)
{
    return dynamic_cast<cvn::OAuthProvider&>(provider);
}

void require_size(const QString& path, qint64 size)
{
    if (QFileInfo(path).size() != size)
        fail(path + " is not whole");
}

void bench_download(OAuthKind kind, const QString& work, int rounds)
{
    OAuthDrive drive(kind);
    const std::string id = drive.servers().add_generated_file(kind, QStringLiteral("large.bin"), DOWNLOAD_BYTES);
    const auto provider = drive.provider();
    const Curl curl(drive, work);
    const cvn::OAuthEndpoints endpoints = drive.servers().endpoints();
    const QString ours = work + QStringLiteral("/ours.bin");
    const QString theirs = work + QStringLiteral("/curl.bin");

    std::function<void()> fetch;
    switch (kind) {
    case OAuthKind::onedrive: {
        // The item's pre-authorised address, fetched without the token as ours is.
        const QJsonObject item = oauth(*provider).api(endpoints.graph + QStringLiteral("/v1.0/me/drive/root:/large.bin:"));
        const QString address = item.value(QStringLiteral("@microsoft.graph.downloadUrl")).toString();
        fetch = [&curl, address, theirs] { curl.fetch(address, theirs, {}, true); };
        break;
    }
    case OAuthKind::google:
        fetch = [&curl, &endpoints, id, theirs] {
            curl.fetch(endpoints.google_apis + QStringLiteral("/drive/v3/files/") + QString::fromStdString(id)
                           + QStringLiteral("?alt=media"),
                       theirs);
        };
        break;
    case OAuthKind::dropbox:
        fetch = [&curl, &endpoints, theirs] {
            curl.fetch(endpoints.dropbox_content + QStringLiteral("/2/files/download"), theirs,
                       {"--data-binary", "", "-H", "Content-Type: application/octet-stream", "-H",
                        "Dropbox-API-Arg: {\"path\": \"/large.bin\"}"});
        };
        break;
    }
    const auto result = compare(
        rounds, [&] { provider->download_file(QStringLiteral("large.bin"), ours); }, fetch);
    require_size(ours, DOWNLOAD_BYTES);
    require_size(theirs, DOWNLOAD_BYTES);
    QFile::remove(ours);
    QFile::remove(theirs);
    const double speed_ratio = result.theirs / result.ours;
    const QByteArray what = QByteArray("1 GiB download, ") + cvn::test::kind_name(kind);
    std::printf("%-28s %-24s %8.3f s   %-14s %8.3f s   speed ratio %.2f  %s\n", what.constData(),
                "download_file", result.ours, "curl -o", result.theirs, speed_ratio,
                cvn::bench::goal_at_least(speed_ratio, DOWNLOAD_GOAL).constData());
}

// curl fetching the folder's pages one after another, each next link read
// from the page before; returns how many pages it took.
int curl_pages(const Curl& curl, const QString& first, const QString& page_file)
{
    int pages = 0;
    for (QString url = first; !url.isEmpty(); ++pages) {
        curl.fetch(url, page_file);
        QFile file(page_file);
        if (!file.open(QIODevice::ReadOnly))
            fail("curl wrote no page");
        url = QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("@odata.nextLink")).toString();
    }
    return pages;
}

void bench_listing(const QString& work, int rounds)
{
    OAuthDrive drive(OAuthKind::onedrive);
    for (int index = 0; index < FOLDER_ITEMS; ++index)
        drive.servers().add_file(OAuthKind::onedrive, QStringLiteral("many/item-%1.txt").arg(index, 5, 10, QLatin1Char('0')),
                                 "x");
    const auto provider = drive.provider();
    const Curl curl(drive, work);
    const QString first = drive.servers().endpoints().graph + QStringLiteral("/v1.0/me/drive/root:/many:/children?$top=200");
    const auto result = compare(
        rounds,
        [&] {
            if (provider->list(QStringLiteral("many")).size() != FOLDER_ITEMS)
                fail("the listing is not whole");
        },
        [&] {
            if (curl_pages(curl, first, work + QStringLiteral("/page.json")) != FOLDER_PAGES)
                fail("curl did not read 50 pages");
        });
    cvn::bench::report("10,000-item OneDrive folder", "list", "curl, 50 pages", result, LISTING_GOAL);
}

}  // namespace

int main(int argc, char** argv)
{
    cvn::test::isolate_environment();
    QCoreApplication app(argc, argv);
    const auto [work, rounds] = cvn::bench::work_arguments(argc, argv, 3);
    for (const OAuthKind kind : {OAuthKind::onedrive, OAuthKind::google, OAuthKind::dropbox})
        bench_download(kind, work, rounds);
    bench_listing(work, rounds);
    return 0;
}
