#include "clipboard/RtfReader.h"

#include <QHash>
#include <QSet>
#include <QStringDecoder>

#include <cctype>
#include <memory>
#include <vector>

namespace {

// Formatting that makes a run attributed; one bit per kind, so a group's state is cheap to copy.
enum Attribute : quint32 {
    Bold = 1u << 0,
    Italic = 1u << 1,
    Underline = 1u << 2,
    Strike = 1u << 3,
    Font = 1u << 4,
    FontSize = 1u << 5,
    Foreground = 1u << 6,
    Background = 1u << 7,
    Baseline = 1u << 8,
    Caps = 1u << 9,
    Hidden = 1u << 10,
    Spacing = 1u << 11,
    Outline = 1u << 12,
    // Paragraph formatting.
    Alignment = 1u << 16,
    Indent = 1u << 17,
    ParagraphSpacing = 1u << 18,
    TabStops = 1u << 19,
    Direction = 1u << 20,
};
// The upper 16 bits are paragraph formatting and the lower 16 are character formatting: \plain
// clears the lower half and \pard the upper.
constexpr quint32 paragraphMask = 0xffff0000u;

// Words that switch a toggle: a parameter of 0 switches it off.
const QHash<QByteArray, quint32>& toggles() {
    // \b and \b1 set Bold, while \b0 clears it.
    static const QHash<QByteArray, quint32> words = {
        {"b", Bold},         {"i", Italic},       {"ul", Underline},     {"uld", Underline},    {"uldb", Underline},
        {"ulw", Underline},  {"ulth", Underline}, {"uldash", Underline}, {"ulwave", Underline}, {"strike", Strike},
        {"striked", Strike}, {"caps", Caps},      {"scaps", Caps},       {"v", Hidden},         {"outl", Outline},
        {"shad", Outline},   {"embo", Outline},   {"impr", Outline},
    };
    return words;
}

// Words that set a value, whatever their parameter.
const QHash<QByteArray, quint32>& setters() {
    // Any use of these words counts as formatting, even \fs0 or \ql.
    static const QHash<QByteArray, quint32> words = {
        {"f", Font},
        {"fs", FontSize},
        {"cf", Foreground},
        {"cb", Background},
        {"highlight", Background},
        {"chcbpat", Background},
        {"super", Baseline},
        {"sub", Baseline},
        {"up", Baseline},
        {"dn", Baseline},
        {"expnd", Spacing},
        {"expndtw", Spacing},
        {"kerning", Spacing},
        {"charscalex", Spacing},
        {"qc", Alignment},
        {"qr", Alignment},
        {"qj", Alignment},
        {"qd", Alignment},
        {"ql", Alignment},
        {"li", Indent},
        {"ri", Indent},
        {"fi", Indent},
        {"lin", Indent},
        {"rin", Indent},
        {"sb", ParagraphSpacing},
        {"sa", ParagraphSpacing},
        {"sl", ParagraphSpacing},
        {"slmult", ParagraphSpacing},
        {"tx", TabStops},
        {"tb", TabStops},
        {"rtlpar", Direction},
        {"ltrpar", Direction},
        {"rtlch", Direction},
    };
    return words;
}

// Destinations whose content is not part of the text.
const QSet<QByteArray>& skippedDestinations() {
    // Naming one of these marks the current group as skipped. Nested groups copy the flag, so
    // their text is dropped too, for example the font names inside {\fonttbl ...}.
    static const QSet<QByteArray> words = {
        "fonttbl",      "colortbl",
        "stylesheet",   "info",
        "pict",         "header",
        "headerl",      "headerr",
        "headerf",      "footer",
        "footerl",      "footerr",
        "footerf",      "footnote",
        "annotation",   "xe",
        "tc",           "txe",
        "fldinst",      "object",
        "objdata",      "datastore",
        "themedata",    "colorschememapping",
        "listtable",    "listoverridetable",
        "rsidtbl",      "generator",
        "latentstyles", "xmlnstbl",
        "filetbl",      "revtbl",
        "pgdsctbl",     "expandedcolortbl",
        "mmathPr",      "bkmkstart",
        "bkmkend",      "shpinst",
        "nonshppict",   "comment",
        "atnid",        "atnauthor",
        "private",      "userprops",
        "docvar",       "template",
        "operator",     "author",
    };
    return words;
}

const QHash<QByteArray, QString>& specialCharacters() {
    // These go through appendText, so any pending bytes are decoded before the character is added.
    static const QHash<QByteArray, QString> words = {
        {"par", QStringLiteral("\n")},           {"line", QStringLiteral("\n")},
        {"sect", QStringLiteral("\n")},          {"row", QStringLiteral("\n")},
        {"tab", QStringLiteral("\t")},           {"cell", QStringLiteral("\t")},
        {"emdash", QStringLiteral("\u2014")},    {"endash", QStringLiteral("\u2013")},
        {"emspace", QStringLiteral("\u2003")},   {"enspace", QStringLiteral("\u2002")},
        {"qmspace", QStringLiteral("\u2005")},   {"bullet", QStringLiteral("\u2022")},
        {"lquote", QStringLiteral("\u2018")},    {"rquote", QStringLiteral("\u2019")},
        {"ldblquote", QStringLiteral("\u201C")}, {"rdblquote", QStringLiteral("\u201D")},
        {"zwj", QStringLiteral("\u200D")},       {"zwnj", QStringLiteral("\u200C")},
        {"ltrmark", QStringLiteral("\u200E")},   {"rtlmark", QStringLiteral("\u200F")},
    };
    return words;
}

struct GroupState {
    // Set for a group whose text is dropped.
    bool skip = false;
    int unicodeSkip = 1;
    quint32 attributes = 0;
};

class Reader {
public:
    explicit Reader(const QByteArray& data) : m_data(data) {}

