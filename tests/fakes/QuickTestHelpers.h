#pragma once

#include <QAnimationDriver>
#include <QQuickItem>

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
