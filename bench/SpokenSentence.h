#pragma once

#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <sndfile.h>

#include <vector>

// A sentence said by flite's "rms" voice, as its 16 kHz mono samples; empty without flite.
inline std::vector<float> spokenSentence(const QString& text) {
    QTemporaryDir dir;
    const QString voice = dir.filePath(QStringLiteral("voice.wav"));
    QProcess::execute(QStringLiteral("flite"), {QStringLiteral("-voice"), QStringLiteral("rms"), QStringLiteral("-t"),
                                                text, QStringLiteral("-o"), voice});
    SF_INFO info{};
    std::vector<float> samples;
    if (SNDFILE* file = sf_open(QFile::encodeName(voice).constData(), SFM_READ, &info)) {
        samples.resize(size_t(info.frames));
        sf_readf_float(file, samples.data(), info.frames);
        sf_close(file);
    }
    return samples;
}

// About `seconds` of 16 kHz speech: `once` said again and again, without a pause long enough to end an utterance.
inline std::vector<float> saidAgainFor(const std::vector<float>& once, double seconds) {
    std::vector<float> speech;
    while (!once.empty() && double(speech.size()) < seconds * 16000)
        speech.insert(speech.end(), once.begin(), once.end());
    return speech;
}
