#pragma once

#include <cstdlib>
#include <dlfcn.h>

namespace lumvar::test
{
// A bare virtual display has no window manager, so the window-manager atoms that JUCE looks up
// (without creating them) do not exist, and its first window fails with BadAtom. Intern them first,
// and keep this connection open: a virtual display forgets its atoms when its last client leaves.
inline void internWindowManagerAtoms()
{
    if (std::getenv ("DISPLAY") == nullptr)
        return;
    auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (x11 == nullptr)
        return;
    using Open = void* (*) (const char*);
    using Intern = unsigned long (*) (void*, const char*, int);
    auto open = reinterpret_cast<Open> (dlsym (x11, "XOpenDisplay"));
    auto intern = reinterpret_cast<Intern> (dlsym (x11, "XInternAtom"));
    if (open != nullptr && intern != nullptr)
        if (auto* display = open (nullptr))
        {
            for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                                "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO",
                                "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN", "_MOTIF_WM_HINTS",
                                "_NET_FRAME_EXTENTS", "_NET_WM_ALLOWED_ACTIONS", "_NET_WORKAREA" })
                intern (display, name, 0);
        }
}
} // namespace lumvar::test
