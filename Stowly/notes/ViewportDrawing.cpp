/*
 * Every contents change of the document switches viewport observing on for the item above
 * largeText characters, and off again at or below it.
 */
#include "notes/ViewportDrawing.h"

#include <QQuickItem>
#include <QTextDocument>

ViewportDrawing::ViewportDrawing(QQuickItem& item, QTextDocument& document, QObject* parent)
    : QObject(parent), m_item(&item), m_document(&document) {
    connect(&document, &QTextDocument::contentsChanged, this, &ViewportDrawing::update);
    // The first call applies the document's present size.
    update();
}

void ViewportDrawing::update() {
    if (!m_item || !m_document)
        return;
    const bool large = m_document->characterCount() > largeText;
    if (m_item->flags().testFlag(QQuickItem::ItemObservesViewport) != large)
        m_item->setFlag(QQuickItem::ItemObservesViewport, large);
}
