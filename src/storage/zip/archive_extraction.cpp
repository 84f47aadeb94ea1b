#include "storage/zip/archive_extraction.h"

#include "cvn/errors.h"
#include "cvn/platform/file_descriptor.h"
#include "cvn/platform/process_umask.h"
#include "cvn/platform/staged_file.h"
#include "cvn/platform/system_failure.h"
#include "storage/zip/private/extraction_plan.h"
#include "storage/zip/private/extraction_texts.h"
#include "storage/zip/private/folder_chain.h"
#include "storage/zip/private/zip_archive.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace cvn {
namespace {

using zip::FolderChain;
using zip::MemberPath;
using zip::PlannedMember;
using zip::ZipArchive;

// Bytes copied between two looks at the cancel.
constexpr qint64 MEMBER_READ_CHUNK = qint64(256) * 1024;

void set_times(int fd, time_t modified, const QString& shown)
{
    const struct timespec times[2] = {{modified, 0}, {modified, 0}};
    if (::futimens(fd, times) != 0)
        throw platform::SystemFailure::on_path(errno, shown);
}

// Copies the member into a part file beside its place and renames it there
// once its stated size is written and the checksum passed. Stops at the
// stated size: a member that holds more fails rather than grow past it.
void write_file(const ZipArchive& archive, int index, const PlannedMember& member, FolderChain& folders,
                const OperationContext& context, std::vector<char>& buffer)
{
    const QList<QByteArray>& components = member.path.components;
    const int folder = folders.reach(components.first(components.size() - 1), member.name);
    // Created with the member's mode; the kernel takes the umask off.
    platform::StagedFile part(folder, components.last(), member.name, member.mode);
    zip::MemberReader reader(archive, index, member.name);
    qint64 left = member.size;
    while (left > 0) {
        context.throw_if_cancelled();
        const qint64 got = reader.read(buffer.data(), std::min<qint64>(left, qint64(buffer.size())));
        if (got == 0)
            throw ValueError(zip_texts::damaged_member(member.name));
        if (const int error = platform::write_all(part.fd(), buffer.data(), std::size_t(got)); error != 0)
            throw platform::SystemFailure::on_path(error, member.name);
        left -= got;
    }
    // The read past the stated end finds nothing in a sound member, and it is
    // what makes libzip compare the checksum.
    char beyond = 0;
    if (reader.read(&beyond, 1) != 0)
        throw ValueError(zip_texts::larger_than_declared(member.name));
    set_times(part.fd(), member.modified, member.name);
    part.commit_no_replace();
}

// Folders get their own modes and times once everything inside is written:
// each file put in changes a folder's time, and a mode without write access
// would stop what follows. Deepest first, so a parent's mode cannot bar the
// way to its children.
void finish_folders(std::vector<const PlannedMember*> folders, FolderChain& chain)
{
    std::stable_sort(folders.begin(), folders.end(), [](const PlannedMember* a, const PlannedMember* b) {
        return a->path.components.size() > b->path.components.size();
    });
    const mode_t mask = platform::process_umask();
    for (const PlannedMember* member : folders) {
        const int fd = chain.reach(member->path.components, member->name);
        if (::fchmod(fd, member->mode & ~mask) != 0)
            throw platform::SystemFailure::on_path(errno, member->name);
        set_times(fd, member->modified, member->name);
    }
}

std::vector<PlannedMember> checked_plan(const QString& archive, std::unique_ptr<ZipArchive>& opened, qint64 free_space)
{
    try {
        opened = std::make_unique<ZipArchive>(archive, ZipArchive::Reading::checked);
    } catch (const ZipArchive::DuplicateNames&) {
        // Read again without that check, so that the plan names the member.
        opened = std::make_unique<ZipArchive>(archive, ZipArchive::Reading::lenient);
    }
    return zip::plan_extraction(*opened, free_space);
}

}  // namespace

void extract_archive(const QString& archive, const QString& folder, const ExtractionProgress& progress,
                     const OperationContext& context)
{
    extract_archive(archive, folder, progress, context, platform::system_free_space);
}

void extract_archive(const QString& archive, const QString& folder, const ExtractionProgress& progress,
                     const OperationContext& context, const platform::FreeSpace& free_space)
{
    context.throw_if_cancelled();
    std::unique_ptr<ZipArchive> opened;
    const std::vector<PlannedMember> members = checked_plan(archive, opened, free_space ? free_space(folder) : -1);

    FolderChain chain(folder);
    std::vector<char> buffer(static_cast<std::size_t>(MEMBER_READ_CHUNK));
    std::vector<const PlannedMember*> folders;
    const int count = int(members.size());
    for (int index = 0; index < count; ++index) {
        context.throw_if_cancelled();
        const PlannedMember& member = members[std::size_t(index)];
        if (member.path.verdict != MemberPath::Verdict::inside)
            throw ValueError(zip_texts::unsafe_pathname(member.name));
        if (member.kind == PlannedMember::Kind::folder) {
            chain.reach(member.path.components, member.name);
            folders.push_back(&member);
        } else {
            write_file(*opened, index, member, chain, context, buffer);
        }
        if (progress)
            progress(index + 1, count, member.name);
    }
    finish_folders(std::move(folders), chain);
}

}  // namespace cvn
