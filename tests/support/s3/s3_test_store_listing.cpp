// Listings of the S3 test server's store: objects (V1 and V2 share this) and versions.
#include "support/s3/s3_test_store.h"

namespace cvn::test::s3 {
namespace {

// substr clamps the length, so a text shorter than the prefix simply compares unequal.
bool starts_with(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// Fills one page: entries and common prefixes up to the page size.
class PageBuilder {
public:
    // Only references are kept, so request and page must outlive the builder.
    PageBuilder(const ListingRequest& request, ListingPage& page)
        : request_(request)
        , page_(page)
    {
    }

    // The common prefix this key rolls up into, or "".
    std::string common_prefix(const std::string& key) const
    {
        if (request_.delimiter.empty())
            return {};
        // The search starts behind the requested prefix, so the key must already be known to start
        // with it. With prefix "a/" and delimiter "/", "a/b/c" gives "a/b/" and "a/x" gives "".
        const std::size_t at = key.find(request_.delimiter, request_.prefix.size());
        return at == std::string::npos ? std::string() : key.substr(0, at + request_.delimiter.size());
    }

    // False (and the page marked truncated) when it is full.
    bool room()
    {
        // Ask only when there is another item to add, since a refusal marks the page truncated. A
        // page that is exactly full at the end of the listing thus stays complete.
        if (count_ < request_.max_entries)
            return true;
        page_.truncated = true;
        return false;
    }

    // True when the prefix was the last thing returned on this page.
    bool repeats(const std::string& prefix) const
    {
        // Keys are visited in order, so those sharing a common prefix are adjacent and comparing
        // with the last one is enough.
        return !page_.common_prefixes.empty() && page_.common_prefixes.back() == prefix;
    }

    void add_prefix(const std::string& prefix)
    {
        page_.common_prefixes.push_back(prefix);
        page_.next_key_marker = prefix;
        // A prefix has no version; the id left by an earlier entry would belong to another key.
        page_.next_version_marker.clear();
        ++count_;
    }

    void add_entry(const std::string& key, const Version& version, bool is_latest)
    {
        page_.entries.push_back({key, version, is_latest});
        page_.next_key_marker = key;
        page_.next_version_marker = version.version_id;
        ++count_;
    }

    // A marker that is a common prefix stands for every key under it.
    bool covered_by_marker(const std::string& key) const
    {
        const std::string& marker = request_.key_marker;
        // The size test keeps the subtraction below from wrapping around. With delimiter "/" and
        // marker "a/b/", the key "a/b/c" is skipped, as it would return "a/b/" a second time.
        return !request_.delimiter.empty() && !marker.empty() && starts_with(marker, request_.prefix)
            && marker.size() >= request_.delimiter.size()
            && marker.compare(marker.size() - request_.delimiter.size(), std::string::npos, request_.delimiter) == 0
            && starts_with(key, marker);
    }

private:
    const ListingRequest& request_;
    ListingPage& page_;
    int count_ = 0;
};

}  // namespace

ListingPage S3TestStore::list_objects(const std::string& bucket, const ListingRequest& request) const
{
    std::lock_guard lock(mutex_);
    const auto& objects = bucket_locked(bucket).objects;
    ListingPage page;
    PageBuilder builder(request, page);
    auto it = request.key_marker.empty() ? objects.lower_bound(request.prefix) : objects.upper_bound(request.key_marker);
    for (; it != objects.end(); ++it) {
        const std::string& key = it->first;
        if (!starts_with(key, request.prefix)) {
            // A marker that sorts before the prefix can start the loop on keys ahead of it, which
            // are skipped. Once a key sorts after the prefix without starting with it, no later
            // key can match.
            if (key > request.prefix)
                break;
            continue;
        }
        const Version& latest = it->second.front();
        // Hidden keys are dropped before the rollup, so a prefix holding only deleted objects is
        // not listed.
        if (latest.delete_marker || builder.covered_by_marker(key))
            continue;
        const std::string prefix = builder.common_prefix(key);
        if (!prefix.empty()) {
            // Tested before room(), so that more keys under the last prefix do not mark a full
            // page as truncated.
            if (builder.repeats(prefix))
                continue;
            if (!builder.room())
                break;
            builder.add_prefix(prefix);
            continue;
        }
        if (!builder.room())
            break;
        builder.add_entry(key, latest, true);
    }
    // The markers moved along with each item added; a complete listing returns none.
    if (!page.truncated) {
        page.next_key_marker.clear();
        page.next_version_marker.clear();
    }
    return page;
}

// Unlike list_objects, this keeps delete markers as entries and lets them produce common prefixes.
ListingPage S3TestStore::list_versions(const std::string& bucket, const ListingRequest& request) const
{
    std::lock_guard lock(mutex_);
    const auto& objects = bucket_locked(bucket).objects;
    ListingPage page;
    PageBuilder builder(request, page);
    // With a version marker the listing resumes inside the marker's key.
    auto it = request.key_marker.empty() ? objects.lower_bound(request.prefix)
        : request.version_marker.empty()  ? objects.upper_bound(request.key_marker)
                                          : objects.lower_bound(request.key_marker);
    for (; it != objects.end(); ++it) {
        const std::string& key = it->first;
        if (!starts_with(key, request.prefix)) {
            if (key > request.prefix)
                break;
            continue;
        }
        if (builder.covered_by_marker(key))
            continue;
        const std::string prefix = builder.common_prefix(key);
        if (!prefix.empty()) {
            if (builder.repeats(prefix))
                continue;
            if (!builder.room())
                break;
            builder.add_prefix(prefix);
            continue;
        }
        const auto& versions = it->second;
        std::size_t first = 0;
        // With versions v3, v2, v1 and marker v2, first stops at 1 and moves on to 2, so the page
        // resumes at v1.
        if (key == request.key_marker && !request.version_marker.empty()) {
            while (first < versions.size() && versions[first].version_id != request.version_marker)
                ++first;
            ++first;  // past the marker (or past the end when it is gone)
        }
        bool full = false;
        for (std::size_t i = first; i < versions.size(); ++i) {
            // Room is checked for each version, so a page may end in the middle of a key.
            if (!builder.room()) {
                full = true;
                break;
            }
            // The index counts from the newest version of the key, not from the resume point, so a
            // resumed page does not flag an older version as latest.
            builder.add_entry(key, versions[i], i == 0);
        }
        // The break above leaves only the version loop; this one ends the listing.
        if (full)
            break;
    }
    if (!page.truncated) {
        page.next_key_marker.clear();
        page.next_version_marker.clear();
    }
    return page;
}

}  // namespace cvn::test::s3
