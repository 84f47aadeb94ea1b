/*
 * Makes new names by putting a mark between stem and suffix, so that the suffix stays last.
 * Numbered names are tried against the caller's test; repeats within a list get random digits
 * instead, without a look at the destination.
 */
#include "transfers/transfer_names.h"

#include "cvn/errors.h"
#include "cvn/file_suffix.h"

#include <QSet>
#include <QUuid>

namespace cvn {
namespace {

constexpr int MAX_COPY_NUMBER = 9999;

}  // namespace

std::pair<QString, QString> split_name_suffix(const QString& name)
{
    const qsizetype dot = suffix_start(name);
    if (dot < 0)
        return {name, QString()};
    return {name.left(dot), name.mid(dot)};
}

QString available_copy_name(const QString& name, const std::function<bool(const QString& candidate)>& exists)
{
    const auto [stem, suffix] = split_name_suffix(name);
    for (int n = 1; n <= MAX_COPY_NUMBER; ++n) {
        // For "report.pdf" the candidates run "report (copy).pdf", "report (copy 2).pdf" and so
        // on.
        const QString mark = n == 1 ? QStringLiteral(" (copy)") : QStringLiteral(" (copy %1)").arg(n);
        const QString candidate = stem + mark + suffix;
        if (!exists(candidate))
            return candidate;
    }
    throw OperationError(QStringLiteral("Could not generate an available name for ") + name);
}

QString random_hex8()
{
    // The Id128 form has no braces or dashes, so the first eight characters are all digits.
    return QUuid::createUuid().toString(QUuid::Id128).left(8);
}

void rename_repeated_destinations(QList<TransferItem>& items, const HexSource& hex)
{
    QSet<QString> seen;
    for (TransferItem& item : items) {
        const QString key = item.destination().toCaseFolded();
        if (seen.contains(key)) {
            const auto [stem, suffix] = split_name_suffix(item.destination());
            item.destination_name = stem + QStringLiteral(" (copy ") + hex() + ')' + suffix;
        }
        // The key taken before the rename; the next line adds the new name, so a later item that
        // bears it is renamed too.
        seen.insert(key);
        seen.insert(item.destination().toCaseFolded());
    }
}

}  // namespace cvn
