// One Drive file as a download needs it.
#pragma once

#include <QString>

namespace cvn {

struct GoogleFile {
    QString id;
    QString mime;
};

}  // namespace cvn
