// The local files of managed transfers: a source read at offsets by several
// threads, and a download's private part file that replaces its target only
// when complete.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace cvn::platform {
class InFlightRecord;
}

namespace cvn::s3 {

// An open local file for reading. Throws LocalFileError.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(std::string path);
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    const std::string& path() const { return path_; }
    std::uint64_t size() const { return size_; }
    // Reads up to `length` bytes at `offset`; fewer only at the end of the file. Thread-safe.
    std::size_t read_at(std::uint64_t offset, char* buffer, std::size_t length) const;

private:
    std::string path_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

// "<target>.<32 hex>.part" beside the target (unique_sibling, shortened for a
// long name), created exclusively. Writes at offsets from several threads;
// commit() renames it over the target. Until then
// the destructor removes it, so a failed download never leaves a file under the
// target's name nor harms one already there. The file is in the in-flight
// journal from before it is created until it is gone, so a killed run's part
// file is removed at the next start. Throws LocalFileError.
class PartFile {
public:
    // The file is made with `mode`, less the umask.
    explicit PartFile(std::string target, unsigned mode = 0666);
    ~PartFile();
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    const std::string& path() const { return path_; }
    void resize(std::uint64_t size);
    void write_at(std::uint64_t offset, const char* data, std::size_t length);
    // Closes the file and moves it over the target.
    void commit();

private:
    std::string target_;
    std::string path_;
    std::unique_ptr<platform::InFlightRecord> journal_entry_;
    int fd_ = -1;
    bool committed_ = false;
};

}  // namespace cvn::s3
