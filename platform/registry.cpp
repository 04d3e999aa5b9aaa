#include "platform/registry.h"

#include "platform/system.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QLockFile>
#include <QSet>
#include <QStandardPaths>
#include <QStringList>

namespace platform {

namespace {

constexpr char Header[] = "Windows Registry Editor Version 5.00";

// How long a start waits for another process's save to end before it leaves the leftovers of
// saves alone (a save takes milliseconds).
constexpr int StaleSaveLockWaitMs = 2000;

bool isPlainName(const QString& name) {
    return !name.isEmpty() && !name.contains(u'/');
}

QString groupOf(RegRoot root, const QString& path) {
    QStringList parts{regRootName(root)};
    for (const QString& p : path.split(u'\\', Qt::SkipEmptyParts))
        parts << p;
    return parts.join(u'/');
}

// ---- reading -------------------------------------------------------------------------

// The file's text. A surrogate without its partner (possible only in UTF-16) becomes U+FFFD, as
// in UTF-8, so that everything read can be written back in UTF-8 unchanged.
QString decodeText(const QByteArray& data) {
    if (data.startsWith("\xFF\xFE")) {
        QString s;
        s.reserve((data.size() - 2) / 2);
        for (qsizetype i = 2; i + 1 < data.size(); i += 2)
            s.append(QChar(char16_t(quint8(data[i]) | (quint8(data[i + 1]) << 8))));
        for (qsizetype i = 0; i < s.size(); ++i) {
            if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate())
                ++i;
            else if (s[i].isSurrogate())
                s[i] = QChar::ReplacementCharacter;
        }
        return s;
    }
    if (data.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(data.mid(3));
    return QString::fromUtf8(data);
}

int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

// `"text"` with \\ and \" escapes, nothing but blanks after it.
std::optional<QString> parseQuoted(QStringView s) {
    if (s.isEmpty() || s[0] != u'"') return std::nullopt;
    QString out;
    qsizetype i = 1;
    for (; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == u'\\') {
            if (++i >= s.size()) return std::nullopt;
            out.append(s[i]);
        } else if (c == u'"') {
            break;
        } else {
            out.append(c);
        }
    }
    if (i >= s.size()) return std::nullopt;
    if (!s.mid(i + 1).trimmed().isEmpty()) return std::nullopt;
    return out;
}

// Comma-separated two-digit hexadecimal bytes; blanks allowed around them.
std::optional<QByteArray> parseHexBytes(QStringView s) {
    QByteArray out;
    const QStringView t = s.trimmed();
    if (t.isEmpty()) return out;
    for (QStringView piece : t.split(u',')) {
        piece = piece.trimmed();
        if (piece.size() != 2) return std::nullopt;
        const int hi = hexDigit(piece[0]), lo = hexDigit(piece[1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.append(char(hi * 16 + lo));
    }
    return out;
}

std::optional<quint32> parseDword(QStringView s) {
    const QStringView t = s.trimmed();
    if (t.isEmpty() || t.size() > 8) return std::nullopt;
    quint32 v = 0;
    for (QChar c : t) {
        const int d = hexDigit(c);
        if (d < 0) return std::nullopt;
        v = v * 16 + quint32(d);
    }
    return v;
}

QVariant parseValue(const QString& text) {
    const QStringView v(text);
    if (v.startsWith(u'"')) {
        if (auto s = parseQuoted(v)) return *s;
    } else if (v.startsWith(u"dword:")) {
        if (auto d = parseDword(v.mid(6))) return QVariant::fromValue(*d);
    } else if (v.startsWith(u"hex:")) {
        if (auto b = parseHexBytes(v.mid(4))) return *b;
    } else if (v.startsWith(u"hex(1):")) {
        // REG_SZ in hexadecimal form: UTF-16LE with its terminating NUL.
        if (auto b = parseHexBytes(v.mid(7)); b && b->size() % 2 == 0) {
            QString s;
            for (qsizetype i = 0; i < b->size(); i += 2)
                s.append(QChar(char16_t(quint8((*b)[i]) | (quint8((*b)[i + 1]) << 8))));
            if (s.endsWith(QChar(u'\0'))) s.chop(1);
            return s;
        }
    }
    return QVariant::fromValue(RawRegValue{text});
}

// ---- writing -------------------------------------------------------------------------

QString quote(const QString& s) {
    QString out;
    out.reserve(s.size() + 2);
    out.append(u'"');
    for (QChar c : s) {
        if (c == u'\\' || c == u'"') out.append(u'\\');
        out.append(c);
    }
    out.append(u'"');
    return out;
}

// A text that fits between quotes on one line and survives UTF-8 unchanged.
bool isQuotable(const QString& s) {
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t u = s[i].unicode();
        if (u < 0x20 || u == 0x7F) return false;
        if (QChar::isHighSurrogate(u)) {
            if (i + 1 >= s.size() || !s[i + 1].isLowSurrogate()) return false;
            ++i;
        } else if (QChar::isLowSurrogate(u)) {
            return false;
        }
    }
    return true;
}

// `column`: where the value starts on its line (after the quoted name and "=").
QString hexList(const QString& prefix, const QByteArray& bytes, qsizetype column) {
    static constexpr char digits[] = "0123456789abcdef";
    QString out = prefix;
    column += prefix.size();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const quint8 b = quint8(bytes[i]);
        out.append(QChar(digits[b >> 4]));
        out.append(QChar(digits[b & 15]));
        column += 2;
        if (i + 1 < bytes.size()) {
            out.append(u',');
            ++column;
            if (column > 75) {
                out.append(u"\\\n  ");
                column = 2;
            }
        }
    }
    return out;
}

QString formatValue(const QVariant& v, qsizetype column) {
    switch (v.typeId()) {
    case QMetaType::QString: {
        const QString s = v.toString();
        if (isQuotable(s)) return quote(s);
        QByteArray b;
        for (QChar c : s) {
            b.append(char(c.unicode() & 0xFF));
            b.append(char(c.unicode() >> 8));
        }
        b.append(2, '\0');
        return hexList(QStringLiteral("hex(1):"), b, column);
    }
    case QMetaType::UInt:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return QStringLiteral("dword:%1").arg(quint32(v.toLongLong()), 8, 16, QChar(u'0'));
    case QMetaType::QByteArray:
        return hexList(QStringLiteral("hex:"), v.toByteArray(), column);
    default:
        if (v.userType() == qMetaTypeId<RawRegValue>()) {
            // As read: one line (the reader splits lines at LF only), no backslash at its end.
            QString raw = v.value<RawRegValue>().text;
            raw.replace(u'\n', u' ');
            return raw;
        }
        return quote(v.toString());
    }
}

// The whole text of a root file.
QByteArray regFileText(const QSettings::SettingsMap& map) {
    QString out = QString::fromLatin1(Header) + u'\n';
    QString section;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        const qsizetype slash = it.key().lastIndexOf(u'/');
        if (slash <= 0) continue;
        const QString keySection = it.key().left(slash);
        const QString name = it.key().mid(slash + 1);
        if (name.isEmpty()) continue;
        if (keySection != section) {
            section = keySection;
            out += QStringLiteral("\n[") + QString(section).replace(u'/', u'\\') + QStringLiteral("]\n");
        }
        const QString head = quote(name) + u'=';
        out += head + formatValue(it.value(), head.size()) + u'\n';
    }
    return out.toUtf8();
}

