#include "dictation/DictationModel.h"

#include "FakeTranscriptionPipeline.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// What each request was finally told: the recognizer it got, or the error.
struct Answers {
    QList<DictationModel::Pipeline> pipelines;
    QStringList errors;

    DictationModel::Completion collector() {
        return [this](const DictationModel::Outcome& outcome) {
            if (const auto* error = std::get_if<platform::TranscriptionError>(&outcome))
                errors.append(error->description);
            else
                pipelines.append(std::get<DictationModel::Pipeline>(outcome));
        };
    }
    int count() const { return int(pipelines.size() + errors.size()); }
};

} // namespace

class tst_DictationModel : public QObject {
    Q_OBJECT
private slots:
    void requestsDuringALoadShareIt();
    void aReadyModelIsNeverLoadedAgain();
    void aFailedLoadFailsEveryWaiterAndIsRetriedByTheNextRequest();
    void aFolderThatCannotBeMadeEndsTheLoad();
    void aRequestWhoseContextIsGoneIsNotAnswered();
};

void tst_DictationModel::requestsDuringALoadShareIt() {
    QTemporaryDir home;
    const QString folder = home.filePath(QStringLiteral("Stowly/Dictation"));
    FakeTranscriptionPipelineLoader loader;
    loader.gated = true;
    DictationModel model(loader, folder);
    Answers answers;

    QVERIFY(model.prepare(nullptr, answers.collector()));
    QVERIFY(!model.prepare(nullptr, answers.collector()));
    QVERIFY(!model.prepare(nullptr, answers.collector()));
    QVERIFY(model.isLoading());
    QVERIFY(!model.isReady());
    QTRY_COMPARE(loader.loads.load(), 1);

    loader.release();
    QTRY_COMPARE(answers.count(), 3);
    QCOMPARE(answers.errors, QStringList());
    for (const DictationModel::Pipeline& pipeline : answers.pipelines)
        QCOMPARE(pipeline.get(), loader.pipeline.get());
    QCOMPARE(loader.loads.load(), 1);
    QVERIFY(model.isReady());
    QVERIFY(!model.isLoading());
    QCOMPARE(model.pipeline().get(), loader.pipeline.get());

    // The load asked for the dictation model in the dictation folder, which now exists.
    QCOMPARE(loader.config().model, QStringLiteral("base.en"));
    QCOMPARE(loader.config().downloadBase, folder);
    QVERIFY(QFileInfo(folder).isDir());
}

void tst_DictationModel::aReadyModelIsNeverLoadedAgain() {
    QTemporaryDir home;
    FakeTranscriptionPipelineLoader loader;
    DictationModel model(loader, home.filePath(QStringLiteral("Stowly/Dictation")));
    Answers answers;
    model.prepare(nullptr, answers.collector());
    QTRY_VERIFY(model.isReady());

    QVERIFY(!model.prepare(nullptr, answers.collector()));
    QVERIFY(!model.isLoading());
    QTRY_COMPARE(answers.count(), 2);
    QCOMPARE(answers.pipelines.last().get(), loader.pipeline.get());
    QCOMPARE(loader.loads.load(), 1);
}

void tst_DictationModel::aFailedLoadFailsEveryWaiterAndIsRetriedByTheNextRequest() {
    QTemporaryDir home;
    FakeTranscriptionPipelineLoader loader;
    loader.gated = true;
    loader.setError(QStringLiteral("model files missing"));
    DictationModel model(loader, home.filePath(QStringLiteral("Stowly/Dictation")));
    Answers answers;

    model.prepare(nullptr, answers.collector());
    model.prepare(nullptr, answers.collector());
    loader.release();
    QTRY_COMPARE(answers.count(), 2);
    QCOMPARE(answers.errors, QStringList(2, QStringLiteral("model files missing")));
    QVERIFY(!model.isReady());
    QVERIFY(!model.isLoading());
    QVERIFY(!model.pipeline());

    // Nothing was left behind: the next request starts a new load, and this one succeeds.
    loader.setError({});
    QVERIFY(model.prepare(nullptr, answers.collector()));
    QTRY_COMPARE(loader.loads.load(), 2);
    loader.release();
    QTRY_COMPARE(answers.count(), 3);
    QCOMPARE(answers.pipelines.size(), 1);
    QVERIFY(model.isReady());
}

void tst_DictationModel::aFolderThatCannotBeMadeEndsTheLoad() {
    QTemporaryDir home;
    // A file where the folder's parent should be.
    QFile blocker(home.filePath(QStringLiteral("Stowly")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    FakeTranscriptionPipelineLoader loader;
    DictationModel model(loader, home.filePath(QStringLiteral("Stowly/Dictation")));
    Answers answers;

    model.prepare(nullptr, answers.collector());
    QTRY_COMPARE(answers.count(), 1);
    QCOMPARE(answers.errors.size(), 1);
    QVERIFY(answers.errors.first().contains(home.filePath(QStringLiteral("Stowly/Dictation"))));
    QCOMPARE(loader.loads.load(), 0);
    QVERIFY(!model.isLoading());
    QVERIFY(!model.isReady());
}

void tst_DictationModel::aRequestWhoseContextIsGoneIsNotAnswered() {
    QTemporaryDir home;
    FakeTranscriptionPipelineLoader loader;
    loader.gated = true;
    DictationModel model(loader, home.filePath(QStringLiteral("Stowly/Dictation")));
    Answers gone;
    Answers kept;
    auto context = std::make_unique<QObject>();
    model.prepare(context.get(), gone.collector());
    model.prepare(nullptr, kept.collector());
    context.reset();

    loader.release();
    QTRY_COMPARE(kept.count(), 1);
    QCOMPARE(gone.count(), 0);
}

QTEST_GUILESS_MAIN(tst_DictationModel)
#include "tst_DictationModel.moc"
