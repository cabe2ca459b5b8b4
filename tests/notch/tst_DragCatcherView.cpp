/*
 * Builds a DragCatcherView from QML with a gray Rectangle on top of it, inset 10 pixels, places it
 * in a shown window, and sends synthetic drag events to that window. The Fixture records the
 * formats and the count of each onDragEntered call and the data pointer that onDrop receives.
 * setHandler installs onDrop only for refuses or takes; onDrop's boolean result decides whether
 * the drop is accepted.
 */
#include "notch/DragCatcherView.h"

#include "frame/QmlModule.h"

#include <QMimeData>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>
#include <QUrl>

#include <memory>

// The drop target as a window uses it: made in QML, filling the window, with content of its own on top.
class tst_DragCatcherView : public QObject {
    Q_OBJECT

    enum Handler { none, refuses, takes };

    // catcher is declared after engine and window, so it is destroyed first, while the engine that
    // made it and the window it sits in still exist.
    struct Fixture {
        QQmlEngine engine;
        QQuickWindow window;
        std::unique_ptr<DragCatcherView> catcher;
        QStringList entered;
        int entries = 0;
        const QMimeData* handed = nullptr;

        Fixture() {
            // Must run before the component is parsed, or "import Stowly" fails.
            registerStowlyQmlModule();
            QQmlComponent component(&engine);
            component.setData("import QtQuick\nimport Stowly\nDragCatcherView {\n"
                              "    width: 200; height: 80\n"
                              "    Rectangle { anchors.fill: parent; anchors.margins: 10; color: \"gray\" }\n}",
                              QUrl());
            // create() hands its object to the caller, which here is the unique_ptr; on failure
            // the QML error is logged and the tests then fail on QVERIFY(f.catcher).
            catcher.reset(qobject_cast<DragCatcherView*>(component.create()));
            if (!catcher)
                qWarning("%s", qPrintable(component.errorString()));
            // Matches the item's 200x80, so the test point (100, 40) lies inside both the item and
            // the inset Rectangle.
            window.resize(200, 80);
            if (catcher) {
                // Without a parent item in the window's scene the item receives no events.
                catcher->setParentItem(window.contentItem());
                catcher->onDragEntered = [this](const QStringList& formats) {
                    entered = formats;
                    ++entries;
                };
            }
            window.show();
        }
        // With none, onDrop stays unset, which tests the catcher with no intake at all.
        void setHandler(Handler handler) {
            if (handler == none)
                return;
            // handed keeps the pointer so the test can check that the very QMimeData sent was
            // handed over.
            catcher->onDrop = [this, handler](const QMimeData* data) {
                handed = data;
                return handler == takes;
            };
        }
    };

private slots:
    void answers_data() {
        QTest::addColumn<QString>("payload");
        // Stored as int, because a column of the enum type would need a registered metatype.
        QTest::addColumn<int>("handler");
        QTest::addColumn<bool>("taken");

        QTest::newRow("files, taken") << "files" << int(takes) << true;
        QTest::newRow("text, refused by the intake") << "text" << int(refuses) << false;
        QTest::newRow("files, no intake") << "files" << int(none) << false;
        // Nothing the intake reads: still welcome while it hovers, refused only when dropped.
        QTest::newRow("picture only, refused") << "picture" << int(refuses) << false;
    }
    // Trace for "files, no intake": the entry is accepted with CopyAction and reported once, the
    // three moves stay accepted without new entries, and the drop is refused with IgnoreAction
    // while handed stays null; for "files, taken" the drop is accepted with CopyAction and handed
    // equals &data.
    void answers() {
        QFETCH(QString, payload);
        QFETCH(int, handler);
        QFETCH(bool, taken);
        Fixture f;
        QVERIFY(f.catcher);
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        f.setHandler(Handler(handler));
        QMimeData data;
        if (payload == QLatin1String("files"))
            data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt"))});
        else if (payload == QLatin1String("text"))
            data.setText(QStringLiteral("words"));
        else
            data.setData(QStringLiteral("image/png"), QByteArray("\x89PNG", 4));

        // On the window's own content, which takes no drags itself.
        const QPoint inside(100, 40);
        // Copy and Move are both offered; the catcher is expected to pick Copy.
        QDragEnterEvent enter(inside, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&f.window, &enter);
        QVERIFY(enter.isAccepted());
        QCOMPARE(enter.dropAction(), Qt::CopyAction);
        // The formats reach onDragEntered unchanged, including a payload that is only a picture.
        QCOMPARE(f.entered, data.formats());
        for (int step = 1; step <= 3; ++step) {
            QDragMoveEvent move(inside + QPoint(step, 0), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                                Qt::NoModifier);
            QCoreApplication::sendEvent(&f.window, &move);
            QVERIFY(move.isAccepted());
            QCOMPARE(move.dropAction(), Qt::CopyAction);
        }
        QCOMPARE(f.entries, 1);

        QDropEvent drop(inside, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&f.window, &drop);
        QCOMPARE(drop.isAccepted(), taken);
        QCOMPARE(drop.dropAction(), taken ? Qt::CopyAction : Qt::IgnoreAction);
        // A refusing handler still receives the data; only the unset one never does.
        QCOMPARE(f.handed, handler == none ? nullptr : &data);
        QCOMPARE(f.entries, 1);
    }

    // A drag that leaves and comes back is a new entry.
    void everyEntryIsReported() {
        Fixture f;
        QVERIFY(f.catcher);
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        QMimeData data;
        data.setText(QStringLiteral("words"));
        for (int i = 0; i < 2; ++i) {
            QDragEnterEvent enter(QPoint(100, 40), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&f.window, &enter);
            QDragLeaveEvent leave;
            QCoreApplication::sendEvent(&f.window, &leave);
        }
        // Each enter and leave pair counts once, without any drop handler.
        QCOMPARE(f.entries, 2);
    }
};

QTEST_MAIN(tst_DragCatcherView)
#include "tst_DragCatcherView.moc"