// ---- the store on the root files ------------------------------------------------------

// The values of a root file; none when there is no file. False with the reason when a file is
// there but cannot be read.
bool readRootFile(const QString& fileName, QSettings::SettingsMap& map, QString& error) {
    map.clear();
    if (!QFileInfo(fileName).isFile()) return true;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return false;
    }
    return readRegFile(file, map);
}

// A key of a root file. It reads the file when it is opened; a flush writes back only the values
// set or deleted through it since, into what the file holds then.
class SettingsKey final : public RegistryKey {
public:
    SettingsKey(const QString& file, const QString& group) : file_(file), prefix_(group + u'/') {
        QString unread;
        readRootFile(file_, stored_, unread); // a file that cannot be read holds nothing yet
    }
    bool hasContent() const {
        const auto stored = stored_.lowerBound(prefix_);
        const auto changed = changed_.lowerBound(prefix_);
        return (stored != stored_.cend() && stored.key().startsWith(prefix_)) ||
               (changed != changed_.cend() && changed.key().startsWith(prefix_));
    }

    bool valueExists(const QString& name) const override {
        return isPlainName(name) && current(name).isValid();
    }
    std::optional<RegValue> value(const QString& name) const override {
        if (!isPlainName(name)) return std::nullopt;
        const QVariant v = current(name);
        switch (v.typeId()) {
        case QMetaType::QString:
            return RegValue::string(v.toString());
        case QMetaType::UInt:
            return RegValue::number(v.toUInt());
        case QMetaType::QByteArray:
            return RegValue::binary(v.toByteArray());
        default:
            return std::nullopt;
        }
    }
    bool setValue(const QString& name, const RegValue& value) override {
        if (!isPlainName(name)) return false;
        QVariant v;
        switch (value.type) {
        case RegType::String:
            v = value.text;
            break;
        case RegType::Dword:
            v = QVariant::fromValue(value.dword);
            break;
        case RegType::Binary:
            v = value.bytes;
            break;
        }
        removed_.remove(prefix_ + name);
        changed_.insert(prefix_ + name, v);
        return true;
    }
    bool deleteValue(const QString& name) override {
        if (!isPlainName(name)) return false;
        changed_.remove(prefix_ + name);
        removed_.insert(prefix_ + name);
        return true;
    }
    bool flush() override {
        error_.clear();
        if (changed_.isEmpty() && removed_.isEmpty()) return true;
        QDir().mkpath(QFileInfo(file_).absolutePath());
        // The other program writes the same file: the changes go into what it holds now, and
        // no other save may come between the read and the write.
        QLockFile lock(file_ + QStringLiteral(".lock"));
        if (!lock.lock()) {
            error_ = whyNotLocked(lock.fileName());
            return false;
        }
        QSettings::SettingsMap merged;
        if (!readRootFile(file_, merged, error_)) return false;
        mergeChanges(merged);
        const QByteArray text = regFileText(merged);
        if (writeWholeFile(text.constData(), text.size(), file_, &error_) < 0) return false;
        stored_ = merged;
        changed_.clear();
        removed_.clear();
        return true;
    }
    QString errorString() const override { return error_; }

private:
    QVariant current(const QString& name) const {
        const QString key = prefix_ + name;
        if (const auto it = changed_.constFind(key); it != changed_.cend()) return *it;
        if (removed_.contains(key)) return {};
        return stored_.value(key);
    }
    void mergeChanges(QSettings::SettingsMap& map) const {
        for (const QString& key : removed_)
            map.remove(key);
        for (auto it = changed_.cbegin(); it != changed_.cend(); ++it)
            map.insert(it.key(), it.value());
    }
    // The lock tells only that it could not be made: the reason is what a save copy written
    // beside the file meets now (a full disk fails the lock's first write already).
    QString whyNotLocked(const QString& lockFile) const {
        QSettings::SettingsMap map = stored_;
        mergeChanges(map);
        const QString reason = saveCopyError(file_, regFileText(map));
        return !reason.isEmpty() ? reason
                                 : QStringLiteral("the lock file %1 cannot be created").arg(lockFile);
    }

