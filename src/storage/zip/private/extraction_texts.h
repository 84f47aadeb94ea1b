// What an extraction tells the user when it refuses an archive. Each is a
// ValueError, so that the ZIP job shows it as it stands.
#pragma once

#include <QString>

namespace cvn::zip_texts {

// Thrown when the extraction reaches the member rather than while planning, so members before it
// are already written.
inline QString unsafe_pathname(const QString& member)
{
    return QStringLiteral("Unsafe pathname in ZIP: ") + member;
}

inline QString name_too_long(const QString& member)
{
    return QStringLiteral("A name in the ZIP is longer than 255 bytes: ") + member;
}

inline QString encrypted(const QString& member)
{
    return QStringLiteral("Encrypted ZIP members cannot be extracted: ") + member;
}

inline QString unknown_method(const QString& member)
{
    return QStringLiteral("The ZIP member uses a compression method that cannot be extracted: ") + member;
}

// Places are compared, not spellings: "a/b" and "a//b" count as the same name.
inline QString duplicate_name(const QString& member)
{
    return QStringLiteral("The ZIP holds this name more than once: ") + member;
}

// Also used when a member lies below a file, as "a/b" after a file "a"; the later member is the
// one named.
inline QString file_and_folder(const QString& member)
{
    return QStringLiteral("The ZIP uses this name for both a file and a folder: ") + member;
}

inline QString bad_checksum(const QString& member)
{
    return QStringLiteral("The ZIP member failed its checksum test: ") + member;
}

// Found by reading one byte past the stated size, before the part file gets its final name.
inline QString larger_than_declared(const QString& member)
{
    return QStringLiteral("The ZIP member holds more than its stated size: ") + member;
}

// Covers a member that cannot be opened, one whose data fails to decompress and one that ends
// early.
inline QString damaged_member(const QString& member)
{
    return QStringLiteral("The ZIP member is damaged: ") + member;
}

inline QString not_enough_space()
{
    return QStringLiteral("Not enough free space to extract this ZIP safely.");
}

inline QString expands_too_far()
{
    return QStringLiteral("The ZIP declares more content than an archive of its size can hold, so it is not extracted.");
}

inline QString not_a_zip()
{
    return QStringLiteral("The file is not a ZIP file.");
}

inline QString damaged_archive()
{
    return QStringLiteral("The ZIP file is damaged or incomplete.");
}

}  // namespace cvn::zip_texts
