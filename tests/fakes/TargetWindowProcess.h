#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <iostream>
#include <type_traits>

// Starts this test program again with "--target PATH", where it shows a window in a process of its own, and answers
// the X window id that the copy prints as "ready <id>" (0 when it did not start).
inline quint64 startTargetWindow(QProcess& target, const QString& path) {
    target.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--target"), path});
    if (!target.waitForStarted())
        return 0;
    while (!target.canReadLine() && target.waitForReadyRead(10000)) {
    }
    const QByteArray line = target.readLine().trimmed();
    return line.startsWith("ready ") ? line.mid(6).toULongLong() : 0;
}

// The copy's side: a window titled `title` with a focused field (a QLineEdit, or a QPlainTextEdit, which keeps the
// lines of a list), whose whole text goes to `changed` at every change. Prints "ready <id>" and runs until killed.
template <typename Field>
int runTargetWindow(int argc, char** argv, const QString& title, QSize size,
                    std::function<void(const QString& text)> changed) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(title);
    auto* field = new Field(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(field);
    QObject::connect(field, &Field::textChanged, [field, changed] {
        if constexpr (std::is_same_v<Field, QPlainTextEdit>)
            changed(field->toPlainText());
        else
            changed(field->text());
    });
    window.resize(size);
    window.show();
    field->setFocus();
    std::cout << "ready " << window.winId() << std::endl;
    return QApplication::exec();
}

// A `changed` for runTargetWindow() that keeps the field's text in the file at `path`.
inline std::function<void(const QString&)> writingTo(const QString& path) {
    return [path](const QString& text) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(text.toUtf8());
    };
}
