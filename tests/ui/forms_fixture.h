// What every window test needs: all forms built once per process on the display, and the
// lines of a browser as strings.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/create_forms.h"
#include "ui/dialogs.h"
#include "ui/forms.h"
#include "ui/main_window.h"

namespace vornu {

inline void build_dialogs_once() {
    if (channel_map_form && vornu_keyboard_form)
        return;
    ASSERT_EQ(fl_init(), 1) << "no display (run under xvfb-run)";
    create_the_forms();
}

inline std::vector<std::string> lines_of(FL_OBJECT* browser) {
    std::vector<std::string> out;
    for (int i = 1; i <= fl_get_browser_maxline(browser); ++i)
        out.emplace_back(fl_get_browser_line(browser, i));
    return out;
}

}  // namespace vornu
