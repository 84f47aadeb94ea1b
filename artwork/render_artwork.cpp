// Renders one hand-written SVG source of the program's artwork into an image
// file at build time, so that no binary picture lives in the repository.
//
//   render_artwork --font <ttf>... [--set NAME=VALUE]... <source.svg> <output> <width> <height>
//
// The fonts are registered first, so lettering is drawn in the shipped font
// and never in whatever the machine would substitute. Each --set replaces
// "{{NAME}}" in the source, so one drawing serves several colourings. The
// output's suffix picks its format (".png", ".ico").
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QStringList>
#include <QSvgRenderer>

#include <cstdio>

namespace {

int fail(const QString& message)
{
    std::fprintf(stderr, "render_artwork: %s\n", qPrintable(message));
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    // A build machine has no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    QStringList arguments = QCoreApplication::arguments().mid(1);
    QList<QPair<QByteArray, QByteArray>> replacements;
    while (arguments.size() >= 2 && arguments.first().startsWith(QLatin1String("--"))) {
        const QString option = arguments.takeFirst();
        const QString value = arguments.takeFirst();
        if (option == QLatin1String("--font")) {
            if (QFontDatabase::addApplicationFont(value) < 0)
                return fail(QStringLiteral("cannot load the font %1").arg(value));
        } else if (option == QLatin1String("--set") && value.contains(QLatin1Char('='))) {
            const qsizetype split = value.indexOf(QLatin1Char('='));
            replacements.append({"{{" + value.left(split).toUtf8() + "}}", value.mid(split + 1).toUtf8()});
        } else {
            return fail(QStringLiteral("unknown option %1 %2").arg(option, value));
        }
    }
    if (arguments.size() != 4)
        return fail(QStringLiteral("expected <source.svg> <output> <width> <height>"));
    const QString source = arguments[0];
    const QString output = arguments[1];
    bool width_ok = false;
    bool height_ok = false;
    const QSize size(arguments[2].toInt(&width_ok), arguments[3].toInt(&height_ok));
    if (!width_ok || !height_ok || size.isEmpty())
        return fail(QStringLiteral("bad size %1 x %2").arg(arguments[2], arguments[3]));

    QFile file(source);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1").arg(source));
    QByteArray svg = file.readAll();
    for (const auto& [name, value] : replacements)
        svg.replace(name, value);
    if (svg.contains("{{"))
        return fail(QStringLiteral("%1 keeps a placeholder without a value").arg(source));
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return fail(QStringLiteral("%1 is no valid SVG").arg(source));

    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        renderer.render(&painter);
    }
    QImageWriter writer(output, QFileInfo(output).suffix().toLatin1());
    if (!writer.write(image.convertToFormat(QImage::Format_ARGB32)))
        return fail(QStringLiteral("cannot write %1: %2").arg(output, writer.errorString()));
    return 0;
}
