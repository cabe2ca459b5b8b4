// The Note tab's view over a store made from fakes: what it draws for each state and what its controls do.
#include "frame/PanelContentModel.h"
#include "base/PanelState.h"
#include "frame/QmlModule.h"
#include "notes/NotesManager.h"
#include "notes/NotesViewModel.h"

#include "NotesWorld.h"
#include "PanelWorld.h"
#include "QuickTestHelpers.h"

#include <QFontMetricsF>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

struct Tab : NotesWorld {
    QQuickView view;

    explicit Tab(bool withRecorder = true) {
        QVariantMap properties{{"manager", QVariant::fromValue<QObject*>(&notes)},
                               {"panelState", QVariant::fromValue<QObject*>(&state)},
                               {"notificationCenter", QVariant::fromValue<QObject*>(&center)}};
        if (withRecorder)
            properties.insert("recorder", QVariant::fromValue<QObject*>(&recorder));
        view.setInitialProperties(properties);
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(380, 420);
        view.setSource(QUrl(u"qrc:/Stowly/NotesView.qml"_s));
        view.show();
        if (!QTest::qWaitForWindowExposed(&view))
            qWarning("the Note tab's window was not exposed");
    }
    NotesViewModel* vm() const { return qvariant_cast<NotesViewModel*>(view.rootObject()->property("viewModel")); }
    QQuickItem* item(const QString& name) const { return findItem(view.rootObject(), name); }
    bool shown(const QString& name) const {
        QQuickItem* found = item(name);
        return found && found->isVisible();
    }
    QString text(const QString& name) const { return item(name)->property("text").toString(); }
    QString rowText(int row, const QString& name) const {
        QQuickItem* list = item("noteList");
        QMetaObject::invokeMethod(list, "forceLayout");
        QQuickItem* delegate = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, delegate), Q_ARG(int, row));
        return delegate ? findItem(delegate, name)->property("text").toString() : u"no row"_s;
    }
    // A picture of the tab as it stands (the running program has no recorder yet).
    void snap(const QString& name) { snapWindow(view, name); }
    void click(const QString& name) {
        QQuickItem* target = item(name);
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }
};

} // namespace

