#pragma once

#include <QColor>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

// A temporary screenshot folder filled with real image files.
class ScreenshotFolder {
public:
    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }

    // Writes a picture of one colour; the format follows the extension. Answers the file's path.
    QString writeImage(const QString& name, QSize size = QSize(16, 9), QColor color = QColor(40, 90, 200)) {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(color);
        const QString target = file(name);
        const QString suffix = QFileInfo(name).suffix().toLower();
        const char* format = suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg") ? "JPG"
                             : suffix == QLatin1String("tiff")                                 ? "TIFF"
                                                                                               : "PNG";
        image.save(target, format);
        return target;
    }

    QString writeBytes(const QString& name, const QByteArray& bytes) {
        QFile out(file(name));
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        out.write(bytes);
        return out.fileName();
    }

    // Writes the pictures one after another, each made a moment after the one before (creation dates are kept
    // to the millisecond), so the last one is the newest. `write` makes one file at the given path; by default a
    // small picture of one colour.
    void writeInOrder(const QStringList& names, const std::function<void(const QString&)>& write = {}) {
        QDateTime last;
        for (const QString& name : names) {
            for (;;) {
                if (write)
                    write(file(name));
                else
                    writeImage(name);
                const QDateTime made = createdAt(file(name));
                if (!last.isValid() || made > last) {
                    last = made;
                    break;
                }
                QFile::remove(file(name));
            }
        }
    }

    // When the list takes the screenshot to be made: the later of the file's creation and its last write.
    static QDateTime createdAt(const QString& path) {
        const QFileInfo info(path);
        const QDateTime modified = info.lastModified();
        return info.birthTime().isValid() && info.birthTime() > modified ? info.birthTime() : modified;
    }

    // "Screenshot 000.png" ... in creation order.
    static QStringList numbered(int count, int from = 0) {
        QStringList names;
        for (int i = from; i < from + count; ++i)
            names.append(QStringLiteral("Screenshot %1.png").arg(i, 3, 10, QLatin1Char('0')));
        return names;
    }

private:
    QTemporaryDir m_dir;
};
