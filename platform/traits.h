#pragma once

namespace platform {

// Linux is the wide (NT) path. The flag exists only so that tests can reach the
// few pure-logic branches written for the 8-bit platform.
struct PlatformTraits {
    static bool isWin9x() { return win9x(); }
    static void setWin9xForTests(bool on) { win9x() = on; }

private:
    static bool& win9x() {
        static bool flag = false;
        return flag;
    }
};

} // namespace platform
