// The names a transfer writes when a name is taken: "Keep Both" copies and
// repeated names within one job.
#pragma once

#include "transfers/transfer_item.h"

#include <QList>
#include <QString>

#include <functional>
#include <utility>

namespace cvn {

// The name split before its last dot: ("report", ".pdf"), ("a.tar", ".gz").
// Leading dots belong to the stem, so ".bashrc" and "data" have no suffix.
std::pair<QString, QString> split_name_suffix(const QString& name);

// "Keep Both": the first of "{stem} (copy){suffix}", "{stem} (copy 2){suffix}",
// … "{stem} (copy 9999){suffix}" for which `exists` (the destination
// folder's test of one name) is false. Throws OperationError "Could not
// generate an available name for {name}" when all are taken; what `exists`
// throws passes through.
QString available_copy_name(const QString& name, const std::function<bool(const QString& candidate)>& exists);

// Eight lower-case hexadecimal digits, new on every call.
using HexSource = std::function<QString()>;
// The first eight digits of a new random UUID.
QString random_hex8();

// Within one job, every item whose destination name (its destination_name,
// else its name) equals one before it, ignoring case, gets destination_name
// "{stem} (copy {8 hex}){suffix}", so that two search results "a.txt" never
// land on one file. Letter case is ignored because the target may be a file
// system that ignores it.
void rename_repeated_destinations(QList<TransferItem>& items, const HexSource& hex = random_hex8);

}  // namespace cvn
