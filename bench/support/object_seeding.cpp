/*
 * Shares one atomic counter among SEED_THREADS threads, so each index is put at most once and a
 * failure keeps the threads from starting further puts.
 */
#include "object_seeding.h"

#include "bench_tools.h"

#include <atomic>
#include <exception>
#include <thread>
#include <vector>

namespace cvn::bench {
namespace {

// Enough puts in flight to keep a local server busy.
constexpr int SEED_THREADS = 16;

}  // namespace

void put_objects(const s3::S3Client& client, int count, const std::function<s3::PutObjectArgs(int index)>& args_of,
                 const char* failure)
{
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    {
        // Leaving this block joins the threads, so failed is final when read below.
        std::vector<std::jthread> threads;
        for (int t = 0; t < SEED_THREADS; ++t)
            threads.emplace_back([&] {
                for (int i = next++; i < count && !failed; i = next++) {
                    try {
                        client.put_object(args_of(i));
                    } catch (const std::exception&) {
                        // An exception leaving the thread would terminate the process.
                        failed = true;
                    }
                }
            });
    }
    if (failed)
        fail(QString::fromUtf8(failure));
}

}  // namespace cvn::bench
