// HeadObject answers kept for the next listing of the same objects. An object
// whose ETag, size and last-modified time are those it was listed with when
// it was answered is the same version, so its metadata (the preserved times)
// needs no new request. Only the time metadata is kept. Bounded: once full,
// it starts over. Thread-safe.
#pragma once

#include "cvn/s3/s3_operations.h"

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace cvn {

class HeadAnswerCache {
public:
    // About 30 MiB at most.
    static constexpr std::size_t DEFAULT_CAPACITY = 100000;

    explicit HeadAnswerCache(std::size_t capacity = DEFAULT_CAPACITY);

    // The answer kept for the object `listed` describes, if it is of that version.
    std::optional<s3::ObjectInfo> find(const std::string& bucket, const s3::ObjectSummary& listed) const;
    // Keeps `answer` for the object `listed` describes, when it answers that
    // very version: the same ETag (never an empty one) and size.
    void keep(const std::string& bucket, const s3::ObjectSummary& listed, const s3::ObjectInfo& answer);

private:
    struct Entry {
        std::string etag;
        std::uint64_t size = 0;
        QDateTime last_modified;
        s3::ObjectInfo answer;
    };

    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;  // by "<bucket>/<key>"
};

}  // namespace cvn
