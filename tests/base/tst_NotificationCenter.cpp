/*
 * Checks NotificationCenter's delivery rules. Observers are called only for the name posted, in
 * the order they were added. A post calls only the observers that existed when it started,
 * skipping any that end while it runs.
 */
#include "base/NotificationCenter.h"

#include <QTest>

#include <memory>

class tst_NotificationCenter : public QObject {
    Q_OBJECT
private slots:
    void deliversByNameInRegistrationOrder() {
        NotificationCenter center;
        QStringList calls;
        QObject context;
        center.addObserver("a", &context, [&](const QVariant& object) { calls.append("first " + object.toString()); });
        center.addObserver("b", &context, [&](const QVariant&) { calls.append("other name"); });
        // A null context is accepted, and this observer is still delivered to.
        center.addObserver("a", nullptr, [&](const QVariant&) { calls.append("second"); });
        center.post("a", QStringLiteral("x"));
        QCOMPARE(calls, (QStringList{"first x", "second"}));
    }

    // An earlier observer of the same post ends a later one: the later one is not called.
    void observerEndedDuringAPostIsNotCalled_data() {
        QTest::addColumn<bool>("byDestroyingItsContext");
        QTest::newRow("context destroyed") << true;
        QTest::newRow("observer removed") << false;
    }

    void observerEndedDuringAPostIsNotCalled() {
        QFETCH(bool, byDestroyingItsContext);
        NotificationCenter center;
        auto later = std::make_unique<QObject>();
        int laterCalls = 0;
        int laterToken = 0;
        // The first observer ends the second before the post reaches it. It does so either by
        // destroying the second's context or by removing it with the token addObserver returned.
        center.addObserver("switch", nullptr, [&](const QVariant&) {
            if (byDestroyingItsContext)
                later.reset();
            else
                center.removeObserver(laterToken);
        });
        laterToken = center.addObserver("switch", later.get(), [&](const QVariant&) { ++laterCalls; });
        center.post("switch");
        QCOMPARE(laterCalls, 0);
    }

    void observerAddedDuringAPostWaitsForTheNext() {
        NotificationCenter center;
        int added = 0;
        // An observer added from inside a post is not called by that post but by the next one, so
        // added reads 0 and then 1.
        center.addObserver("n", nullptr, [&](const QVariant&) {
            center.addObserver("n", nullptr, [&](const QVariant&) { ++added; });
        });
        center.post("n");
        QCOMPARE(added, 0);
        center.post("n");
        QCOMPARE(added, 1);
    }
};

QTEST_GUILESS_MAIN(tst_NotificationCenter)
#include "tst_NotificationCenter.moc"
