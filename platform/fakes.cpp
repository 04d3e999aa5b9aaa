/*
 * Implements the in-memory test doubles. A MemoryKey is a handle onto one named map inside a
 * MemoryRegistry, so a write through any handle is seen by every other handle and by get and has.
 * failWrites makes key writes and flushes fail. FakeServices registers its four fakes with
 * Services when constructed and passes nullptr for each of them when destroyed.
 */
#include "platform/fakes.h"

#include "platform/services.h"

namespace platform {

namespace {

class MemoryKey final : public RegistryKey {
public:
    MemoryKey(MemoryRegistry& owner, QString key) : owner_(owner), key_(std::move(key)) {}

    // keys.value works on a copy, so reading a missing key never creates it.
    bool valueExists(const QString& name) const override { return owner_.keys.value(key_).contains(name); }
    std::optional<RegValue> value(const QString& name) const override {
        return owner_.keys.value(key_).value(name, std::nullopt);
    }
    bool setValue(const QString& name, const RegValue& value) override {
        // Empty names and names containing '/' are refused, as are all writes under failWrites;
        // deleteValue does no name check.
        if (owner_.failWrites || name.isEmpty() || name.contains(u'/')) return false;
        owner_.keys[key_][name] = value;
        // Only successful setValue calls are logged, not deletions.
        owner_.writeLog << name;
        return true;
    }
    bool deleteValue(const QString& name) override {
        if (owner_.failWrites) return false;
        owner_.keys[key_].remove(name);
        return true;
    }
    bool flush() override {
        // Every flush is counted, including ones that fail.
        ++owner_.flushCount;
        return !owner_.failWrites;
    }

private:
    // This is a reference, so the registry must outlive every key opened from it.
    MemoryRegistry& owner_;
    QString key_;
};

} // namespace

QString MemoryRegistry::keyName(RegRoot root, const QString& path) {
    return regRootName(root) + u'\\' + path;
}

std::unique_ptr<RegistryKey> MemoryRegistry::openKey(RegRoot root, const QString& path, bool create) {
    const QString key = keyName(root, path);
    // A key with no values counts as absent. Opening with create adds nothing until a value is
    // set.
    if (!create && keys.value(key).isEmpty()) return nullptr;
    return std::make_unique<MemoryKey>(*this, key);
}

std::optional<RegValue> MemoryRegistry::get(RegRoot root, const QString& path, const QString& name) const {
    // A missing name and a value stored as nullopt both give nullopt here; has tells the two
    // apart.
    return keys.value(keyName(root, path)).value(name, std::nullopt);
}

bool MemoryRegistry::has(RegRoot root, const QString& path, const QString& name) const {
    return keys.value(keyName(root, path)).contains(name);
}

void MemoryRegistry::put(RegRoot root, const QString& path, const QString& name,
                         const std::optional<RegValue>& value) {
    keys[keyName(root, path)][name] = value;
}

std::optional<QString> MemoryAutostart::execValue(const QString& name) {
    if (!entries.contains(name)) return std::nullopt;
    return entries.value(name);
}

bool MemoryAutostart::setExecValue(const QString& name, const QString& exec) {
    if (!entries.contains(name)) return false;
    entries[name] = exec;
    ++rewrites;
    return true;
}

// Reports success even when there was no such entry, in line with "true when it is gone".
bool MemoryAutostart::removeEntry(const QString& name) {
    entries.remove(name);
    return true;
}

bool FakeFonts::addFont(const QString& path) {
    added << path;
    return acceptFonts;
}

FakeServices::FakeServices() {
    Services::setRegistry(&registry);
    Services::setAutostart(&autostart);
    Services::setFonts(&fonts);
    Services::setSystem(&system);
}

FakeServices::~FakeServices() {
    Services::setRegistry(nullptr);
    Services::setAutostart(nullptr);
    Services::setFonts(nullptr);
    Services::setSystem(nullptr);
}

} // namespace platform
