#pragma once

#include <QObject>
#include <QPointer>

class QQuickItem;
class QTextDocument;

// Keeps a text item building scene nodes only for the lines in view once its document is large. The item decides so
// by itself only when its whole text is set at once; a document that grows by pasting or typing would otherwise
// have every line of it shaped and drawn again at each change, seconds for a megabyte.
class ViewportDrawing : public QObject {
    Q_OBJECT
public:
    // The item's own threshold, in characters.
    static constexpr int largeText = 10000;

    ViewportDrawing(QQuickItem& item, QTextDocument& document, QObject* parent = nullptr);

private:
    void update();

    QPointer<QQuickItem> m_item;
    QPointer<QTextDocument> m_document;
};
