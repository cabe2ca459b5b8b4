#pragma once

#include "platform/FileIcons.h"

#include <QHash>
#include <QMutex>

namespace platform::linux_ {

// Icons from the file's MIME type (its content when it can be read, else its name) and the desktop's icon theme;
// a plain page of our own when the theme has no picture for the type.
class ThemeFileIcons final : public FileIcons {
public:
    QImage iconForFile(const QString& path, int side) const override;

    // The picture used when the theme has none.
    static QImage genericIcon(int side);

private:
    // One picture per type and size, shared by every file of that type: a drop of a thousand files then costs a
    // thousand type look-ups, not a thousand pictures drawn and kept.
    mutable QMutex m_lock;
    mutable QHash<QString, QImage> m_byType;
};

} // namespace platform::linux_