class tst_NotesView : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { registerStowlyQmlModule(); }

    void listAndPaneOfTheSelectedNote() {
        Tab t;
        QVERIFY(t.view.errors().isEmpty());
        t.notes.createNote(u"Groceries\nmilk\neggs"_s);
        QCoreApplication::processEvents();
        QCOMPARE(t.text("paneTitle"), u"Groceries"_s);
        QVERIFY(!t.text("paneDate").isEmpty());
        QVERIFY(t.shown("noteList"));
        QVERIFY(!t.shown("emptyListPlaceholder"));
        // The row: title, preview and the time alone.
        QCOMPARE(t.rowText(0, "rowTitle"), u"Groceries"_s);
        QCOMPARE(t.rowText(0, "rowPreview"), u"milk eggs"_s);
        QCOMPARE(t.rowText(1, "rowPreview"), u"Start typing\u2026"_s);
        // The time alone, even for a change made on another day.
        t.clock.advance(3 * 86400 + 300);
        t.notes.updateBody(u"Groceries\nmilk"_s, t.notes.notes().first().id);
        // Hours and minutes of the local time, no seconds and no date.
        const QTime local = t.clock.now().toLocalTime().time();
        const QString time = t.rowText(0, "rowTime");
        QVERIFY2(QRegularExpression(
                     u"^0?%1[:.]%2( ?[AaPp]\\.? ?[Mm]\\.?)?$"_s.arg(local.hour() % 12 == 0 ? 12 : local.hour() % 12)
                         .arg(local.minute(), 2, 10, QChar(u'0')))
                         .match(time)
                         .hasMatch() ||
                     time == local.toString(u"HH:mm"_s),
                 qPrintable(time));
        QVERIFY(!t.shown("transcriptToggle"));
        QCOMPARE(t.item("noteEditor")->property("text").toString(), u"Groceries\nmilk"_s);
    }

    // A line wider than the pane wraps at the pane's width, also after the pane is resized: the editor never
    // scrolls sideways.
    void aLongLineWrapsAtThePanesWidth() {
        Tab t;
        const QString line = u"wrap me "_s.repeated(400);
        t.notes.createNote(line);
        QCoreApplication::processEvents();
        for (const int width : {380, 260, 520}) {
            t.view.rootObject()->setWidth(width);
            QQuickItem* editor = t.item("noteEditor");
            auto* flickable = editor->parentItem()->parentItem();
            QVERIFY(flickable->inherits("QQuickFlickable"));
            const qreal padding = editor->property("leftPadding").toReal() + editor->property("rightPadding").toReal();
            QCOMPARE(editor->width(), flickable->width());
            QVERIFY(flickable->width() < width);
            QVERIFY(flickable->property("contentWidth").toReal() <= flickable->width());
            QVERIFY(editor->property("contentWidth").toReal() <= editor->width() - padding);
            // Rows of the pane's width: at least as many as the line's length over that width.
            const int lines = editor->property("lineCount").toInt();
            const qreal advance = QFontMetricsF(editor->property("font").value<QFont>()).horizontalAdvance(line);
            QVERIFY2(lines >= int(advance / (editor->width() - padding)) && lines > 1,
                     qPrintable(u"%1 lines at %2"_s.arg(lines).arg(width)));
            QVERIFY(flickable->property("contentHeight").toReal() > flickable->height());
            QCOMPARE(t.notes.notes().first().body, line);
        }
    }

    void searchWithoutResultKeepsThePane() {
        Tab t;
        t.notes.createNote(u"Groceries"_s);
        t.vm()->setSearchText(u"zebra"_s);
        QVERIFY(t.shown("emptyListPlaceholder"));
        QVERIFY(!t.shown("noteList"));
        QCOMPARE(t.text("paneTitle"), u"Groceries"_s);
    }

    void selectingAnotherNoteBuildsANewEditor() {
        Tab t;
        const QUuid first = t.notes.notes().first().id;
        t.notes.createNote(u"second"_s);
        QCoreApplication::processEvents();
        QPointer<QQuickItem> editor = t.item("noteEditor");
        // Its own text changing keeps the editor.
        t.notes.updateBody(u"second!"_s, t.notes.notes().first().id);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(editor);
        QCOMPARE(editor->property("text").toString(), u"second!"_s);
        t.notes.select(first);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!editor);
        QCOMPARE(t.item("noteEditor")->property("text").toString(), QString());
    }

    void buttonsActOnTheStore() {
        Tab t;
        t.click("newNoteButton");
        QCOMPARE(t.notes.notes().size(), 2);
        QCOMPARE(t.notes.selectedID(), t.notes.notes().first().id);
        t.click("deleteNoteButton");
        QCOMPARE(t.notes.notes().size(), 1);

        t.item("noteEditor")->forceActiveFocus();
        t.click("checklistButton");
        QCoreApplication::processEvents();
        QCOMPARE(t.notes.notes().first().body, u"\u2610 "_s);
    }

    void recordMenuStartsEachKind() {
        Tab t;
        t.click("recordMenuButton");
        auto* menu = t.item("recordMenuButton")->findChild<QObject*>(u"recordMenu"_s);
        QVERIFY(menu);
        QTRY_VERIFY(menu->property("opened").toBool());
        QCOMPARE(menu->property("count").toInt(), 2);
        const QStringList titles{u"Voice Note"_s, u"Meeting"_s};
        QList<QQuickItem*> entries;
        for (int i = 0; i < titles.size(); ++i) {
            QQuickItem* entry = nullptr;
            QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, entry), Q_ARG(int, i));
            QVERIFY(entry && entry->isVisible());
            QCOMPARE(entry->property("text").toString(), titles[i]);
            entries.append(entry);
        }
        for (QQuickItem* entry : entries)
            QMetaObject::invokeMethod(entry, "triggered");
        QCOMPARE(t.recorder.starts,
                 (QList<NoteRecordingKind>{NoteRecordingKind::voiceNote, NoteRecordingKind::meeting}));
    }

    void recordControlFollowsTheRecorder() {
        Tab t;
        QVERIFY(t.shown("recordMenuButton"));
        QVERIFY(!t.shown("recordingStatusBar"));

        t.recorder.statusValue = NoteRecorder::Status::requestingPermission;
        t.recorder.publish();
        QVERIFY(t.shown("recordSpinner"));
        QVERIFY(!t.shown("recordMenuButton"));
        QVERIFY(t.shown("recordingStatusBar"));
        QVERIFY(t.shown("preparingRow"));

        t.recorder.statusValue = NoteRecorder::Status::recording;
        t.recorder.kindValue = NoteRecordingKind::meeting;
        t.recorder.target = t.notes.notes().first().id;
        t.recorder.publish();
        QVERIFY(t.shown("headerStopButton"));
        QVERIFY(t.shown("recordingRow"));
        QVERIFY(t.shown("consentLine"));
        QVERIFY(!t.shown("noticeLine"));
        QCOMPARE(t.text("liveTranscript"), u"Listening\u2026"_s);
        t.recorder.transcript = u"so the plan for the launch is to ship the search fix on Thursday"_s;
        t.recorder.noticeValue =
            u"Computer audio wasn\u2019t available, so this meeting is recording the microphone only."_s;
        t.recorder.elapsed = u"02:14"_s;
        t.recorder.publish();
        QVERIFY(t.shown("noticeLine"));
        t.snap(u"note-recording"_s);
        t.click("barStopButton");
        QCOMPARE(t.recorder.stops, 1);

        // Another note: the bar stays with the recording's note, the Stop button in every header.
        t.notes.createNote(u"other"_s);
        QVERIFY(!t.shown("recordingStatusBar"));
        QVERIFY(t.shown("headerStopButton"));

        t.recorder.statusValue = NoteRecorder::Status::failed;
        t.recorder.target.reset();
        t.recorder.message = u"No microphone is available."_s;
        t.recorder.publish();
        QVERIFY(t.shown("failureRow"));
        QVERIFY(t.shown("recordMenuButton"));
        t.snap(u"note-failure"_s);
        t.click("dismissFailureButton");
        QCOMPARE(t.recorder.dismissals, 1);
    }

    // The tab container makes the Note tab with the store, the panel state, the notification centre and the
    // recorder when there is one.
    void theContainerHandsTheTabWhatItShows() {
        FakeClock clock;
        PanelWorld world(clock);
        FakeNoteRecorder recorder;
        for (NoteRecorder* withRecorder :
             {static_cast<NoteRecorder*>(nullptr), static_cast<NoteRecorder*>(&recorder)}) {
            TabManagers managers = world.tabs();
            managers.noteRecorder = withRecorder;
            PanelContentModel model(world.state, world.center, managers, StowlyTab::notes);
            QQuickView view;
            view.setInitialProperties({{u"container"_s, QVariant::fromValue<QObject*>(&model)}});
            view.setSource(QUrl(u"qrc:/Stowly/PanelContentView.qml"_s));
            auto* loader = findItem(view.rootObject(), u"tabView"_s);
            auto* tab = qvariant_cast<QQuickItem*>(loader->property("item"));
            QVERIFY(tab);
            auto* vm = qvariant_cast<NotesViewModel*>(tab->property("viewModel"));
            QVERIFY(vm);
            QCOMPARE(vm->manager(), &world.notes);
            QCOMPARE(vm->panelState(), &world.state);
            QCOMPARE(vm->notificationCenter(), &world.center);
            QCOMPARE(vm->recorder(), withRecorder);
        }
    }

    void withoutARecorderTheControlIsHidden() {
        Tab t(false);
        QVERIFY(t.view.errors().isEmpty());
        QVERIFY(t.item("recordMenuButton"));
        QVERIFY(!t.shown("recordMenuButton"));
        QVERIFY(!t.shown("recordSpinner"));
        QVERIFY(!t.shown("headerStopButton"));
        QVERIFY(!t.shown("recordingStatusBar"));
    }
};

QTEST_MAIN(tst_NotesView)
#include "tst_NotesView.moc"
