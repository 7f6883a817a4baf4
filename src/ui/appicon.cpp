#include "appicon.h"

#include "appiconsvg.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace brovan::ui {

QIcon appIcon()
{
    QIcon drawn;
    QSvgRenderer renderer{QByteArray(kAppIconSvg)};
    if (!renderer.isValid())
        return drawn;
    // Drawn at each size rather than scaled from one picture, so thin lines stay sharp.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, size, size));
        painter.end();
        drawn.addPixmap(pixmap);
    }
    return drawn;
}

} // namespace brovan::ui
