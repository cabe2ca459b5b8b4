#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// Named symbols drawn with the Material Icons font. Every view asks this one table for a symbol's glyph, so a
// name maps to the same picture everywhere. Glyph code points are those of Debian's
// fonts-material-design-icons-iconfont (scss/_variables.scss lists them by name).
class Symbols : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
public:
    static Symbols* create(QQmlEngine*, QJSEngine*);

    static QString fontFamily() { return QStringLiteral("Material Icons"); }
    // The glyph of a named symbol; a question-mark glyph for a name the table does not know.
    Q_INVOKABLE static QString glyph(const QString& name);
    static bool knows(const QString& name);
};
