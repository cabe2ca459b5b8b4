#pragma once

#include "notes/NoteParagraphs.h"

#include <QFutureWatcher>
#include <QObject>
#include <QString>

#include <memory>

// Makes the editor's form of a long note (NoteParagraphs::documentText, with its long lines cut for display) on a
// worker thread. Finding where a line may be cut costs some scripts a quarter of a second a megabyte, and the form of
// ten megabytes fills twenty of fresh memory: on the main thread that froze the opening of such a note.
class DocumentTextOnWorker : public QObject {
    Q_OBJECT
public:
    explicit DocumentTextOnWorker(QObject* parent = nullptr);
    ~DocumentTextOnWorker() override;

    // The form of `text` is made on a worker; ready() follows on this object's thread. One being made for another
    // text is dropped.
    void prepare(const QString& text);
    // A form is being made, or one is made and not taken yet.
    bool preparing() const { return m_watcher != nullptr; }
    bool isReady() const;
    // The form of `text`: the one made for it (waited for if still being made), else made now.
    NoteParagraphs::DocumentText take(const QString& text);
    // A form being made is no longer wanted.
    void cancel();

    // The form of a note's whole text, as the editor shows it.
    static NoteParagraphs::DocumentText form(QStringView text);

signals:
    void ready();

private:
    QString m_text;
    std::unique_ptr<QFutureWatcher<NoteParagraphs::DocumentText>> m_watcher;
};
