// A small cache that keeps its most recently used entries and drops the least
// recently used one when it is full. GUI-thread helper; not thread-safe.
#pragma once

#include <cstddef>
#include <list>
#include <utility>

namespace cvn::ui {

template <typename Key, typename Value>
class LruCache {
public:
    explicit LruCache(std::size_t capacity) : capacity_(capacity) {}

    // The value kept for `key`, or else `make()`'s result, which is kept too
    // (an empty result as well). `make` may use this cache itself.
    template <typename Make>
    Value get(const Key& key, Make&& make)
    {
        // A linear search: the caches hold at most a few dozen entries.
        for (auto entry = entries_.begin(); entry != entries_.end(); ++entry) {
            if (entry->first == key) {
                entries_.splice(entries_.begin(), entries_, entry);
                return entries_.front().second;
            }
        }
        Value value = make();
        entries_.emplace_front(key, value);
        if (entries_.size() > capacity_)
            entries_.pop_back();
        return value;
    }

private:
    std::size_t capacity_;
    // Most recently used first.
    std::list<std::pair<Key, Value>> entries_;
};

}  // namespace cvn::ui
