#pragma once
// Plays a stretch of one recording through the preview sink: only that window of the file is
// decoded, brought to the sink's 44.1 kHz stereo and handed over. One per cue library sheet.
// A file that cannot be heard plays nothing and says nothing.
#include <QString>

#include <memory>

class PreviewSink;

class AudioPreviewer {
public:
    explicit AudioPreviewer(std::shared_ptr<PreviewSink> sink);

    // Stops the running preview first, whatever the new one turns out to be. A duration below
    // 0.02 s plays 0.02 s; a file shorter than asked plays to its end.
    void play(const QString& url, double start, double duration);
    void stop();
    bool isPlaying() const;

    PreviewSink* sink() const { return m_sink.get(); }

private:
    std::shared_ptr<PreviewSink> m_sink;
};
