#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// What the clipboard history needs of an RTF document: its text and whether any of that text is formatted.
struct RtfDocument {
    // The document's text: paragraph and line breaks as "\n", tabs and table cells as "\t", special characters
    // and \u escapes decoded, tables of fonts, colours, styles, pictures and other destinations left out.
    QString plainText;
    // Whether any character of plainText is written under character or paragraph formatting (a font, size,
    // style, colour, alignment, indent, tab stops...). Formatting that \plain or \pard undid, or that a group
    // ended, no longer counts.
    bool hasAttributes = false;
};

// Reads RTF bytes. None when the bytes do not start with "{\rtf" (blanks allowed before it). A document cut off
// before its last brace is read as far as it goes.
std::optional<RtfDocument> readRtf(const QByteArray& data);
