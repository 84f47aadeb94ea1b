/*
 * Cuts the UTF-8 form to 15 bytes first, because pthread_setname_np refuses a longer name
 * outright.
 */
#include "cvn/platform/thread_name.h"

#include <pthread.h>

namespace cvn::platform {

namespace {
constexpr qsizetype MAX_THREAD_NAME_BYTES = 15;
}

void name_current_thread(const QString& name)
{
    const QByteArray bytes = name.toUtf8().left(MAX_THREAD_NAME_BYTES);
    pthread_setname_np(pthread_self(), bytes.constData());
}

}  // namespace cvn::platform
