/*
 * Draws a random Qt UUID and returns its bare digits.
 */
#include "cvn/pdf/identity.h"

#include <QUuid>

namespace cvn::pdf {

QString identity()
{
    return QUuid::createUuid().toString(QUuid::Id128);
}

}  // namespace cvn::pdf
