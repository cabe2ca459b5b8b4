#pragma once

#include "platform/DropData.h"

// Drop data written by the test, read for read.
struct FakeDropData final : platform::DropData {
    QStringList types;
    std::optional<QString> url;
    std::optional<QString> text;
    QList<QUrl> files;
    QByteArray fileData;
    QList<QByteArray> pathsNotUtf8;

    QStringList typeNames() const override { return types; }
    std::optional<QString> urlString() const override { return url; }
    std::optional<QString> plainText() const override { return text; }
    QList<QUrl> fileURLs() const override { return files; }
    QByteArray fileURLData() const override { return fileData; }
    QList<QByteArray> filePathsNotUtf8() const override { return pathsNotUtf8; }
};
