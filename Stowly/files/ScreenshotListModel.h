#pragma once

#include "files/ScreenshotItem.h"
#include "base/IdentifiedRowsModel.h"

#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include "files/ScreenshotManager.h"

#include <memory>

namespace platform {
class Timer;
}

// The Shots tab's grid: the manager's screenshots in list order, following it row by row, with the tab's
// texts and the way clicks on a tile are told apart.
class ScreenshotListModel : public IdentifiedRowsModel<ScreenshotItem> {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ScreenshotManager* manager READ manager WRITE setManager NOTIFY managerChanged)
    Q_PROPERTY(int count READ rowCountProperty NOTIFY countChanged)
    Q_PROPERTY(QString countText READ countText NOTIFY countChanged)
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        UrlRole,
        ThumbnailRole,
        AgeTextRole,
        SizeRole,
    };
    Q_ENUM(Role)

    explicit ScreenshotListModel(QObject* parent = nullptr);
    ~ScreenshotListModel() override;

    ScreenshotManager* manager() const { return m_manager; }
    void setManager(ScreenshotManager* manager);

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString countText() const { return countText(m_rows.size()); }

    // Copies the screenshot's image; copied() follows once the clipboard holds it.
    Q_INVOKABLE void copy(const QString& id);
    // A click on a tile copies, but only once the double-click interval has passed without a second click.
    Q_INVOKABLE void tileClicked(const QString& id);
    // A double click opens the file and cancels the copy of its first click.
    Q_INVOKABLE void tileDoubleClicked(const QString& id);

    // "0 screenshots", "1 screenshot", "2 screenshots".
    static QString countText(qsizetype count);
    // How long ago: "now" under 5 s (and for a date in the future), else whole seconds, minutes, hours or days,
    // "12s ago", "3m ago", "5h ago", "400d ago".
    static QString ageText(const QDateTime& date, const QDateTime& now);

signals:
    void managerChanged();
    void countChanged();
    // A copy went through: the tab shows its confirmation.
    void copied();
    void openRequested(const QUrl& url);

private:
    void sync();
    int rowCountProperty() const { return int(m_rows.size()); }

    QPointer<ScreenshotManager> m_manager;
    std::unique_ptr<platform::Timer> m_pendingCopy;
};