    QString file_;
    QString prefix_;                 // "<root>/<key components>/"
    QSettings::SettingsMap stored_;  // what the file held when it was last read or written
    QSettings::SettingsMap changed_; // values set since
    QSet<QString> removed_;          // values deleted since
    QString error_;
};

} // namespace

QString regRootName(RegRoot root) {
    return root == RegRoot::LocalMachine ? QStringLiteral("HKEY_LOCAL_MACHINE")
                                         : QStringLiteral("HKEY_CURRENT_USER");
}

bool operator==(const RegValue& a, const RegValue& b) {
    if (a.type != b.type) return false;
    switch (a.type) {
    case RegType::String:
        return a.text == b.text;
    case RegType::Dword:
        return a.dword == b.dword;
    case RegType::Binary:
        return a.bytes == b.bytes;
    }
    return false;
}

std::optional<QString> RegistryKey::readString(const QString& name) const {
    auto v = value(name);
    if (!v || v->type != RegType::String) return std::nullopt;
    return v->text;
}

std::optional<quint32> RegistryKey::readDword(const QString& name) const {
    auto v = value(name);
    if (!v || v->type != RegType::Dword) return std::nullopt;
    return v->dword;
}

std::optional<QByteArray> RegistryKey::readBinary(const QString& name) const {
    auto v = value(name);
    if (!v || v->type != RegType::Binary) return std::nullopt;
    return v->bytes;
}

