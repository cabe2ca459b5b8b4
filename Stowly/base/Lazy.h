#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>

// Something the application makes at its first use rather than where it is assembled. Whoever needs it holds this
// and asks for it when it does (`get`); whoever only follows it looks at what was made so far (`ifMade`) and hears
// when it is (`made`). Views carry it as it is, without making it.
class LazyObject : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made where the application is assembled")
public:
    // Makes the object on the first call; the same one afterwards (none when it could not be made).
    QObject* get();
    QObject* ifMade() const { return m_object; }
    bool isMade() const { return m_made; }

signals:
    // Right after the first get() made the object.
    void made();

protected:
    LazyObject(std::function<QObject*()> make, QObject* parent);

private:
    std::function<QObject*()> m_make;
    QPointer<QObject> m_object;
    bool m_made = false;
};

// The same, typed.
template <typename T> class Lazy final : public LazyObject {
public:
    explicit Lazy(std::function<T*()> make, QObject* parent = nullptr)
        : LazyObject([make = std::move(make)]() -> QObject* { return make ? make() : nullptr; }, parent) {}

    T* get() { return static_cast<T*>(LazyObject::get()); }
    T* ifMade() const { return static_cast<T*>(LazyObject::ifMade()); }
};
