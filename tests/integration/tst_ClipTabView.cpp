#include "clipboard/ClipboardManager.h"
#include "frame/PanelState.h"
#include "frame/SettingsManager.h"
#include "platform/Services.h"

#include "FakeClock.h"
#include "FakePasteboard.h"
#include "FakeWorkspace.h"
#include "MemoryUserDefaults.h"

#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

// The QML module lives in a static library whose registration nothing else references; register it by hand.
#include "frame/QmlModule.h"

namespace {

QImage sampleImage() {
    QImage image(1920, 1080, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 1920, 1080);
    gradient.setColorAt(0, QColor(40, 90, 200));
    gradient.setColorAt(1, QColor(230, 120, 60));
    painter.fillRect(image.rect(), gradient);
    painter.setBrush(QColor(250, 250, 250));
    painter.drawEllipse(QPoint(960, 540), 300, 300);
    return image;
}

} // namespace

// The Clip tab on its own, over a history made from fakes: what it shows for each state, what its clicks do, and
// (with STOWLY_SNAP_DIR set) a picture of it.
class tst_ClipTabView : public QObject {
    Q_OBJECT

    FakeClock m_clock;
    MemoryUserDefaults m_defaults;
    FakePasteboard m_pasteboard;
    FakeWorkspace m_workspace;
    std::unique_ptr<SettingsManager> m_settings;
    std::unique_ptr<ClipboardManager> m_manager;
    std::unique_ptr<QQuickView> m_view;

    QQuickItem* find(const char* name) {
        auto* item = m_view->rootObject()->findChild<QQuickItem*>(QString::fromLatin1(name));
        if (!item)
            qWarning() << "no item" << name;
        return item;
    }
    bool shown(const char* name) {
        QQuickItem* item = find(name);
        return item && item->isVisible();
    }
    // The list's row at `index`, laid out as the model now stands.
    QQuickItem* row(int index) {
        QQuickItem* list = find("clipList");
        QMetaObject::invokeMethod(list, "forceLayout");
        QQuickItem* item = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, index));
        if (!item)
            qFatal("no row %d", index);
        return item;
    }
    // Every row stands at its place, one point below the one before, and no removed row is fading out.
    bool listSettled() {
        QQuickItem* list = find("clipList");
        const int count = list->property("count").toInt();
        int delegates = 0;
        const auto children = list->property("contentItem").value<QQuickItem*>()->childItems();
        for (QQuickItem* child : children)
            delegates += child->property("itemId").isValid() ? 1 : 0;
        if (delegates != count)
            return false;
        qreal y = 0;
        for (int i = 0; i < count; ++i) {
            if (!qFuzzyCompare(row(i)->y() + 1, y + 1))
                return false;
            y += row(i)->height() + 1;
        }
        return true;
    }
    QPoint pointIn(QQuickItem* item, QPointF offset) { return item->mapToScene(offset).toPoint(); }
    QPoint centreOf(QQuickItem* item) { return pointIn(item, QPointF(item->width() / 2, item->height() / 2)); }

    // The row's hover button with the given tooltip.
    QQuickItem* button(QQuickItem* rowItem, const QString& tip) {
        const auto children = rowItem->findChildren<QQuickItem*>();
        for (QQuickItem* child : children) {
            if (child->property("tip").toString() == tip)
                return child;
        }
        qFatal("no button %s", qPrintable(tip));
    }

    QUuid add(const ClipboardContent& content, const QString& source, double ageSeconds) {
        const ClipboardItem item = m_manager->addItem(content, source.isEmpty() ? std::nullopt : std::optional(source));
        m_clock.advance(ageSeconds);
        return item.id;
    }

