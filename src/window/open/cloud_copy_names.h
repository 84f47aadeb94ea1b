// Where a cloud file opened on this machine is copied. Each cloud file has a
// folder of its own, named by a key of its connection and path, so copies of
// two files never meet; the copy's name comes from the row's name, made safe
// for the local disk.
#pragma once

#include <QString>

namespace cvn {

// Below the private temporary folder.
inline constexpr char PREVIEW_FOLDER[] = "Wayfold/Preview";

// The folder that holds every preview copy, whether made yet or not.
QString preview_folder_path();

// The folder of the editable copies: documents the user works on, kept with
// the user's local data rather than in the temporary folder or beside the
// settings. Each opening gets "<key>/<32 hex>/" below it.
QString edit_copies_root();

// The longest copy name in UTF-8 bytes: its part file ("." + 32 hex + ".part"
// more) must still fit a Linux file name of 255 bytes.
inline constexpr int MAX_COPY_NAME_BYTES = 255 - 38;

// The first 20 hex digits of the SHA-256 of "{connection id}|{cloud path}".
QString copy_folder_key(const QString& connection_id, const QString& cloud_path);

// The last "/" or "\" part of `display_name`, with < > : " / \ | ? * and
// U+0000 to U+001F turned into "_", outer white space and trailing dots and
// blanks removed, and a name longer than MAX_COPY_NAME_BYTES shortened at a
// character boundary, its suffix kept. An empty result, or one whose part
// before the first dot is a device name (AUX, CON, NUL, PRN, COM1 to COM4,
// LPT1 to LPT4, any case), becomes "cloud-file-" + the first 8 hex digits of
// the SHA-256 of "{connection id}|{cloud path}". The result is never empty,
// "." nor "..", and holds no "/".
QString local_copy_name(const QString& display_name, const QString& connection_id, const QString& cloud_path);

}  // namespace cvn
