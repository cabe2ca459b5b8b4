#include "clipboard/ClipboardManager.h"
#include "base/PanelState.h"

#include "FakeClock.h"
#include "PanelWorld.h"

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

    // One Clip tab over its own history made from fakes, shown in a window of its own.
    struct Fixture {
        FakeClock clock;
        PanelWorld world{clock};
        ClipboardManager& manager = world.clipboard;
        FakePasteboard& pasteboard = world.pasteboard;
        QQuickView view;

        Fixture() {
            view.setColor(Qt::black);
            // A dialog keeps its size under the test desktop's window manager, which fills the screen with others.
            view.setFlags(Qt::Dialog);
            view.setResizeMode(QQuickView::SizeRootObjectToView);
            view.resize(380, 460);
            view.setInitialProperties({{QStringLiteral("manager"), QVariant::fromValue(&manager)},
                                       {QStringLiteral("panelState"), QVariant::fromValue(&world.state)}});
            view.setSource(QUrl(QStringLiteral("qrc:/Stowly/ClipboardHistoryView.qml")));
            if (view.status() != QQuickView::Ready)
                qFatal("the Clip tab did not load: %s", qPrintable(view.errors().value(0).toString()));
            view.show();
            if (!QTest::qWaitForWindowExposed(&view))
                qFatal("the Clip tab's window was not shown");
        }

        QQuickItem* find(const char* name) {
            auto* item = view.rootObject()->findChild<QQuickItem*>(QString::fromLatin1(name));
            if (!item)
                qWarning() << "no item" << name;
            return item;
        }
        bool shown(const char* name) {
            QQuickItem* item = find(name);
            return item && item->isVisible();
        }
        int listCount() { return find("clipList")->property("count").toInt(); }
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
        void hover(QQuickItem* rowItem) {
            QTest::mouseMove(&view, pointIn(rowItem, QPointF(40, 10)));
            QTRY_VERIFY(rowItem->property("isHovered").toBool());
        }
        void click(QPoint at) { QTest::mouseClick(&view, Qt::LeftButton, {}, at); }

        QUuid add(const ClipboardContent& content, const QString& source, double ageSeconds) {
            const ClipboardItem item =
                manager.addItem(content, source.isEmpty() ? std::nullopt : std::optional(source));
            clock.advance(ageSeconds);
            return item.id;
        }
        // Six entries, one of each kind; the oldest, a command line, is pinned and so shown first. Returns its id.
        QUuid addOneOfEveryKind() {
            const QUuid pinned = add(ClipboardContent::fromText(QStringLiteral("ssh deploy@releases.example.org")),
                                     QStringLiteral("Terminal"), 3 * 3600);
            manager.togglePin(pinned);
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
            return pinned;
        }
    };

    static QPoint pointIn(QQuickItem* item, QPointF offset) { return item->mapToScene(offset).toPoint(); }
    static QPoint centreOf(QQuickItem* item) { return pointIn(item, QPointF(item->width() / 2, item->height() / 2)); }

    // The row's hover button with the given tooltip.
    static QQuickItem* button(QQuickItem* rowItem, const QString& tip) {
        const auto children = rowItem->findChildren<QQuickItem*>();
        for (QQuickItem* child : children) {
            if (child->property("tip").toString() == tip)
                return child;
        }
        qFatal("no button %s", qPrintable(tip));
    }

