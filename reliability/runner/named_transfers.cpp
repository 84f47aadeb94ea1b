// Copies and moves with a named connection on one side, run by the named
// transfer engine over every pair of sides (the local disk, the built-in
// cloud, a read/write connection) under a seeded cancel or a connection cut
// at a seeded request. Whatever the end, after it: each source is intact
// until its copy is whole; a moved source is gone only into its own Trash;
// every target file is whole or absent; no staging folder, part file or
// unfinished multipart upload is left; a fault never reads as success. A run
// killed at a seeded request is cleaned up by the next start's cleanup. The
// connection Trash's batch runs with failing entries follow
// (named_batch_trash.h).
#include "campaign_table.h"
#include "named_batch_trash.h"
#include "cvn/cloud/leftover_cleanup.h"
#include "cvn/platform/private_temp_folder.h"
#include "cvn/platform/staging_folder_name.h"
#include "storage/connections/leftover_connection_uploads.h"
#include "storage/local/local_provider.h"
#include "storage/provider_factory.h"
#include "support/fakes/scripted_progress.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/writable_connection.h"
#include "support/s3/cloud_account_server.h"
#include "transfers/named_transfer.h"

#include <QDir>
#include <QDirIterator>
#include <QMap>

#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <memory>
#include <sys/wait.h>
#include <thread>
#include <utility>
#include <unistd.h>

namespace cvn::reliability {
namespace {

// Runs seeded transfers on one shared stage and compares what lies on both sides afterwards with
// the bytes put there. The campaign function at the end only draws the plan of its cases;
// NamedStage::run later puts the source, arms the fault, runs the engine, clears the faults and
// then checks. The checks read the disk and the test servers directly, not through the engine.
// Cases share the servers, the local tree and a plain counter, so they must run one at a time. A
// kill case runs the engine in a forked child while its checks stay in the parent.
constexpr qint64 KiB = 1024;
// The campaign numbers its cases through these three in turn: 0 to 59 are cancels, 60 to 99 cuts
// and 100 to 109 kills.
constexpr int CANCELS = 60;
constexpr int CUTS = 40;
constexpr int KILLS = 10;
// Files with an odd number go into a subfolder, so a tree has three on each level. The range of
// seeded request numbers for a tree grows with this too.
constexpr int TREE_FILES = 6;
const std::string CONNECTION_BUCKET = "photos";
const std::string BUILTIN_BUCKET = "vault";

enum class Side { local, builtin, connection };

struct Pair {
    Side from;
    Side to;
    const char* name;
};

// Every pair with a connection on one side.
constexpr std::array PAIRS{Pair{Side::local, Side::connection, "local to connection"},
                           Pair{Side::connection, Side::local, "connection to local"},
                           Pair{Side::builtin, Side::connection, "built-in to connection"},
                           Pair{Side::connection, Side::builtin, "connection to built-in"},
                           Pair{Side::connection, Side::connection, "within a connection"}};

// Files by path relative to a folder, with their bytes.
using Files = QMap<QString, QByteArray>;

// The servers, local tree and provider factory that the cases share. Each case works in a numbered
// folder of its own, so files left by one are not read as another's.
class NamedStage {
public:
    NamedStage()
        : builtin_(test::S3Backend::own, {BUILTIN_BUCKET})
        , connection_(QStringLiteral("s3"))
        , providers_(builtin_.settings(), nullptr,
                     ProviderFactory::builtin(builtin_.settings(), connection_.store.get()), connection_.store.get())
        , local_(QStringLiteral("manual:named-stage"), QStringLiteral("Stage"), QStringLiteral("local"), tree_.path())
        , cloud_(QStringLiteral("cloud"), QStringLiteral("Cloud"), QStringLiteral("cloud"), builtin_.settings().username)
        , named_(connection_.store->location(*connection_.store->entry(connection_.id)))
    {
    }

    test::S3TestServer& connection_server() { return connection_.server(); }
    test::S3TestServer& builtin_server() { return *builtin_.own(); }

    // What one case does, fixed when the campaign is drawn up and copied into the case, since it
    // runs long after the drawing loop has ended.
    struct CaseSpec {
        Pair pair;
        TransferOperation operation = TransferOperation::copy;
        qint64 size = 1000;
        bool tree = false;
        // The built-in cloud's server takes the fault, else the connection's.
        bool fault_builtin = false;
        // Arms the fault, given the progress to cancel and a flag to set once
        // it hit; none for a kill.
        std::function<void(test::S3TestServer&, test::ScriptedProgress&, std::shared_ptr<std::atomic_bool>)> fault;
        // Once the fault hit, the job must fail.
        bool must_fail = false;
        // Runs the job in a child process, SIGKILLed as this request reaches
        // the faulted server; then the program's start-up cleanup runs.
        int kill_at = 0;
    };