bool readRegFile(QIODevice& device, QSettings::SettingsMap& map) {
    const QString text = decodeText(device.readAll());
    const QStringList lines = text.split(u'\n');
    QString section; // "<root>/<components>" of the key in force; empty outside a usable key
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QString line = lines[n];
        if (line.endsWith(u'\r')) line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u';')) continue;
        if (trimmed.startsWith(u'[')) {
            section.clear();
            if (!trimmed.endsWith(u']') || trimmed.startsWith(u"[-")) continue;
            const QStringList parts = trimmed.mid(1, trimmed.size() - 2).split(u'\\');
            bool ok = true;
            for (const QString& p : parts)
                ok = ok && isPlainName(p);
            if (ok) section = parts.join(u'/');
            continue;
        }
        if (section.isEmpty() || !trimmed.startsWith(u'"')) continue;

        // The value name, with \\ and \" escapes.
        QString name;
        qsizetype i = 1;
        for (; i < trimmed.size() && trimmed[i] != u'"'; ++i) {
            if (trimmed[i] == u'\\' && i + 1 < trimmed.size()) ++i;
            name.append(trimmed[i]);
        }
        if (i >= trimmed.size() || i + 1 >= trimmed.size() || trimmed[i + 1] != u'=') continue;
        QString value = trimmed.mid(i + 2);
        // Hexadecimal lists may go on over lines that end in a backslash. A value never ends in a
        // backslash or a blank (on the last line a backslash continues nothing): a value kept as
        // it stands is written on one line and must read back the same.
        if (!value.startsWith(u'"') && value.endsWith(u'\\')) {
            while (value.endsWith(u'\\') && n + 1 < lines.size()) {
                value.chop(1);
                value.append(lines[++n].trimmed());
            }
            while (!value.isEmpty() && (value.back() == u'\\' || value.back().isSpace()))
                value.chop(1);
        }
        if (!isPlainName(name) || value == u"-") continue;
        map.insert(section + u'/' + name, parseValue(value));
    }
    return true;
}

bool writeRegFile(QIODevice& device, const QSettings::SettingsMap& map) {
    const QByteArray bytes = regFileText(map);
    return device.write(bytes) == bytes.size();
}

SettingsRegistry::SettingsRegistry(const QString& folder) : folder_(folder) {}

QString SettingsRegistry::fileName(RegRoot root) const {
    // Without a folder of its own the store follows $XDG_CONFIG_HOME as it is now.
    const QString folder = !folder_.isEmpty()
                               ? folder_
                               : QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                                     QStringLiteral("/zorvalin");
    return folder + u'/' + regRootName(root) + QStringLiteral(".reg");
}

void SettingsRegistry::removeStaleSaves(RegRoot root) {
    const QFileInfo file(fileName(root));
    if (!file.dir().exists()) return;
    QLockFile lock(file.absoluteFilePath() + QStringLiteral(".lock"));
    if (!lock.tryLock(StaleSaveLockWaitMs)) return;
    removeStaleSaveCopies({file.absoluteFilePath()});
}

std::unique_ptr<RegistryKey> SettingsRegistry::openKey(RegRoot root, const QString& path, bool create) {
    auto key = std::make_unique<SettingsKey>(fileName(root), groupOf(root, path));
    if (!create && !key->hasContent()) return nullptr;
    return key;
}

} // namespace platform