private slots:
    void initTestCase() { registerStowlyQmlModule(); }

    void anEmptyHistory() {
        Fixture f;
        QVERIFY(f.shown("emptyHistory"));
        QVERIFY(!f.shown("noMatches"));
        QVERIFY(!f.shown("clipList"));
        QVERIFY(!f.shown("clearButton"));
        // The search still works and keeps its text.
        f.click(centreOf(f.find("searchField")));
        QTest::keyClick(&f.view, Qt::Key_Z);
        QTest::keyClick(&f.view, Qt::Key_Z);
        QCOMPARE(f.manager.searchQuery(), QStringLiteral("zz"));
        QVERIFY(f.shown("clearSearchButton"));
        QVERIFY(f.shown("emptyHistory"));
        f.click(centreOf(f.find("clearSearchButton")));
        QCOMPARE(f.manager.searchQuery(), QString());
        QVERIFY(!f.shown("clearSearchButton"));
        QVERIFY(f.find("searchField")->hasActiveFocus());
    }

    void aHistoryOfEveryKind() {
        Fixture f;
        const QUuid pinned = f.addOneOfEveryKind();

        QVERIFY(f.shown("clipList"));
        QVERIFY(f.shown("clearButton"));
        QVERIFY(!f.shown("emptyHistory"));
        QCOMPARE(f.listCount(), 6);
        // The pinned entry, the oldest, stands first.
        QCOMPARE(f.row(0)->property("itemId").toString(), pinned.toString(QUuid::WithoutBraces).toUpper());
        QCOMPARE(f.row(0)->property("symbol").toString(), QStringLiteral("pin.fill"));
        QCOMPARE(f.row(0)->property("ageText").toString(), QStringLiteral("3h"));

        f.manager.setSearchQuery(QStringLiteral("re"));
        QCOMPARE(f.listCount(), 5); // "Hello world" is hidden
        QVERIFY(f.shown("clearSearchButton"));
        QCOMPARE(f.find("searchField")->property("text").toString(), QStringLiteral("re"));

        // The pointer over the second row shows its buttons.
        f.hover(f.row(1));
        QVERIFY(button(f.row(1), QStringLiteral("Copy"))->isVisible());
        QVERIFY(!button(f.row(2), QStringLiteral("Copy"))->isVisible());
        QCOMPARE(button(f.row(0), QStringLiteral("Unpin"))->isVisible(), false);
        // Straight on to the next row, over the gap between them in one move: that row is marked.
        f.hover(f.row(2));
        QVERIFY(!f.row(1)->property("isHovered").toBool());
        f.hover(f.row(1));
        QVERIFY(!f.row(2)->property("isHovered").toBool());

        const QByteArray snapDir = qgetenv("STOWLY_SNAP_DIR");
        if (!snapDir.isEmpty()) {
            QDir().mkpath(QString::fromLocal8Bit(snapDir));
            const QString path = QDir(QString::fromLocal8Bit(snapDir)).filePath(QStringLiteral("clip-tab.png"));
            QVERIFY(f.view.grabWindow().save(path));
            qInfo() << "saved" << path;
        }
    }

    // A picture's row shows it 48 points high, whatever the meta line beside it holds, and narrower only where the
    // row has no room for its width; the hover buttons take their room from it.
    void anImageRowShowsItsThumbnailAtFullHeight_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QSizeF>("shown");
        QTest::addColumn<QSizeF>("hovered");
        // The row is 372 wide: 8 + 16 + 8 before the preview, 8 after it, 3 * (8 + 22) for the buttons.
        QTest::newRow("no source") << QSize(1920, 1080) << QString() << QSizeF(85.33, 48) << QSizeF(85.33, 48);
        QTest::newRow("long source") << QSize(1920, 1080) << QStringLiteral("Image Viewer") << QSizeF(85.33, 48)
                                     << QSizeF(85.33, 48);
        QTest::newRow("panorama") << QSize(4000, 200) << QString() << QSizeF(332, 16.6) << QSizeF(242, 12.1);
    }

    void anImageRowShowsItsThumbnailAtFullHeight() {
        QFETCH(QSize, size);
        QFETCH(QString, source);
        QFETCH(QSizeF, shown);
        QFETCH(QSizeF, hovered);
        Fixture f;
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(QColor(40, 90, 200));
        f.add(ClipboardContent::fromImage(picture), source, 42);
        const auto thumbnailSize = [&] {
            auto* thumbnail = f.row(0)->findChild<QQuickItem*>(QStringLiteral("thumbnail"));
            return thumbnail ? QSizeF(thumbnail->width(), thumbnail->height()) : QSizeF();
        };
        const auto near = [](QSizeF a, QSizeF b) {
            return qAbs(a.width() - b.width()) < 0.5 && qAbs(a.height() - b.height()) < 0.5;
        };
        const auto described = [&] {
            return QStringLiteral("%1 x %2").arg(thumbnailSize().width()).arg(thumbnailSize().height());
        };
        QTRY_VERIFY2(near(thumbnailSize(), shown), qPrintable(described()));
        // From below the list, so that the pointer enters the row whatever the last window left it over.
        QTest::mouseMove(&f.view, QPoint(190, 450));
        f.hover(f.row(0));
        QTRY_VERIFY2(near(thumbnailSize(), hovered), qPrintable(described()));
    }

    void noMatches() {
        Fixture f;
        f.addOneOfEveryKind();
        f.manager.setSearchQuery(QStringLiteral("nothing like this"));
        QVERIFY(f.shown("noMatches"));
        QVERIFY(!f.shown("emptyHistory"));
        QVERIFY(f.shown("clearButton"));
        // Blanks alone are no search.
        f.manager.setSearchQuery(QStringLiteral("  "));
        QCOMPARE(f.listCount(), 6);
        QVERIFY(!f.shown("noMatches"));
        QVERIFY(f.shown("clearSearchButton"));
    }

    void clickingARowCopiesIt() {
        Fixture f;
        f.addOneOfEveryKind();
        QQuickItem* third = f.row(2);
        const QString id = third->property("itemId").toString();
        QVERIFY(!f.world.state.copyFlashVisible());
        f.click(pointIn(third, QPointF(60, 8)));
        QCOMPARE(f.manager.items()[0].id.toString(QUuid::WithoutBraces).toUpper(), id);
        QVERIFY(f.world.state.copyFlashVisible());
        f.clock.advance(0.8);
        QVERIFY(!f.world.state.copyFlashVisible());

        // A failed write shows no toast and moves nothing.
        f.pasteboard.failWrites = true;
        const QList<ClipboardItem> before = f.manager.items();
        f.click(pointIn(f.row(3), QPointF(60, 8)));
        QCOMPARE(f.manager.items(), before);
        QVERIFY(!f.world.state.copyFlashVisible());
    }

    void hoverButtonsRunOnlyTheirOwnAction() {
        Fixture f;
        f.addOneOfEveryKind();
        QQuickItem* target = f.row(2);
        const QString id = target->property("itemId").toString();
        f.hover(target);
        const qint64 writes = f.pasteboard.changeCount();

        f.click(centreOf(button(target, QStringLiteral("Pin"))));
        QVERIFY(f.manager.property("pinnedIds").toStringList().contains(id));
        QCOMPARE(f.pasteboard.changeCount(), writes);

        QQuickItem* moved = f.row(0); // pinned entries come first, in history order: this one is newer than the other
        QCOMPARE(moved->property("itemId").toString(), id);
        f.hover(moved);
        f.click(centreOf(button(moved, QStringLiteral("Remove"))));
        QTRY_COMPARE(f.listCount(), 5);
        QVERIFY(!f.manager.property("pinnedIds").toStringList().contains(id));
        QCOMPARE(f.pasteboard.changeCount(), writes);
    }

    void pinAndRemoveAreAnimated() {
        Fixture f;
        f.addOneOfEveryKind();
        // The list takes model changes at its next frame, after the click's deferred calls have run: the move
        // and the removal must still be animated then.
        QTRY_VERIFY(f.listSettled());
        QQuickItem* target = f.row(3);
        f.hover(target);
        f.view.grabWindow(); // lays the shown buttons out
        f.click(centreOf(button(target, QStringLiteral("Pin"))));
        QCoreApplication::sendPostedEvents();
        f.view.grabWindow();
        // The newest pinned entry goes first; on its way there it still stands lower.
        QVERIFY2(target->y() > 1, qPrintable(QString::number(target->y())));
        QTRY_COMPARE(target->y(), 0.0);

        QTRY_VERIFY(f.listSettled());
        QPointer<QQuickItem> removed = f.row(2);
        f.hover(removed);
        f.view.grabWindow();
        f.click(centreOf(button(removed, QStringLiteral("Remove"))));
        QCoreApplication::sendPostedEvents();
        f.view.grabWindow();
        QCOMPARE(f.listCount(), 5);
        // Fading out, the row is still in the list.
        QVERIFY(removed && removed->parentItem());
        QTRY_VERIFY(!removed || !removed->parentItem());
    }

    void clearRemovesEverythingAndKeepsTheSearch() {
        Fixture f;
        f.addOneOfEveryKind();
        f.manager.setSearchQuery(QStringLiteral("report"));
        f.click(centreOf(f.find("clearButton")));
        QVERIFY(f.manager.items().isEmpty());
        QVERIFY(f.manager.pinnedIds().isEmpty());
        QCOMPARE(f.manager.searchQuery(), QStringLiteral("report"));
        QVERIFY(f.shown("emptyHistory"));
        QVERIFY(!f.shown("clearButton"));
    }
};

QTEST_MAIN(tst_ClipTabView)
#include "tst_ClipTabView.moc"
