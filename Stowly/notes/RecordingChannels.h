#pragma once

#include "notes/NoteRecorder.h"
#include "notes/NotesManager.h"
#include "notes/SpeechCaptureChannel.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The speech channels of one recording: the microphone's, and for a meeting the computer audio's. They decode on the
// recogniser's threads; this puts their texts together, as the live transcript shows them and as the note stores
// them, and tells when they have decoded all the audio they were given.
class RecordingChannels {
public:
    using MakeChannel = std::function<std::shared_ptr<SpeechCaptureChannel>()>;

    // Starts the microphone's channel, and the computer audio's for a meeting. On an error the channels that did
    // start stay, for the owner to stop and abandon.
    std::optional<RecordingError> start(NoteRecordingKind kind, const MakeChannel& make);
    // The meeting goes on with the microphone alone: the computer audio's channel is let go unheard.
    void dropSystem();

    // A fresh recognition task on each channel, so that no one task decodes a whole long recording.
    void rotate();
    // The channels decode what they were given and take nothing more; their texts stay readable.
    void stop();
    // No channel is still decoding audio it was given.
    bool isSettled() const;
    // Waits for that without an event loop, polling on a clock of its own, for at most `limit` seconds.
    void waitUntilSettled(double limit) const;
    // Gives up on what the channels still decode: each keeps what it had delivered.
    void abandonUnsettled();
    // Forgets the channels; both texts are empty afterwards.
    void reset();

    // As the recorder shows it while recording: a meeting's sides on lines of their own, "You: " and "Meeting: ".
    QString liveText() const;
    // As the note stores it, before formatting: a meeting's sides as sections headed "You" and "Meeting audio".
    QString transcript() const;
    // The same from each side's text.
    static QString transcript(bool meeting, const QString& mic, const QString& system);
    // The same from each side's pieces, joined as a channel joins them.
    static QString transcript(bool meeting, const KeptSides& sides);

    // The channels' pieces, the microphone's then the computer audio's, each with the audio its recogniser has not
    // delivered all the words of yet.
    KeptSides keptSides() const;

    const std::shared_ptr<SpeechCaptureChannel>& mic() const { return m_mic; }
    const std::shared_ptr<SpeechCaptureChannel>& system() const { return m_system; }

private:
    template <typename Work> void forEachChannel(Work work) const {
        for (const auto* channel : {&m_mic, &m_system}) {
            if (*channel)
                work(**channel);
        }
    }

    bool m_meeting = false;
    std::shared_ptr<SpeechCaptureChannel> m_mic;
    std::shared_ptr<SpeechCaptureChannel> m_system;
};
