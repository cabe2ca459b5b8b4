// A long note's form for the editor, made on a worker: the same form as made at once, for the text it was asked for.
#include "notes/DocumentTextOnWorker.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

using namespace Qt::StringLiterals;

namespace {

QString longNote() {
    return u"\u0E20\u0E32\u0E29\u0E32\u0E44\u0E17\u0E22 "_s.repeated(600) + u"\r\n"_s +
           u"short line\n"_s.repeated(300) + u"\u2029end"_s;
}

bool sameForm(const NoteParagraphs::DocumentText& a, const NoteParagraphs::DocumentText& b) {
    return a.text == b.text && a.separators == b.separators;
}

} // namespace

class tst_DocumentTextOnWorker : public QObject {
    Q_OBJECT
private slots:
    void theFormIsMadeOffTheCallersThread() {
        const QString note = longNote();
        const NoteParagraphs::DocumentText expected = DocumentTextOnWorker::form(note);
        QVERIFY(expected.separators.contains(0));
        DocumentTextOnWorker worker;
        QSignalSpy ready(&worker, &DocumentTextOnWorker::ready);
        worker.prepare(note);
        QVERIFY(worker.preparing());
        QVERIFY(ready.wait());
        QVERIFY(worker.isReady());
        QVERIFY(sameForm(worker.take(note), expected));
        QVERIFY(!worker.preparing());
    }

    // Taken before it is made, it is waited for; asked for another text, that text's form is made at once.
    void theFormTakenIsTheTextsOwn() {
        const QString note = longNote();
        const QString other = note + u"x"_s;
        DocumentTextOnWorker worker;
        worker.prepare(note);
        QVERIFY(sameForm(worker.take(note), DocumentTextOnWorker::form(note)));
        worker.prepare(note);
        QVERIFY(sameForm(worker.take(other), DocumentTextOnWorker::form(other)));
        QVERIFY(!worker.preparing());
        // A form dropped before it is made is never announced.
        QSignalSpy ready(&worker, &DocumentTextOnWorker::ready);
        worker.prepare(note);
        worker.cancel();
        QVERIFY(!ready.wait(200));
    }
};

QTEST_GUILESS_MAIN(tst_DocumentTextOnWorker)
#include "tst_DocumentTextOnWorker.moc"
