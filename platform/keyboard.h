#pragma once
// Keyboard layouts: activating the layout a dictionary names. On X11 this switches to the
// matching XKB group among the layouts the user already has; the user's keymap is never
// replaced. Elsewhere, or when the user has no such layout, nothing changes and the call
// reports false.
#include <QString>

namespace platform {

// The XKB layout of a keyboard layout id of eight hexadecimal digits ("0000042c" gives "az");
// empty for an id this program does not know.
QString XkbLayoutForId(const QString& layoutId);

// The 0-based group of `layout` in an XKB symbols description such as "pc+us+az:2+inet(evdev)";
// -1 when the user has no such group.
int FindXkbGroup(const QString& symbols, const QString& layout);

class KeyboardLayouts {
public:
    virtual ~KeyboardLayouts() = default;
    // Activates the layout of `layoutId`; false when it could not be.
    virtual bool Activate(const QString& layoutId) = 0;
};

// The X11 implementation (a no-op that reports false without an X11 display).
class XkbKeyboardLayouts final : public KeyboardLayouts {
public:
    bool Activate(const QString& layoutId) override;
};

// The layouts in force; tests put their own in place (nullptr puts the real one back).
KeyboardLayouts& Keyboard();
void SetKeyboardLayouts(KeyboardLayouts* layouts);

// Keyboard().Activate(layoutId).
inline bool LoadKeyboardLayout(const QString& layoutId) {
    return Keyboard().Activate(layoutId);
}

} // namespace platform
