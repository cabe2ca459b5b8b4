#pragma once

#include <QAnimationDriver>
#include <QDebug>
#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>

// Drives Qt Quick's animations by hand, so a test checks a transition at chosen moments without waiting for it.
// Install it before the window that runs the animations is created.
class ManualAnimationDriver : public QAnimationDriver {
public:
    void step(qint64 ms) {
        m_elapsed += ms;
        advance();
    }
    qint64 elapsed() const override { return m_elapsed; }

private:
    qint64 m_elapsed = 0;
};

// An item by its objectName through the visual tree (a Repeater's items are not the QObject children of anything
// named).
inline QQuickItem* findItem(QQuickItem* root, const QString& name) {
    if (root->objectName() == name)
        return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = findItem(child, name))
            return found;
    return nullptr;
}

// With STOWLY_SNAP_DIR set, saves a picture of the window as it stands there, as <name>.png.
inline void snapWindow(QQuickWindow& window, const QString& name) {
    const QString dir = qEnvironmentVariable("STOWLY_SNAP_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath(name + QStringLiteral(".png"));
    if (window.grabWindow().save(path))
        qInfo() << "saved" << path;
}
