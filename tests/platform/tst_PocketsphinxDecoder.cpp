#include "platform/linux/PocketsphinxDecoder.h"
#include "platform/linux/PocketsphinxModel.h"

#include <QTest>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Runs `work` in a child process; answers how it ended: 0 for a normal exit, else the signal that ended it.
template <typename Work> int signalEndingChild(Work work) {
    const pid_t child = fork();
    if (child == 0) {
        work();
        _exit(0);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return -1;
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

// Frames of features as the front end makes them of a voiced sound, varying from frame to frame.
std::vector<float> voicedFrames(size_t count, int size) {
    std::vector<float> frames(count * size_t(size));
    for (size_t f = 0; f < count; ++f) {
        for (int c = 0; c < size; ++c)
            frames[f * size_t(size) + size_t(c)] = float(std::sin(double(f) * 0.7 + c)) * (c == 0 ? 2.0f : 0.5f);
    }
    return frames;
}

} // namespace

class tst_PocketsphinxDecoder : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void anUtteranceOfAnyLengthEndsWithoutEndingTheProcess_data();
    void anUtteranceOfAnyLengthEndsWithoutEndingTheProcess();
    void decodersPastTwoShareTheLanguageModel();

private:
    std::unique_ptr<platform::linux_::PocketsphinxDecoder> m_decoder;
};

void tst_PocketsphinxDecoder::initTestCase() {
    platform::linux_::PocketsphinxModel model;
    if (!model.isInstalled())
        QSKIP("The English speech model is not installed.");
    m_decoder = model.makeDecoder();
    QVERIFY(m_decoder);
}

void tst_PocketsphinxDecoder::anUtteranceOfAnyLengthEndsWithoutEndingTheProcess_data() {
    QTest::addColumn<int>("frames");
    // The library asserts on the lattice of 6 or 7 frames (with its lookahead of 5); a turn handed over at any
    // frame can leave an utterance of any length.
    for (const int frames : {0, 1, 5, 6, 7, 8, 9, 12, 40})
        QTest::addRow("%d frames", frames) << frames;
}

void tst_PocketsphinxDecoder::anUtteranceOfAnyLengthEndsWithoutEndingTheProcess() {
    QFETCH(int, frames);
    platform::linux_::PocketsphinxDecoder& decoder = *m_decoder;
    const std::vector<float> features = voicedFrames(size_t(frames), decoder.featureSize());
    const int ending = signalEndingChild([&] {
        decoder.begin();
        // Fed in pieces, as the decoding thread does, and asked for the words in between.
        for (int at = 0; at < frames; at += 3) {
            decoder.feed(features.data() + size_t(at) * size_t(decoder.featureSize()),
                         size_t(std::min(3, frames - at)));
            decoder.words();
        }
        decoder.end();
    });
    QCOMPARE(ending, 0);
}

// Two decoders decode side by side, each with a copy of the language model; a third and a fourth share those copies
// (a copy is 34 MB), and a copy goes with the last decoder that searches it.
void tst_PocketsphinxDecoder::decodersPastTwoShareTheLanguageModel() {
    platform::linux_::PocketsphinxModel model;
    std::vector<std::unique_ptr<platform::linux_::PocketsphinxDecoder>> decoders;
    const size_t copies[] = {1, 2, 2, 2};
    for (const size_t expected : copies) {
        decoders.push_back(model.makeDecoder());
        QVERIFY(decoders.back());
        QCOMPARE(model.languageModelCopies(), expected);
    }
    decoders.pop_back();
    decoders.erase(decoders.begin());
    QCOMPARE(model.languageModelCopies(), size_t(2));
    decoders.clear();
    QCOMPARE(model.languageModelCopies(), size_t(0));
}

QTEST_GUILESS_MAIN(tst_PocketsphinxDecoder)
#include "tst_PocketsphinxDecoder.moc"
