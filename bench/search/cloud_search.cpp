/*
 * Fills a bucket on an s3rver process with generated objects, searches it through a SearchWindow,
 * then runs rclone over the same bucket and prints both times with their ratio. key_of decides
 * which names match and pdf_count must agree with it, because the window's row count is checked
 * against that figure before the times are printed. The server's endpoint and keys go to the
 * seeding client, to the window's account and, through the environment, to rclone.
 */
#include "cloud_search.h"

#include "bench_tools.h"
#include "object_seeding.h"
#include "search_window.h"
#include "cvn/s3/s3_client.h"
#include "support/s3/s3rver_process.h"

#include <cstdio>
#include <string>

namespace cvn::bench {
namespace {

constexpr char BUCKET[] = "bench";
constexpr double GOAL = 1.2;
// As in the generated tree: one name in 97 is a match.
constexpr int PDF_EVERY = 97;

// Folders of 1,000 objects, so that the search walks prefixes as users' buckets have them.
std::string key_of(int index)
{
    const std::string folder = "folder-" + std::to_string(index / 1000) + "/";
    if (index % PDF_EVERY != 0)
        return folder + "notes-" + std::to_string(index) + ".txt";
    // Index 0 gives report-0.pdf, 97 gives Report-97.PDF and 194 gives report-194.pdf, so both
    // spellings occur once there are 98 objects.
    return folder + (index % 2 ? "Report-" + std::to_string(index) + ".PDF" : "report-" + std::to_string(index) + ".pdf");
}

int pdf_count(int objects)
{
    // Rounds up, since index 0 is already a match: 97 objects hold one hit (0), 98 hold two (0 and
    // 97).
    return (objects + PDF_EVERY - 1) / PDF_EVERY;
}

}  // namespace

void cloud_search(const QString& work, int objects)
{
    std::printf("search a bucket of %d objects on s3rver for \"*.pdf\" (%d hits) through the window, offscreen\n",
                objects, pdf_count(objects));
    // Declared first so that it is destroyed last, after the client and the window that use its
    // endpoint.
    const test::S3rverProcess s3rver({BUCKET});
    cloud::AccountSettings account;
    account.endpoint = QString::fromStdString(s3rver.endpoint());
    account.key_id = QString::fromStdString(s3rver.key_id());
    account.app_key = QString::fromStdString(s3rver.secret());
    const auto client = s3::S3Client::create(
        s3::S3ClientSettings::built_in_account(s3rver.endpoint(), s3rver.key_id(), s3rver.secret()));
    const double seeded = seconds_of([&] {
        put_objects(
            *client, objects,
            [](int index) {
                return s3::PutObjectArgs{BUCKET, key_of(index), std::make_shared<s3::BytesBody>("x")};
            },
            "seeding the bucket failed");
    });
    std::printf("  seeded in %.1f s\n", seeded);

    test::WindowSetup setup;
    setup.account = account;
    SearchWindow window(setup, PaneId::Right, QStringLiteral("cloud"));
    // One round each: s3rver keeps no cache to warm, and a round takes a while.
    const WindowRun ours = window.search(QStringLiteral("*.pdf"));
    if (ours.rows != pdf_count(objects))
        fail(QStringLiteral("the window shows %1 of %2 hits (%3)").arg(ours.rows).arg(pdf_count(objects)).arg(ours.status));
    point_rclone_at(account.endpoint, account.key_id, account.app_key, work);
    const QByteArray remote = QByteArray("bench:") + BUCKET;
    // Without --ignore-case rclone would pass over the names ending in .PDF, which the window's
    // count includes.
    const ToolRun rclone =
        run_tool_measured({"rclone", "lsf", "-R", "--ignore-case", "--include", "*.pdf", remote.constData()});
    const double ratio = ours.seconds / rclone.seconds;
    std::printf("  ours (to the last row)   %8.3f s   longest stall %6.1f ms\n", ours.seconds, ours.longest_stall_ms);
    std::printf("  rclone lsf -R --include  %8.3f s   ratio %.2f %s\n", rclone.seconds, ratio,
                goal_at_most(ratio, GOAL).constData());
}

}  // namespace cvn::bench