    // Runs one case and records each broken rule in `found`. Findings do not stop it, so one case
    // can report several at once.
    void run(const CaseSpec& spec, Findings& found)
    {
        // The number goes into both the folder and the item name. The Trash is searched by item
        // name alone, so a repeated name could pass off an earlier case's item as this one's.
        const int index = ++cases_;
        const QString item = QStringLiteral("item%1").arg(index) + (spec.tree ? QString() : QStringLiteral(".bin"));
        const QString folder = QStringLiteral("c%1").arg(index);
        Files source;
        for (int file = 0; file < (spec.tree ? TREE_FILES : 1); ++file) {
            // The item name is the tree's top folder: case 11 gives "item11/f0.bin",
            // "item11/sub/f1.bin" and so on. These relative paths are also the keys that the later
            // comparisons use.
            const QString relative = spec.tree ? QStringLiteral("%1/%2f%3.bin").arg(item, file % 2 ? "sub/" : "").arg(file)
                                               : item;
            // Each file is one repeated letter, and the letters differ within a tree, so bytes
            // landing under the wrong name show up. Case 1 fills its first file with "b", the next
            // with "c".
            source.insert(relative, QByteArray(int(spec.size), char('a' + (index + file) % 26)));
        }
        for (auto file = source.begin(); file != source.end(); ++file)
            put(spec.pair.from, folder + "/src/" + file.key(), file.value());

        // Those an earlier case left are its own finding.
        const int open_before = open_uploads();
        test::ScriptedProgress progress;
        // Shared with the server's handler, which sets it when the chosen request arrives. It
        // stays false when the transfer needs fewer requests than the seeded number.
        auto hit = std::make_shared<std::atomic_bool>(false);
        if (spec.fault)
            spec.fault(spec.fault_builtin ? builtin_server() : connection_server(), progress, hit);
        TransferItem entry;
        entry.name = item;
        entry.is_dir = spec.tree;
        // Kept as a callable so that the same transfer can run here or in a forked child.
        const auto job = [&] {
            cvn::transfer(providers_, snapshot(spec.pair.from, folder + "/src"), snapshot(spec.pair.to, folder + "/dst"),
                          {entry}, spec.operation, progress, roomy());
        };
        // Empty means success in the checks below, which is why an exception without a message is
        // reported on the spot.
        QString failure;
        try {
            if (spec.kill_at)
                failure = killed_run(spec, job);
            else
                job();
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
            if (failure.isEmpty())
                found.fail(QStringLiteral("a failure without a message"));
        } catch (...) {
            ++found.crashes;
            found.fail(QStringLiteral("a throw that is no std::exception"));
        }
        // A fault whose request number was never reached would otherwise stay armed for the next
        // case on these servers. The cancel handler also refers to this call's `progress`, so it
        // must be gone before the return.
        connection_server().clear_faults();
        builtin_server().clear_faults();
        found.ending = failure.isEmpty() ? QStringLiteral("succeeded") : failure;
        // Only a fault that hit can demand a failure: a cut seeded at request 8 changes nothing in
        // a transfer that ends after five.
        if (spec.must_fail && hit->load() && failure.isEmpty())
            found.fail(QStringLiteral("a connection cut every time ended as a success"));

        // Both maps are keyed relative to their own folder, so they compare directly with
        // `source`.
        const Files left = files(spec.pair.from, folder + "/src");
        const Files landed = files(spec.pair.to, folder + "/dst");
        for (auto file = landed.begin(); file != landed.end(); ++file) {
            // Files missing at the target are fine here, as a stopped tree may have landed in
            // part. A name that is not in the source looks up as empty bytes, so a stray file with
            // content is reported as well.
            if (source.value(file.key()) != file.value()) {
                ++found.half_written;
                found.fail(QStringLiteral("“%1” at the target is not its source's bytes").arg(file.key()));
            }
        }
        // Equality of the maps covers names and bytes, so a missing, extra or altered file makes
        // this false.
        const bool copied_whole = landed == source;
        // The source may change only in a move whose copy is complete. In the other cases it must
        // still hold the same names and bytes.
        if (spec.operation == TransferOperation::copy || !copied_whole) {
            if (left != source) {
                ++found.files_lost;
                found.fail(QStringLiteral("the source changed though its copy is not whole or it was copied"));
            }
        } else if (!left.isEmpty() && left != source) {
            // A move can stop after the copy and before the source is removed, so an untouched
            // source passes. A tree with some of its files gone does not.
            ++found.files_lost;
            found.fail(QStringLiteral("a moved source is neither whole nor gone"));
        } else if (left.isEmpty() && !in_trash(spec.pair.from, item)) {
            ++found.files_lost;
            found.fail(QStringLiteral("a moved source went elsewhere than its Trash"));
        }
        if (failure.isEmpty() && !copied_whole && !spec.kill_at)
            found.fail(QStringLiteral("a success without the whole copy"));

        const QStringList staging = QDir(platform::private_temp_folder_path())
                                        .entryList({QLatin1String(platform::STAGING_FOLDER_PREFIX) + u'*'},
                                                   QDir::Dirs | QDir::Hidden);
        if (!staging.isEmpty())
            found.fail(QStringLiteral("staging folders left: %1").arg(staging.join(", ")));
        const int parts = part_files();
        found.part_files += parts;
        if (parts > 0)
            found.fail(QStringLiteral("%1 part file(s) left").arg(parts));
        // The count spans both servers, so an upload left on the side that took no fault is found
        // too.
        const int open = open_uploads() - open_before;
        found.open_uploads += open;
        if (open > 0)
            found.fail(QStringLiteral("%1 unfinished upload(s) left").arg(open));
    }

private:
    // Runs `job` in a child killed as the case's chosen request arrives, then the
    // start's cleanup of what it left; how the child ended.
    QString killed_run(const CaseSpec& spec, const std::function<void()>& job)
    {
        // The request number counts on this server alone, the one chosen to take the fault.
        test::S3TestServer& server = spec.fault_builtin ? builtin_server() : connection_server();
        // The process id is known only after the fork, but the handler must be in place before it.
        // The shared atomic hands the id over, and starts at 0 for not known yet.
        auto child = std::make_shared<std::atomic<pid_t>>(0);
        // The handler runs in the parent and can be reached before the parent has stored the id,
        // so it polls for up to 100 times 10 ms, one second.
        server.before({.nth = spec.kill_at}, [child] {
            for (int wait = 0; wait < 100 && child->load() == 0; ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ::kill(child->load(), SIGKILL);
        });
        // The answer would come after the kill.
        server.delay({.nth = spec.kill_at}, std::chrono::milliseconds(2000));
        // Only the forking thread goes on in the child, so the servers keep answering from the
        // parent's threads.
        const pid_t pid = ::fork();
        if (pid == 0) {
            // No exception may leave this block, or the child would carry on as a second runner
            // with the remaining cases. `_exit` also skips exit handlers and the flush of output
            // buffers copied from the parent.
            try {
                job();
            } catch (...) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        // Releases a handler that is already waiting for the id.
        child->store(pid);
        // Waiting for the child's end first means that the cleanup meets what a dead process left,
        // not a transfer still at work.
        int status = 0;
        ::waitpid(pid, &status, 0);
        // When the child ended before its chosen request, the kill handler is still armed. The
        // cleanup's own requests could then set it off against a process id that has already been
        // reaped.
        server.clear_faults();
        const std::atomic<bool> never{false};
        cloud::clean_up_leftovers(builtin_.settings(), never, {}, connection_upload_aborter(*connection_.store));
        if (WIFSIGNALED(status))
            return QStringLiteral("killed, then cleaned up");
        // The child may finish before the chosen request arrives. Exit status 0 then gives an
        // empty string, which the caller reads as success, and any other status a fixed text,
        // since the exception's message stays in the child.
        return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? QString() : QStringLiteral("failed in the child");
    }

    int open_uploads()
    {
        return int(connection_server().unfinished_uploads().size() + builtin_server().unfinished_uploads().size());
    }

    static NamedTransferOptions roomy()
    {
        // Reports 2 to the power of 50 bytes free for whatever folder is asked about, so the
        // outcome does not hang on how full this machine's disk is.
        NamedTransferOptions options;
        options.free_space = [](const QString&) { return qint64(1) << 50; };
        return options;
    }

    FolderSnapshot snapshot(Side side, const QString& folder) const
    {
        // The built-in side needs the bucket in front, as in "vault/c3/src", while the other two
        // take "c3/src" as it is. The connection is returned after the switch so that each path
        // has a return value.
        switch (side) {
        case Side::local:
            return {local_, folder};
        case Side::builtin:
            return {cloud_, QString::fromStdString(BUILTIN_BUCKET) + u'/' + folder};
        case Side::connection:
            break;
        }
        return {named_, folder};
    }

    // Writes straight to the disk or into the server's store, so that preparing the source does
    // not depend on the engine under test.
    void put(Side side, const QString& path, const QByteArray& bytes)
    {
        if (side == Side::local)
            tree_.make_file(path, bytes);
        else
            (side == Side::builtin ? builtin_server() : connection_server())
                .put_object(side == Side::builtin ? BUILTIN_BUCKET : CONNECTION_BUCKET, path.toStdString(),
                            bytes.toStdString());
    }

    // What is in the folder now, read past the engine. Hidden files count, and a file that cannot
    // be opened is left out and so shows up as missing.
    Files files(Side side, const QString& folder)
    {
        Files found;
        if (side == Side::local) {
            QDirIterator walk(tree_.path(folder), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (walk.hasNext()) {
                const QString path = walk.next();
                QFile file(path);
                if (file.open(QIODevice::ReadOnly))
                    found.insert(path.mid(tree_.path(folder).size() + 1), file.readAll());
            }
            return found;
        }
        test::S3TestServer& server = side == Side::builtin ? builtin_server() : connection_server();
        const std::string bucket = side == Side::builtin ? BUILTIN_BUCKET : CONNECTION_BUCKET;
        // The closing slash keeps a sibling whose name merely starts the same out of the result,
        // and is cut off with the rest: "c1/src/item1.bin" becomes "item1.bin".
        const std::string prefix = (folder + u'/').toStdString();
        for (const std::string& key : server.keys(bucket)) {
            // Keys ending in a slash stand for folders and have no counterpart in `source`, so
            // counting them would spoil the comparison.
            if (key.rfind(prefix, 0) != 0 || key.back() == '/')
                continue;
            if (const auto object = server.object(bucket, key))
                found.insert(QString::fromStdString(key.substr(prefix.size())), QByteArray::fromStdString(object->data));
        }
        return found;
    }

    // Whether the side's own Trash holds the item. The local one is matched by the end of the
    // entry's name, and the dash is part of the match; on a server the key must lie under the
    // Trash prefix and contain the item's name after a slash.
    bool in_trash(Side side, const QString& item)
    {
        if (side == Side::local) {
            const QStringList entries = QDir(LocalProvider::trash_root()).entryList(QDir::Files | QDir::Dirs);
            return std::any_of(entries.begin(), entries.end(),
                               [&](const QString& entry) { return entry.endsWith(u'-' + item); });
        }
        test::S3TestServer& server = side == Side::builtin ? builtin_server() : connection_server();
        const std::string bucket = side == Side::builtin ? BUILTIN_BUCKET : CONNECTION_BUCKET;
        const std::string name = '/' + item.toStdString();
        for (const std::string& key : server.keys(bucket)) {
            if (key.rfind(".wayfold-trash/", 0) == 0 && key.find(name) != std::string::npos)
                return true;
        }
        return false;
    }

    // Walks the whole local tree and not just the case's folder, so it also sees part files put
    // outside the target folder.
    int part_files() const
    {
        int count = 0;
        QDirIterator walk(tree_.path(), {QStringLiteral("*.part")}, QDir::Files | QDir::Hidden,
                          QDirIterator::Subdirectories);
        while (walk.hasNext()) {
            walk.next();
            ++count;
        }
        return count;
    }

    // The order of these members matters, as they are built from top to bottom: the factory needs
    // both servers' settings and the connection's store, and the local location needs the tree's
    // path.
    test::CloudAccountServer builtin_;
    test::WritableConnection connection_;
    test::TempTree tree_;
    ProviderFactory providers_;
    Location local_;
    Location cloud_;
    Location named_;
    int cases_ = 0;
};

}  // namespace

Campaign named_transfers_campaign()
{
    return {QStringLiteral("named"), QStringLiteral("12 named transfers"), [](QRandomGenerator& random) {
                // Each case holds a share of the stage, which keeps it alive after this function
                // returns and until the last case is dropped.
                auto stage = std::make_shared<NamedStage>();
                std::vector<Case> cases;
                for (int index = 0; index < CANCELS + CUTS + KILLS; ++index) {
                    const bool cancel = index < CANCELS;
                    const bool kill = index >= CANCELS + CUTS;
                    NamedStage::CaseSpec spec;
                    // Pair, operation and shape step at different rates and repeat after 20 cases.
                    // Case 67 takes pair 67 % 5 = 2, built-in to connection; 67 / 5 = 13 is odd,
                    // so it moves; 67 / 10 = 6 is even, so it is a single file.
                    spec.pair = PAIRS[std::size_t(index) % PAIRS.size()];
                    spec.operation = (index / int(PAIRS.size())) % 2 ? TransferOperation::cut : TransferOperation::copy;
                    spec.tree = (index / int(2 * PAIRS.size())) % 2 == 1;
                    // A single file past the connection's part size goes up in parts.
                    spec.size = spec.tree ? 3 * KiB : 7 * 1024 * KiB;
                    // The bound is exclusive, so a tree of six files gets a request from 1 to 24
                    // and a single file one from 1 to 8. Numbers past the transfer's last request
                    // simply never hit.
                    const int nth = 1 + int(random.bounded(spec.tree ? 3 * TREE_FILES + 6 : 8));
                    // About a quarter of the cuts last. Cancels skip this draw, so reordering the
                    // condition would shift the random sequence and change the later cases of a
                    // known seed.
                    const bool forever = !cancel && random.bounded(4) == 0;
                    // A single cut may be overcome by a retry, so only a lasting one obliges the
                    // job to fail. Kill cases arm no `fault` and never set the hit flag, so the
                    // value has no effect there.
                    spec.must_fail = forever;
                    QString fault;
                    const bool builtin_side = spec.pair.from == Side::builtin || spec.pair.to == Side::builtin;
                    // Pairs without the built-in cloud put the fault on the connection's server;
                    // the others choose between the two servers evenly.
                    spec.fault_builtin = builtin_side && random.bounded(2) == 0;
                    const QString server = spec.fault_builtin ? QStringLiteral("the built-in cloud's")
                                                              : QStringLiteral("the connection's");
                    if (kill) {
                        fault = QStringLiteral("killed as %1 request %2 arrives").arg(server).arg(nth);
                        spec.kill_at = nth;
                    } else if (cancel) {
                        fault = QStringLiteral("cancelled as %1 request %2 arrives").arg(server).arg(nth);
                        spec.fault = [nth](test::S3TestServer& at, test::ScriptedProgress& progress,
                                           std::shared_ptr<std::atomic_bool> hit) {
                            // Cancelling from inside the handler ties the cancel to a request
                            // rather than to a clock, so it falls at the same point of the request
                            // sequence on a slow or a fast machine.
                            at.before({.nth = nth}, [&progress, hit] {
                                hit->store(true);
                                progress.cancel();
                            });
                        };
                    } else {
                        fault = forever ? QStringLiteral("every request of %1 cut from request %2").arg(server).arg(nth)
                                        : QStringLiteral("%1 request %2 cut once").arg(server).arg(nth);
                        spec.fault = [nth, forever](test::S3TestServer& at, test::ScriptedProgress&,
                                                    std::shared_ptr<std::atomic_bool> hit) {
                            // Marks the same request that the next line cuts, so that `must_fail`
                            // applies only if the cut really happened.
                            at.before({.nth = nth}, [hit] { hit->store(true); });
                            // A count of 1000 reaches well beyond the transfer's own requests, so
                            // that retries are cut as well.
                            at.drop_connection({.nth = nth, .count = forever ? 1000 : 1});
                        };
                    }
                    // The label carries the pair, operation, shape and fault, so a failing case
                    // can be recognised from its name alone.
                    cases.push_back({QStringLiteral("%1 %2 of %3, %4")
                                         .arg(spec.pair.name, spec.operation == TransferOperation::cut ? "move" : "copy",
                                              spec.tree ? QStringLiteral("a tree of %1 files").arg(TREE_FILES)
                                                        : QStringLiteral("a 7 MiB file"),
                                              fault),
                                     [stage, spec](Findings& found) { stage->run(spec, found); }});
                }
                // These come last and draw from the same generator, so a change in the number of
                // draws above changes them too.
                for (Case& batch : named_batch_trash_cases(random))
                    cases.push_back(std::move(batch));
                return cases;
            }};
}

}  // namespace cvn::reliability
