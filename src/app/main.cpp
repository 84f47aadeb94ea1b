#include "app/wayfold_app.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstdio>

namespace {

// Qt aborts with a long message when it has no display; say it in one line instead.
bool display_available()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty())
        return true;
    return !qgetenv("DISPLAY").isEmpty() || !qgetenv("WAYLAND_DISPLAY").isEmpty();
}

}  // namespace

int main(int argc, char** argv)
{
    if (!display_available()) {
        std::fprintf(stderr,
                     "Corvane needs a graphical display; none was found (run it under xvfb-run to use a "
                     "virtual one: xvfb-run -a ./run.sh).\n");
        return 2;
    }
    return cvn::run_corvane(argc, argv);
}
