#pragma once

#include "platform/Workspace.h"

#include <QList>
#include <QUrl>

// A desktop whose frontmost application the test sets. Counts the questions asked and records what it was asked
// to activate, open or show.
class FakeWorkspace final : public platform::Workspace {
public:
    std::optional<platform::RunningApplication> frontmostApplication() override {
        ++asks;
        return frontmost;
    }

    // Activation succeeds while the application is still running (`activatable`); every request is recorded.
    bool activate(const platform::RunningApplication& application) override {
        activations.append(application);
        return activatable;
    }
    bool openURL(const QUrl& url) override {
        opened.append(url);
        return openSucceeds;
    }
    void revealFiles(const QList<QUrl>& urls) override { revealed.append(urls); }

    // Makes the named application frontmost; an empty name gives an application without a name.
    void setFrontmost(const QString& name) { frontmost = platform::RunningApplication{4242, name, 0x1200001}; }

    std::optional<platform::RunningApplication> frontmost;
    int asks = 0;
    bool activatable = true;
    QList<platform::RunningApplication> activations;
    // What was opened and revealed, in order.
    QList<QUrl> opened;
    QList<QList<QUrl>> revealed;
    bool openSucceeds = true;
};