private slots:
    void initTestCase() {
        registerStowlyQmlModule();
        platform::Services services;
        services.clock = &m_clock;
        services.defaults = &m_defaults;
        services.pasteboard = &m_pasteboard;
        services.workspace = &m_workspace;
        platform::Services::install(services);

        m_settings = std::make_unique<SettingsManager>(m_defaults);
        m_manager = std::make_unique<ClipboardManager>(m_pasteboard, m_workspace, m_clock, *m_settings);

        m_view = std::make_unique<QQuickView>();
        m_view->setColor(Qt::black);
        // A dialog keeps its size under the test desktop's window manager, which fills the screen with others.
        m_view->setFlags(Qt::Dialog);
        m_view->setResizeMode(QQuickView::SizeRootObjectToView);
        m_view->resize(380, 460);
        m_view->setInitialProperties({{QStringLiteral("manager"), QVariant::fromValue(m_manager.get())}});
        m_view->setSource(QUrl(QStringLiteral("qrc:/Stowly/ClipboardHistoryView.qml")));
        QVERIFY2(m_view->status() == QQuickView::Ready, qPrintable(m_view->errors().value(0).toString()));
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }

    void anEmptyHistory() {
        QVERIFY(shown("emptyHistory"));
        QVERIFY(!shown("noMatches"));
        QVERIFY(!shown("clipList"));
        QVERIFY(!shown("clearButton"));
        // The search still works and keeps its text.
        QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, centreOf(find("searchField")));
        QTest::keyClick(m_view.get(), Qt::Key_Z);
        QTest::keyClick(m_view.get(), Qt::Key_Z);
        QCOMPARE(m_manager->searchQuery(), QStringLiteral("zz"));
        QVERIFY(shown("clearSearchButton"));
        QVERIFY(shown("emptyHistory"));
        QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, centreOf(find("clearSearchButton")));
        QCOMPARE(m_manager->searchQuery(), QString());
        QVERIFY(!shown("clearSearchButton"));
        QVERIFY(find("searchField")->hasActiveFocus());
        find("searchField")->setFocus(false);
    }

    void aHistoryOfEveryKind() {
        const QUuid pinned = add(ClipboardContent::fromText(QStringLiteral("ssh deploy@releases.example.org")),
                                 QStringLiteral("Terminal"), 3 * 3600);
        m_manager->togglePin(pinned);
        add(ClipboardContent::fromText(QStringLiteral("Hello world")), QStringLiteral("Mail"), 600);
        add(ClipboardContent::fromFileURL(QUrl::fromLocalFile(QStringLiteral("/home/ann/Reports/q3-report.pdf"))),
            QStringLiteral("Files"), 420);
        add(ClipboardContent::fromRichText(*RichText::fromRtf(
                R"({\rtf1\ansi{\fonttbl\f0 Sans;}\f0 {\b Release notes}: faster search, fewer crashes\par})")),
            QStringLiteral("Writer"), 95);
        add(ClipboardContent::fromImage(sampleImage()), QStringLiteral("Firefox"), 42);
        add(ClipboardContent::fromText(QStringLiteral(
                "Meeting notes: review the quarterly report before Friday, then send the revised figures to the "
                "whole team and book the room for the retrospective next week.")),
            QString(), 2);

        QVERIFY(shown("clipList"));
        QVERIFY(shown("clearButton"));
        QVERIFY(!shown("emptyHistory"));
        QCOMPARE(find("clipList")->property("count").toInt(), 6);
        // The pinned entry, the oldest, stands first.
        QCOMPARE(row(0)->property("itemId").toString(), pinned.toString(QUuid::WithoutBraces).toUpper());
        QCOMPARE(row(0)->property("symbol").toString(), QStringLiteral("pin.fill"));
        QCOMPARE(row(0)->property("ageText").toString(), QStringLiteral("3h"));

        m_manager->setSearchQuery(QStringLiteral("re"));
        QCOMPARE(find("clipList")->property("count").toInt(), 5); // "Hello world" is hidden
        QVERIFY(shown("clearSearchButton"));
        QCOMPARE(find("searchField")->property("text").toString(), QStringLiteral("re"));

        // The pointer over the second row shows its buttons.
        QTest::mouseMove(m_view.get(), pointIn(row(1), QPointF(40, 10)));
        QTRY_VERIFY(row(1)->property("isHovered").toBool());
        QVERIFY(button(row(1), QStringLiteral("Copy"))->isVisible());
        QVERIFY(!button(row(2), QStringLiteral("Copy"))->isVisible());
        QCOMPARE(button(row(0), QStringLiteral("Unpin"))->isVisible(), false);
        // Straight on to the next row, over the gap between them in one move: that row is marked.
        QTest::mouseMove(m_view.get(), pointIn(row(2), QPointF(40, 10)));
        QTRY_VERIFY(row(2)->property("isHovered").toBool());
        QVERIFY(!row(1)->property("isHovered").toBool());
        QTest::mouseMove(m_view.get(), pointIn(row(1), QPointF(40, 10)));
        QTRY_VERIFY(row(1)->property("isHovered").toBool());
        QVERIFY(!row(2)->property("isHovered").toBool());

        const QByteArray snapDir = qgetenv("STOWLY_SNAP_DIR");
        if (!snapDir.isEmpty()) {
            QDir().mkpath(QString::fromLocal8Bit(snapDir));
            const QString path = QDir(QString::fromLocal8Bit(snapDir)).filePath(QStringLiteral("clip-tab.png"));
            QVERIFY(m_view->grabWindow().save(path));
            qInfo() << "saved" << path;
        }
    }

    void noMatches() {
        m_manager->setSearchQuery(QStringLiteral("nothing like this"));
        QVERIFY(shown("noMatches"));
        QVERIFY(!shown("emptyHistory"));
        QVERIFY(shown("clearButton"));
        m_manager->setSearchQuery(QStringLiteral("  "));
        QCOMPARE(find("clipList")->property("count").toInt(), 6);
        QVERIFY(shown("clearSearchButton"));
        m_manager->setSearchQuery(QString());
    }

    void clickingARowCopiesIt() {
        QQuickItem* third = row(2);
        const QString id = third->property("itemId").toString();
        QVERIFY(!PanelState::shared().copyFlashVisible());
        QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, pointIn(third, QPointF(60, 8)));
        QCOMPARE(m_manager->items()[0].id.toString(QUuid::WithoutBraces).toUpper(), id);
        QVERIFY(PanelState::shared().copyFlashVisible());
        m_clock.advance(0.8);
        QVERIFY(!PanelState::shared().copyFlashVisible());

        // A failed write shows no toast and moves nothing.
        m_pasteboard.failWrites = true;
        const QList<ClipboardItem> before = m_manager->items();
        QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, pointIn(row(3), QPointF(60, 8)));
        QCOMPARE(m_manager->items(), before);
        QVERIFY(!PanelState::shared().copyFlashVisible());
        m_pasteboard.failWrites = false;
    }

    void hoverButtonsRunOnlyTheirOwnAction() {
        QQuickItem* target = row(2);
        const QString id = target->property("itemId").toString();
        QTest::mouseMove(m_view.get(), pointIn(target, QPointF(40, 10)));
        QTRY_VERIFY(target->property("isHovered").toBool());
        const qint64 writes = m_pasteboard.changeCount();

        QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, centreOf(button(target, QStringLiteral("Pin"))));
        QVERIFY(m_manager->property("pinnedIds").toStringList().contains(id));
        QCOMPARE(m_pasteboard.changeCount(), writes);

        QQuickItem* moved = row(0); // pinned entries come first, in history order: this one is newer than the other
        QCOMPARE(moved->property("itemId").toString(), id);
        QTest::mouseMove(m_view.get(), pointIn(moved, QPointF(40, 10)));
        QTRY_VERIFY(moved->property("isHovered").toBool());
        QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, centreOf(button(moved, QStringLiteral("Remove"))));
        QTRY_COMPARE(find("clipList")->property("count").toInt(), 5);
        QVERIFY(!m_manager->property("pinnedIds").toStringList().contains(id));
        QCOMPARE(m_pasteboard.changeCount(), writes);
    }

    void pinAndRemoveAreAnimated() {
        // The list takes model changes at its next frame, after the click's deferred calls have run: the move
        // and the removal must still be animated then.
        QTRY_VERIFY(listSettled());
        QQuickItem* target = row(3);
        QTest::mouseMove(m_view.get(), pointIn(target, QPointF(40, 10)));
        QTRY_VERIFY(target->property("isHovered").toBool());
        m_view->grabWindow(); // lays the shown buttons out
        QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, centreOf(button(target, QStringLiteral("Pin"))));
        QCoreApplication::sendPostedEvents();
        m_view->grabWindow();
        // The newest pinned entry goes first; on its way there it still stands lower.
        QVERIFY2(target->y() > 1, qPrintable(QString::number(target->y())));
        QTRY_COMPARE(target->y(), 0.0);

        QTRY_VERIFY(listSettled());
        QPointer<QQuickItem> removed = row(2);
        QTest::mouseMove(m_view.get(), pointIn(removed, QPointF(40, 10)));
        QTRY_VERIFY(removed->property("isHovered").toBool());
        m_view->grabWindow();
        QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, centreOf(button(removed, QStringLiteral("Remove"))));
        QCoreApplication::sendPostedEvents();
        m_view->grabWindow();
        QCOMPARE(find("clipList")->property("count").toInt(), 4);
        // Fading out, the row is still in the list.
        QVERIFY(removed && removed->parentItem());
        QTRY_VERIFY(!removed || !removed->parentItem());
    }

    void clearRemovesEverythingAndKeepsTheSearch() {
        m_manager->setSearchQuery(QStringLiteral("report"));
        QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, centreOf(find("clearButton")));
        QVERIFY(m_manager->items().isEmpty());
        QVERIFY(m_manager->pinnedIds().isEmpty());
        QCOMPARE(m_manager->searchQuery(), QStringLiteral("report"));
        QVERIFY(shown("emptyHistory"));
        QVERIFY(!shown("clearButton"));
    }
};

QTEST_MAIN(tst_ClipTabView)
#include "tst_ClipTabView.moc"
