// cvn_drag_source: "another program" for drag and drop tests on an X display.
//   cvn_drag_source --format <mime type> --data-file <path> [--x N --y N] [--size W H]
// Prints "ready <x> <y>" (the global centre of its drag area) once it is on
// screen, then "drag-ended <action>" after the one drag it starts, and exits 0.
#include "support/drag_source/drag_source_window.h"

#include <QApplication>
#include <QFile>
#include <QStringList>

#include <cstdio>
#include <optional>

namespace {

struct Options {
    QString format;
    QString data_file;
    QPoint position{100, 100};
    QSize size{160, 120};
};

// The command line, or nothing when it is malformed.
std::optional<Options> parse(QStringList arguments)
{
    Options options;
    bool ok = true;
    arguments.removeFirst();
    const auto take = [&] {
        ok = ok && !arguments.isEmpty();
        return ok ? arguments.takeFirst() : QString();
    };
    const auto take_number = [&] {
        bool is_number = false;
        const int value = take().toInt(&is_number);
        ok = ok && is_number;
        return value;
    };
    while (ok && !arguments.isEmpty()) {
        const QString name = arguments.takeFirst();
        if (name == QLatin1String("--format")) {
            options.format = take();
        } else if (name == QLatin1String("--data-file")) {
            options.data_file = take();
        } else if (name == QLatin1String("--x")) {
            options.position.setX(take_number());
        } else if (name == QLatin1String("--y")) {
            options.position.setY(take_number());
        } else if (name == QLatin1String("--size")) {
            const int width = take_number();
            options.size = QSize(width, take_number());
        } else {
            ok = false;
        }
    }
    if (!ok || options.format.isEmpty() || options.data_file.isEmpty() || options.size.isEmpty())
        return std::nullopt;
    return options;
}

const char* action_name(Qt::DropAction action)
{
    switch (action) {
    case Qt::CopyAction:
        return "copy";
    case Qt::MoveAction:
        return "move";
    case Qt::LinkAction:
        return "link";
    default:
        return "ignore";
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const std::optional<Options> options = parse(app.arguments());
    if (!options) {
        std::fputs("usage: cvn_drag_source --format <mime type> --data-file <path> [--x N --y N] [--size W H]\n",
                   stderr);
        return 2;
    }
    QFile data_file(options->data_file);
    if (!data_file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(options->data_file));
        return 2;
    }
    cvn::test::DragSourceWindow window(options->format, data_file.readAll());
    QObject::connect(&window, &cvn::test::DragSourceWindow::ready, [](QPoint centre) {
        std::printf("ready %d %d\n", centre.x(), centre.y());
        std::fflush(stdout);
    });
    QObject::connect(&window, &cvn::test::DragSourceWindow::drag_ended, &app, [](Qt::DropAction action) {
        std::printf("drag-ended %s\n", action_name(action));
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
    window.setGeometry(QRect(options->position, options->size));
    window.show();
    return app.exec();
}
