// Build tool: renders an SVG picture to square PNG files, one per size, for the icon theme
// of the desktop.
//
//   svgicon PICTURE.svg SIZE FILE.png [SIZE FILE.png]...

#include <cstdio>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <QSvgRenderer>

using namespace Qt::StringLiterals;

namespace
{

// Each failure prints one line prefixed with the tool's name and gives exit status 1, which main
// returns directly.
int fail(const QString &message)
{
    std::fprintf(stderr, "svgicon: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    // The picture comes first and each size is paired with its file, so a valid count is odd and
    // at least 3: one picture and one pair give 3, two pairs give 5.
    if (arguments.size() < 3 || arguments.size() % 2 == 0)
        return fail(u"usage: svgicon PICTURE.svg SIZE FILE.png [SIZE FILE.png]..."_s);

    QSvgRenderer renderer(arguments[0]);
    if (!renderer.isValid())
        return fail(u"cannot read the picture %1"_s.arg(arguments[0]));

    for (qsizetype i = 1; i < arguments.size(); i += 2) {
        bool isNumber = false;
        const int size = arguments[i].toInt(&isNumber);
        // Sizes run from 1 to 4096 pixels; anything else, or text that is not a whole number,
        // stops the run.
        if (!isNumber || size < 1 || size > 4096)
            return fail(u"malformed size %1"_s.arg(arguments[i]));
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // Starting transparent keeps any area the picture leaves unpainted clear in the PNG.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        renderer.render(&painter, QRectF(0, 0, size, size));
        // Ending the painter finishes drawing before the image is saved; a failed save stops the
        // run, and files written for earlier sizes stay in place.
        painter.end();
        if (!image.save(arguments[i + 1], "PNG"))
            return fail(u"cannot write %1"_s.arg(arguments[i + 1]));
    }
    return 0;
}