    RtfDocument read();

private:
    void readControl();
    void controlWord(const QByteArray& word, bool hasParameter, int parameter);
    void textByte(char byte);
    void appendText(const QString& text);
    void flushBytes();
    void setCodePage(const QByteArray& name);
    // A fallback character after \u: consumed instead of read when one is still owed.
    bool consumeFallback();

    GroupState& state() { return m_stack.back(); }

    // A reference to the caller's bytes: the Reader must not outlive them.
    const QByteArray& m_data;
    qsizetype m_pos = 0;
    std::vector<GroupState> m_stack;
    // Set by \* and cleared by the next control word or a closing brace.
    bool m_starredDestination = false;
    int m_fallbackOwed = 0;
    // Bytes not yet decoded, kept so that a multibyte sequence spread over several \' escapes
    // decodes as one.
    QByteArray m_pendingBytes;
    std::unique_ptr<QStringDecoder> m_decoder;
    RtfDocument m_document;
};

RtfDocument Reader::read() {
    // Windows-1252 applies until \ansicpg, \mac, \pc or \pca picks another code page.
    setCodePage("windows-1252");
    // The base state stays at the bottom of the stack, so state() always has an entry.
    m_stack.push_back({});
    while (m_pos < m_data.size()) {
        const char c = m_data[m_pos];
        switch (c) {
        case '{':
            ++m_pos;
            flushBytes();
            m_fallbackOwed = 0;
            // A new group starts as a copy of the state around it.
            m_stack.push_back(state());
            break;
        // For {\rtf1 a}b, the opening brace makes the stack two deep. The closing brace pops it
        // back to one and jumps to the end, so b is never read.
        case '}':
            ++m_pos;
            flushBytes();
            m_fallbackOwed = 0;
            m_starredDestination = false;
            // The base entry is never popped, so a stray closing brace cannot empty the stack.
            if (m_stack.size() > 1)
                m_stack.pop_back();
            // The document's own group has ended: what follows is not part of it.
            if (m_stack.size() == 1)
                m_pos = m_data.size();
            break;
        case '\\':
            readControl();
            break;
        // Bare line breaks are layout of the source, not text.
        case '\r':
        case '\n':
            ++m_pos;
            break;
        default:
            ++m_pos;
            if (!consumeFallback())
                textByte(c);
            break;
        }
    }
    // Bytes still pending when the data ends without a closing brace are decoded here.
    flushBytes();
    return m_document;
}

bool Reader::consumeFallback() {
    if (m_fallbackOwed <= 0)
        return false;
    --m_fallbackOwed;
    return true;
}

// Reads one control sequence after a backslash: either a word of letters with an optional signed
// decimal parameter, or a single-character control symbol.
void Reader::readControl() {
    ++m_pos; // the backslash
    // A backslash at the very end of the data is dropped.
    if (m_pos >= m_data.size())
        return;
    const char c = m_data[m_pos];
    if (std::isalpha(static_cast<unsigned char>(c))) {
        const qsizetype start = m_pos;
        // Words are cut at 32 letters, and any letters beyond that are then read as plain text.
        while (m_pos < m_data.size() && std::isalpha(static_cast<unsigned char>(m_data[m_pos])) && m_pos - start < 32)
            ++m_pos;
        const QByteArray word = m_data.mid(start, m_pos - start);
        bool hasParameter = false;
        bool negative = false;
        qint64 parameter = 0;
        if (m_pos < m_data.size() && m_data[m_pos] == '-') {
            negative = true;
            ++m_pos;
        }
        int digits = 0;
        while (m_pos < m_data.size() && std::isdigit(static_cast<unsigned char>(m_data[m_pos]))) {
            // Parameters are 16-bit by the format's rules; more digits are read but do not overflow.
            if (digits < 10)
                parameter = parameter * 10 + (m_data[m_pos] - '0');
            ++digits;
            ++m_pos;
        }
        hasParameter = digits > 0;
        if (negative)
            parameter = -parameter;
        // One space ends a control word and belongs to it.
        if (m_pos < m_data.size() && m_data[m_pos] == ' ')
            ++m_pos;
        // Ten digits always fit in qint64, and the clamp keeps the int cast defined:
        // \fs99999999999 keeps 9999999999, which becomes 2147483647.
        const int value = int(qBound(qint64(-2147483647), parameter, qint64(2147483647)));
        if (m_fallbackOwed > 0 && word != "u") {
            --m_fallbackOwed;
            return;
        }
        controlWord(word, hasParameter, value);
        return;
    }

    ++m_pos;
    switch (c) {
    case '\'': {
        // \'hh is one byte in the current code page. An incomplete or non-hex pair adds no text
        // but still counts as a fallback character.
        const QByteArray hex = m_data.mid(m_pos, 2);
        m_pos += hex.size();
        bool ok = false;
        const int byte = hex.toInt(&ok, 16);
        if (consumeFallback())
            return;
        if (ok)
            textByte(char(byte));
        return;
    }
    case '*':
        // \* only marks the following word and never counts as a fallback character.
        m_starredDestination = true;
        return;
    case '\r':
    case '\n':
        // An escaped line break is a paragraph break.
        if (!consumeFallback())
            appendText(QStringLiteral("\n"));
        return;
    default:
        break;
    }
    // Every remaining control symbol counts as one fallback character.
    if (consumeFallback())
        return;
    switch (c) {
    case '\\':
    case '{':
    case '}':
        // Escaped backslashes and braces are literal text.
        textByte(c);
        break;
    case '~':
        appendText(QStringLiteral("\u00A0"));
        break;
    case '_':
        appendText(QStringLiteral("\u2011"));
        break;
    default: // \- (optional hyphen), \: (index entry) and unknown symbols add nothing
        break;
    }
}

void Reader::controlWord(const QByteArray& word, bool hasParameter, int parameter) {
    // The star applies only to the word directly after \*, so it is read and cleared before
    // anything else.
    const bool starred = m_starredDestination;
    m_starredDestination = false;
    GroupState& s = state();

    if (skippedDestinations().contains(word)) {
        flushBytes();
        s.skip = true;
        return;
    }
    if (word == "u") {
        if (!hasParameter)
            return;
        const char16_t unit = char16_t(parameter < 0 ? parameter + 65536 : parameter);
        appendText(QString(QChar(unit)));
        // The next unicodeSkip characters or control sequences are this character's fallback and
        // are swallowed.
        m_fallbackOwed = s.unicodeSkip;
        return;
    }
    if (word == "uc") {
        s.unicodeSkip = hasParameter ? qMax(0, parameter) : 1;
        return;
    }
    if (word == "ansicpg" && hasParameter) {
        flushBytes();
        // \ansicpg1251, for example, selects windows-1251, and setCodePage falls back when that
        // name is unknown.
        setCodePage("windows-" + QByteArray::number(parameter));
        return;
    }
    if (word == "mac" || word == "pc" || word == "pca") {
        flushBytes();
        setCodePage(word == "mac" ? "macintosh" : word == "pc" ? "IBM437" : "IBM850");
        return;
    }
    if (word == "plain") {
        s.attributes &= paragraphMask;
        return;
    }
    if (word == "pard") {
        s.attributes &= ~paragraphMask;
        return;
    }
    if (word == "ulnone" || word == "nosupersub") {
        s.attributes &= ~(word == "ulnone" ? quint32(Underline) : quint32(Baseline));
        return;
    }
    if (auto it = toggles().constFind(word); it != toggles().constEnd()) {
        // Only an explicit 0 switches the bit off; a bare word or any other number switches it on.
        if (hasParameter && parameter == 0)
            s.attributes &= ~it.value();
        else
            s.attributes |= it.value();
        return;
    }
    if (auto it = setters().constFind(word); it != setters().constEnd()) {
        s.attributes |= it.value();
        return;
    }
    if (auto it = specialCharacters().constFind(word); it != specialCharacters().constEnd()) {
        appendText(it.value());
        return;
    }
    // A starred destination this reader does not know is skipped, as the format asks of readers.
    if (starred) {
        flushBytes();
        s.skip = true;
    }
}

void Reader::textByte(char byte) {
    // Text in a skipped group is dropped and does not mark the document formatted.
    if (state().skip)
        return;
    m_pendingBytes.append(byte);
    if (state().attributes)
        m_document.hasAttributes = true;
}

void Reader::appendText(const QString& text) {
    // Pending bytes go first, so text keeps its order in the source.
    flushBytes();
    if (state().skip)
        return;
    m_document.plainText += text;
    if (state().attributes)
        m_document.hasAttributes = true;
}

void Reader::flushBytes() {
    if (m_pendingBytes.isEmpty())
        return;
    m_document.plainText += m_decoder->decode(m_pendingBytes);
    m_pendingBytes.clear();
}

void Reader::setCodePage(const QByteArray& name) {
    // Unknown names fall back to windows-1252 and then to Latin-1, so m_decoder always holds a
    // usable decoder.
    auto decoder = std::make_unique<QStringDecoder>(name.constData());
    if (!decoder->isValid())
        decoder = std::make_unique<QStringDecoder>("windows-1252");
    if (!decoder->isValid())
        decoder = std::make_unique<QStringDecoder>(QStringConverter::Latin1);
    m_decoder = std::move(decoder);
}

} // namespace

// Returns none unless the data starts with {\rtf after leading whitespace. The reader gets the
// data from that brace onward, so its first brace opens the document group.
std::optional<RtfDocument> readRtf(const QByteArray& data) {
    qsizetype start = 0;
    while (start < data.size() && std::isspace(static_cast<unsigned char>(data[start])))
        ++start;
    if (data.mid(start, 5) != "{\\rtf")
        return std::nullopt;
    const QByteArray body = data.mid(start);
    return Reader(body).read();
}
