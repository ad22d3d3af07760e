#include "window/environment_qt.h"

#include "common/application_title.h"
#include "common/environment.h"
#include "platform/error.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QRadioButton>
#include <QTime>
#include <QUrl>
#include <QtEndian>

namespace orvellis {
namespace {

constexpr int kInvalidPicture = 481;

void PaintButtonFace(QWidget* w, const QColor& face) {
    QPalette palette = w->palette();
    palette.setColor(QPalette::Window, face);
    w->setPalette(palette);
    w->setAutoFillBackground(true);
}

// Hot spot of the first image of a Windows cursor file, or (-1, -1) when
// the file is not a cursor (an icon's entry holds other fields there).
QPoint CursorFileHotSpot(const QByteArray& bytes) {
    if (bytes.size() < 6 + 16) return {-1, -1};
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    const quint16 reserved = qFromLittleEndian<quint16>(data);
    const quint16 type = qFromLittleEndian<quint16>(data + 2);
    const quint16 count = qFromLittleEndian<quint16>(data + 4);
    if (reserved != 0 || type != 2 || count == 0) return {-1, -1};
    return {qFromLittleEndian<quint16>(data + 10), qFromLittleEndian<quint16>(data + 12)};
}

}  // namespace

void ApplySkin(QWidget* window, const QString& programFolder) {
    const QString skin = programFolder + QStringLiteral("/x/o.cjs");
    if (!QFileInfo(skin).isFile()) return;

    const QColor face = QApplication::palette().color(QPalette::Button);
    PaintButtonFace(window, face);
    for (QWidget* child : window->findChildren<QWidget*>()) {
        if (qobject_cast<QRadioButton*>(child) || qobject_cast<QCheckBox*>(child) || qobject_cast<QGroupBox*>(child) ||
            qobject_cast<QLabel*>(child)) {
            // The window's own frame drawing gives way to the skin's.
            if (qobject_cast<QGroupBox*>(child)) child->setStyleSheet(QString());
            PaintButtonFace(child, face);
        }
    }

    QFile file(skin);
    if (!file.open(QIODevice::ReadOnly)) throw PlatformError(kErrPermissionDenied, skin + ": " + file.errorString());
    window->setStyleSheet(QString::fromUtf8(file.readAll()));
}

void MaybeOpenHomePage() {
    const int seconds = QTime(0, 0).secsTo(QTime::currentTime());
    // The draw is made on every start so that configuring an address is
    // all it takes to open the page one time in a hundred.
    if (!HomePageDue(seconds)) return;
    const QString address = QString::fromUtf8(kHomePageAddress);
    if (address.isEmpty()) return;
    QDesktopServices::openUrl(QUrl(address));
}

QCursor LoadPointerPicture(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw PlatformError(kErrFileNotFound, path + ": " + file.errorString());
    const QByteArray bytes = file.readAll();
    file.close();

    QImage image = QImage::fromData(bytes);
    if (image.isNull()) {
        // Qt's icon reader knows cursor files only when told so.
        image = QImage::fromData(bytes, "cur");
    }
    if (image.isNull()) throw PlatformError(kInvalidPicture, QStringLiteral("Invalid picture"));
    const QPoint hotSpot = CursorFileHotSpot(bytes);
    const bool hotSpotInside =
        hotSpot.x() >= 0 && hotSpot.x() < image.width() && hotSpot.y() >= 0 && hotSpot.y() < image.height();
    const QPixmap pixmap = QPixmap::fromImage(image);
    return hotSpotInside ? QCursor(pixmap, hotSpot.x(), hotSpot.y()) : QCursor(pixmap);
}

}  // namespace orvellis
