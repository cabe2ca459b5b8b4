/*
 * Holds the microphone channel, plus a second one for a meeting, and joins their texts for the
 * live view, the stored transcript and the kept pieces. start records the kind, drops earlier
 * channels, then makes and starts each channel in order. rotate, stop and abandonUnsettled reach
 * each channel present through forEachChannel. isSettled checks every channel present, and
 * waitUntilSettled polls it by sleeping instead of running an event loop. The static transcript
 * overloads give a recording rebuilt from kept pieces the same text as a live one.
 */
#include "notes/RecordingChannels.h"

#include <QStringList>

#include <chrono>
#include <thread>

namespace {

QString trimmedText(const std::shared_ptr<SpeechCaptureChannel>& channel) {
    return channel ? channel->currentText().trimmed() : QString();
}

} // namespace

std::optional<RecordingError> RecordingChannels::start(NoteRecordingKind kind, const MakeChannel& make) {
    m_meeting = kind == NoteRecordingKind::meeting;
    reset();
    // A channel is stored only after its start succeeds. If the microphone's fails, both members
    // are empty. If the system channel's fails, the started microphone stays in m_mic.
    auto mic = make();
    if (auto error = mic->start())
        return error;
    m_mic = std::move(mic);
    if (m_meeting) {
        auto system = make();
        if (auto error = system->start())
            return error;
        m_system = std::move(system);
    }
    return std::nullopt;
}

void RecordingChannels::dropSystem() {
    if (!m_system)
        return;
    m_system->stop();
    m_system->abandonUnsettled();
    m_system.reset();
}

void RecordingChannels::rotate() {
    forEachChannel([](SpeechCaptureChannel& channel) { channel.rotate(); });
}

void RecordingChannels::stop() {
    forEachChannel([](SpeechCaptureChannel& channel) { channel.stop(); });
}

bool RecordingChannels::isSettled() const {
    return (!m_mic || m_mic->isSettled()) && (!m_system || m_system->isSettled());
}

// The process is ending and the event loop will not run again: the recogniser's threads deliver into the channels
// meanwhile (their results take the channels' locks only), and the wait looks at them on a clock of its own.
void RecordingChannels::waitUntilSettled(double limit) const {
    const auto deadline =
        std::chrono::steady_clock::now() +
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(limit));
    // Checks every 5 ms. With a limit of zero or less it returns after one check, without
    // sleeping.
    while (!isSettled() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void RecordingChannels::abandonUnsettled() {
    forEachChannel([](SpeechCaptureChannel& channel) { channel.abandonUnsettled(); });
}

void RecordingChannels::reset() {
    m_mic.reset();
    m_system.reset();
}

QString RecordingChannels::liveText() const {
    const QString mic = trimmedText(m_mic);
    if (!m_meeting)
        return mic;
    const QString system = trimmedText(m_system);
    QStringList lines;
    if (!mic.isEmpty())
        lines.append(QStringLiteral("You: ") + mic);
    if (!system.isEmpty())
        lines.append(QStringLiteral("Meeting: ") + system);
    return lines.join(QLatin1Char('\n'));
}

QString RecordingChannels::transcript() const {
    // The microphone text is passed untrimmed. Outside a meeting it comes back as is; for a
    // meeting the static overload trims it.
    return transcript(m_meeting, m_mic ? m_mic->currentText() : QString(), trimmedText(m_system));
}

QString RecordingChannels::transcript(bool meeting, const QString& mic, const QString& system) {
    if (!meeting)
        return mic;
    QStringList sections;
    if (!mic.trimmed().isEmpty())
        sections.append(QStringLiteral("You\n") + mic.trimmed());
    if (!system.trimmed().isEmpty())
        sections.append(QStringLiteral("Meeting audio\n") + system.trimmed());
    return sections.join(QStringLiteral("\n\n"));
}

QString RecordingChannels::transcript(bool meeting, const KeptSides& sides) {
    QStringList sideTexts;
    for (const QList<KeptPiece>& side : sides) {
        QStringList texts;
        for (const KeptPiece& piece : side) {
            const QString text = piece.text.trimmed();
            if (!text.isEmpty())
                texts.append(text);
        }
        sideTexts.append(texts.join(QLatin1Char(' ')));
    }
    // value(0) and value(1) give an empty string for a missing side, so a list with only the
    // microphone's side yields no meeting section.
    return transcript(meeting, sideTexts.value(0), sideTexts.value(1));
}

KeptSides RecordingChannels::keptSides() const {
    KeptSides sides;
    const auto kept = [](const std::shared_ptr<SpeechCaptureChannel>& channel) {
        QList<KeptPiece> pieces;
        if (!channel)
            return pieces;
        for (const SpeechCaptureChannel::Piece& piece : channel->pieces()) {
            // Only the text and audio come from the channel; the other two fields start empty.
            pieces.append(KeptPiece{piece.text, piece.audio, QString(), std::nullopt});
        }
        return pieces;
    };
    sides.append(kept(m_mic));
    if (m_meeting)
        sides.append(kept(m_system));
    return sides;
}
