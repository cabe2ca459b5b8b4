/*
 * Registers the Stowly QML types once per process and names the notch window's view.
 */
#include "frame/QmlModule.h"

extern void qml_register_types_Stowly();

void registerStowlyQmlModule() {
    [[maybe_unused]] static const bool registered = [] {
        qml_register_types_Stowly();
        return true;
    }();
}

QUrl notchWindowView() {
    return QUrl(QStringLiteral("qrc:/Stowly/NotchWindowView.qml"));
}
