/*
 * Turns an errno from a failed local write into a message the user can act on, by searching a
 * small table row by row and returning the text of the first row that lists the number.
 */
#include "storage/connections/local_write_failure.h"

#include "cvn/platform/platform_texts.h"

#include <cerrno>
#include <initializer_list>

namespace cvn {
namespace {

struct LocalFailureRow {
    std::initializer_list<int> error_numbers;
    // Kept as a bare pointer, so it must point to text that outlives the table, such as a literal.
    const char* message;
};

// Tested in this order.
const LocalFailureRow LOCAL_FAILURES[] = {
    {{EROFS}, LOCAL_DESTINATION_READ_ONLY},
    {{EACCES, EPERM, ETXTBSY}, platform::LOCAL_DESTINATION_NOT_WRITABLE},
    {{ENOSPC, EDQUOT}, LOCAL_DESTINATION_FULL},
    {{ENOENT, ENOTDIR},
     "The local destination folder is unavailable. Choose an existing writable folder and try again."},
};

}  // namespace

std::optional<QString> local_write_failure_message(int error_number)
{
    for (const LocalFailureRow& row : LOCAL_FAILURES) {
        for (const int listed : row.error_numbers) {
            if (listed == error_number)
                return QString::fromUtf8(row.message);
        }
    }
    // EIO, for example, stands in no row and ends here.
    return std::nullopt;
}

}  // namespace cvn
