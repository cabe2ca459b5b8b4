#include "base/UnreadableValue.h"

#include "platform/UserDefaults.h"

QString keepUnreadableValue(platform::UserDefaults& defaults, const QString& asideKey, const QVariant& value) {
    // A value of another kind than text (a list of texts that the settings file made of a hand-edited line) is kept
    // as it is.
    const bool text = value.typeId() == QMetaType::QByteArray || value.typeId() == QMetaType::QString;
    if (!value.isValid() || value.isNull() || (text && value.toByteArray().isEmpty()))
        return {};
    QString key = asideKey;
    for (int n = 2; defaults.contains(key); ++n) {
        // The same damaged value seen at an earlier start-up is already kept.
        if (defaults.value(key) == value)
            return key;
        key = asideKey + u'.' + QString::number(n);
    }
    defaults.setValue(key, value);
    return key;
}
