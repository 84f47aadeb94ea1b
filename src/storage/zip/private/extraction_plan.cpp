/*
 * Turns an archive's directory into a list of planned members and refuses the archive as a whole
 * where a rule is broken. plan_extraction walks the members by index, and for each one
 * planned_member works out the path, kind, mode, size and time. PlaceClaims then checks the place
 * against those taken earlier. The declared sizes are summed along the way and compared with the
 * limits after the last member. A member's position in the list equals its archive index, which
 * the extraction uses to open it.
 */
#include "storage/zip/private/extraction_plan.h"

#include "storage/zip/archive_extraction.h"
#include "cvn/errors.h"
#include "storage/zip/private/extraction_texts.h"
#include "storage/zip/private/member_time.h"
#include "storage/zip/private/zip_archive.h"

#include <QHash>

#include <algorithm>
#include <limits>
#include <sys/stat.h>

namespace cvn::zip {
namespace {

// Setuid, setgid and sticky bits fall outside this mask, so 04755 is planned as 0755.
constexpr mode_t PERMISSION_BITS = 0777;
constexpr mode_t DEFAULT_FILE_MODE = 0666;
constexpr mode_t DEFAULT_FOLDER_MODE = 0777;

// The Unix mode in a member's external attributes; 0 when the archive was
// made elsewhere.
mode_t unix_mode(zip_t* archive, zip_uint64_t index)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (::zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0 || system != ZIP_OPSYS_UNIX)
        return 0;
    // The high half holds the Unix st_mode: 0x81A40000 gives 0100644, a regular file with mode
    // 0644.
    return mode_t(attributes >> 16);
}

// Which places below the folder the members so far have taken, and as what.
class PlaceClaims {
public:
    void claim(const PlannedMember& member)
    {
        const QList<QByteArray>& components = member.path.components;
        QByteArray key;
        // Stops before the last component, which is the member's own place: "a/b/c.txt" claims "a"
        // and "a/b" as implied folders, and fails if either is already a file.
        for (qsizetype step = 0; step + 1 < components.size(); ++step) {
            key += (step == 0 ? QByteArray() : QByteArray("/")) + components[step];
            const auto taken = claims_.constFind(key);
            if (taken == claims_.constEnd())
                claims_.insert(key, Claim::implied_folder);
            else if (*taken == Claim::file)
                throw ValueError(zip_texts::file_and_folder(member.name));
        }
        const QByteArray place = member.path.key();
        const bool folder = member.kind == PlannedMember::Kind::folder;
        const auto taken = claims_.find(place);
        if (taken == claims_.end()) {
            claims_.insert(place, folder ? Claim::folder : Claim::file);
            return;
        }
        // Both kinds of folder claim count as a folder here, so a file "a" listed after "a/b" is
        // refused just as "a/b" after a file "a" is.
        if (folder != (*taken != Claim::file))
            throw ValueError(zip_texts::file_and_folder(member.name));
        // A folder its earlier members implied may still be listed once.
        if (*taken != Claim::implied_folder)
            throw ValueError(zip_texts::duplicate_name(member.name));
        *taken = Claim::folder;
    }

private:
    enum class Claim { implied_folder, folder, file };
    QHash<QByteArray, Claim> claims_;
};

PlannedMember planned_member(zip_t* archive, zip_uint64_t index)
{
    zip_stat_t stat;
    ::zip_stat_init(&stat);
    const char* name = ::zip_get_name(archive, index, ZIP_FL_ENC_GUESS);
    if (name == nullptr || ::zip_stat_index(archive, index, 0, &stat) != 0)
        throw ValueError(zip_texts::damaged_archive());

    PlannedMember member;
    member.name = QString::fromUtf8(name);
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && stat.encryption_method != ZIP_EM_NONE)
        throw ValueError(zip_texts::encrypted(member.name));
    if ((stat.valid & ZIP_STAT_COMP_METHOD) != 0 && ::zip_compression_method_supported(stat.comp_method, 0) == 0)
        throw ValueError(zip_texts::unknown_method(member.name));

    member.path = member_path(QByteArray(name));
    const mode_t mode = unix_mode(archive, index);
    // Either sign is enough, a trailing separator or the Unix mode. A folder's size stays 0, so it
    // adds nothing to the declared total.
    if (member.path.folder || S_ISDIR(mode)) {
        member.kind = PlannedMember::Kind::folder;
        member.mode = (mode & PERMISSION_BITS) != 0 ? mode & PERMISSION_BITS : DEFAULT_FOLDER_MODE;
    } else {
        // Clamped before the conversion, since a huge unsigned size would otherwise turn negative
        // and lower the total. A member without a stated size counts as 0.
        member.size = (stat.valid & ZIP_STAT_SIZE) != 0 ? qint64(std::min<zip_uint64_t>(stat.size, std::numeric_limits<qint64>::max())) : 0;
        // A link member becomes a plain file holding its target's text,
        // never a link: an archive's link may point anywhere, and a later
        // member written through it would land there. Not executable either.
        const bool plain = !S_ISLNK(mode) && (mode & PERMISSION_BITS) != 0;
        member.mode = plain ? mode & PERMISSION_BITS : DEFAULT_FILE_MODE;
    }
    member.modified = member_modified(archive, index, stat);
    return member;
}

qint64 saturating_add(qint64 a, qint64 b)
{
    // Needs `b` to be zero or more, or the subtraction itself would overflow. The sum sticks at
    // the maximum instead of wrapping below the limits.
    return a > std::numeric_limits<qint64>::max() - b ? std::numeric_limits<qint64>::max() : a + b;
}

}  // namespace

std::vector<PlannedMember> plan_extraction(const ZipArchive& archive, qint64 free_space)
{
    std::vector<PlannedMember> members;
    members.reserve(std::size_t(archive.member_count()));
    PlaceClaims claims;
    qint64 declared = 0;
    for (int index = 0; index < archive.member_count(); ++index) {
        PlannedMember member = planned_member(archive.get(), zip_uint64_t(index));
        if (member.path.verdict == MemberPath::Verdict::too_long)
            throw ValueError(zip_texts::name_too_long(member.name));
        // Unsafe paths claim no place, as their components may be cut short, but they stay in the
        // list to keep its indexes in step with the archive.
        if (member.path.verdict == MemberPath::Verdict::inside)
            claims.claim(member);
        declared = saturating_add(declared, member.size);
        members.push_back(std::move(member));
    }
    // Dividing first tells whether the product would overflow; if so, the ceiling is the largest
    // qint64.
    const qint64 ceiling = archive.file_size() > std::numeric_limits<qint64>::max() / DEFLATE_EXPANSION_CEILING
                               ? std::numeric_limits<qint64>::max()
                               : archive.file_size() * DEFLATE_EXPANSION_CEILING;
    if (declared > ceiling)
        throw ValueError(zip_texts::expands_too_far());
    // A negative `free_space` means unknown and skips the test. With less free than the reserve
    // the allowance is 0, so just an archive that declares no bytes passes.
    if (free_space >= 0 && declared > std::max<qint64>(0, free_space - EXTRACTION_SPACE_RESERVE))
        throw ValueError(zip_texts::not_enough_space());
    return members;
}

}  // namespace cvn::zip
