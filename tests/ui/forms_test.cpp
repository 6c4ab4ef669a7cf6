// The forms layer on a real display (xvfb-run): where objects land on the screen, what a
// click reaches, browser lines, freezing, the file selector's memory and the key queue.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/stop.h"
#include "ui/forms.h"

namespace vornu {
namespace {

void pump(int rounds = 30) {
    for (int i = 0; i < rounds; i++) {
        fl_check_forms();
        usleep(5000);
    }
}

// Real input through the X server (XTEST), at window coordinates (origin top-left).
void xdotool(const std::string& args) {
    std::string cmd = "xdotool " + args + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    pump();
}

void click(FL_FORM* form, int x, int y) {
    xdotool("mousemove --window " + std::to_string(fl_get_form_window(form)) + " " + std::to_string(x) +
            " " + std::to_string(y) + " click 1");
}

void show(FL_FORM* form) {
    fl_show_form(form, FORM_PLACE_FREE, FORM_NOBORDER, "forms test");
    for (int i = 0; i < 200 && !fl_get_form_window(form); i++) pump(1);
    pump(40);
}

int clicks[8];
void count_click(FL_OBJECT*, long arg) { clicks[arg]++; }

class FormsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(fl_init(), 1) << "no display (run under xvfb-run)"; }
    void SetUp() override {
        for (int& c : clicks) c = 0;
        if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool missing";
    }
};

// A 200 x 100 form; its lower-left corner is the origin of object coordinates.
TEST_F(FormsTest, ObjectsStandFromTheLowerLeftCorner) {
    FL_FORM* form = fl_bgn_form(FORM_UP_BOX, 200, 100);
    FL_OBJECT* low = fl_add_button(FORM_NORMAL_BUTTON, 10, 10, 50, 20, "low");     // screen y 70..90
    FL_OBJECT* high = fl_add_button(FORM_NORMAL_BUTTON, 120.4f, 69.6f, 60.2f, 20.3f, "high");
    fl_end_form();
    fl_set_call_back(low, count_click, 0);
    fl_set_call_back(high, count_click, 1);
    show(form);

    int x, y, w, h;
    fl_get_object_geometry(high, &x, &y, &w, &h);
    EXPECT_EQ(x, 120);
    EXPECT_EQ(y, 70);
    EXPECT_EQ(w, 61);   // right edge 180.6 rounds to 181
    EXPECT_EQ(h, 20);   // top edge 89.9 rounds to 90

    click(form, 35, 20);   // where the low button would be with a top-left origin
    EXPECT_EQ(clicks[0], 0);
    click(form, 35, 80);
    EXPECT_EQ(clicks[0], 1);
    click(form, 150, 20);   // 100 - 70 - 20 + 10: inside the high button
    EXPECT_EQ(clicks[1], 1);

    // An inactive object keeps its look and ignores the mouse.
    fl_deactivate_object(low);
    click(form, 35, 80);
    EXPECT_EQ(clicks[0], 1);
    EXPECT_EQ(fl_object_is_active(low), 0);
    fl_activate_object(low);
    click(form, 35, 80);
    EXPECT_EQ(clicks[0], 2);

    // A hidden object takes no click either; twins at one place: the shown one takes it.
    fl_hide_object(low);
    click(form, 35, 80);
    EXPECT_EQ(clicks[0], 2);
    fl_hide_form(form);
}

TEST_F(FormsTest, ShowingAShownFormDoesNothing) {
    FL_FORM* form = fl_bgn_form(FORM_UP_BOX, 100, 60);
    fl_end_form();
    show(form);
    unsigned long window = fl_get_form_window(form);
    EXPECT_EQ(fl_form_is_visible(form), 1);
    EXPECT_EQ(fl_show_form(form, FORM_PLACE_MOUSE, FORM_FULLBORDER, "again"), 1);
    EXPECT_EQ(fl_get_form_window(form), window);
    EXPECT_STREQ(fl_get_form_title(form), "forms test");
    fl_hide_form(form);
    EXPECT_EQ(fl_form_is_visible(form), 0);
}

// A minimized form (unmapped, still shown to the toolkit) shown again many times must not
// use up the count of shown forms: other forms still open afterwards.
TEST_F(FormsTest, ShowingAMinimizedFormAgainKeepsFormsOpening) {
    FL_FORM* form = fl_bgn_form(FORM_UP_BOX, 100, 60);
    fl_end_form();
    show(form);
    const std::string id = std::to_string(fl_get_form_window(form));
    for (int i = 0; i < 45; i++) {
        xdotool("windowunmap --sync " + id);
        for (int k = 0; k < 100 && fl_form_is_visible(form); k++) pump(1);
        ASSERT_EQ(fl_form_is_visible(form), 0) << "round " << i;
        ASSERT_EQ(fl_show_form(form, FORM_PLACE_FREE, FORM_NOBORDER, "again"), 1) << "round " << i;
        for (int k = 0; k < 100 && !fl_form_is_visible(form); k++) pump(1);
    }
    FL_FORM* other = fl_bgn_form(FORM_UP_BOX, 100, 60);
    fl_end_form();
    EXPECT_EQ(fl_show_form(other, FORM_PLACE_FREE, FORM_NOBORDER, "other"), 1);
    fl_hide_form(other);
    fl_hide_form(form);
}

TEST_F(FormsTest, BrowserLinesCountFromOne) {
    FL_FORM* form = fl_bgn_form(FORM_UP_BOX, 200, 200);
    FL_OBJECT* b = fl_add_browser(FORM_MULTI_BROWSER, 0, 0, 200, 200, "");
    fl_end_form();
    fl_set_browser_fontsize(b, 10);
    fl_set_call_back(b, count_click, 2);
    for (const char* line : {"first", "@C3 second", "third"}) fl_add_browser_line(b, line);

    EXPECT_EQ(fl_get_browser_maxline(b), 3);
    EXPECT_STREQ(fl_get_browser_line(b, 1), "first");
    EXPECT_STREQ(fl_get_browser_line(b, 2), "@C3 second");   // kept as given, drawn in colour 3
    EXPECT_EQ(fl_get_browser_line(b, 0), nullptr);
    EXPECT_EQ(fl_get_browser_line(b, 4), nullptr);
    fl_replace_browser_line(b, 3, "THIRD");
    fl_replace_browser_line(b, 9, "nowhere");
    EXPECT_STREQ(fl_get_browser_line(b, 3), "THIRD");
    EXPECT_EQ(fl_get_browser_maxline(b), 3);

    fl_select_browser_line(b, 3);
    EXPECT_EQ(fl_isselected_browser_line(b, 3), 1);
    EXPECT_EQ(fl_isselected_browser_line(b, 1), 0);
    fl_deselect_browser_line(b, 3);
    EXPECT_EQ(fl_isselected_browser_line(b, 3), 0);
    EXPECT_EQ(fl_get_browser(b), 0);

    // A click selects line 1; a second click on it deselects it and reads negative.
    show(form);
    click(form, 40, 8);
    EXPECT_EQ(clicks[2], 1);
    EXPECT_EQ(fl_get_browser(b), 1);
    EXPECT_EQ(fl_isselected_browser_line(b, 1), 1);
    click(form, 40, 8);
    EXPECT_EQ(fl_get_browser(b), -1);
    EXPECT_EQ(fl_isselected_browser_line(b, 1), 0);

    fl_clear_browser(b);
    EXPECT_EQ(fl_get_browser_maxline(b), 0);
    EXPECT_EQ(fl_get_browser(b), 0);
    fl_hide_form(form);
}

TEST_F(FormsTest, AFrozenFormIsDrawnOnlyAtItsUnfreeze) {
    FL_FORM* form = fl_bgn_form(FORM_UP_BOX, 120, 60);
    FL_OBJECT* box = fl_add_box(FORM_FLAT_BOX, 10, 10, 100, 40, "before");
    fl_end_form();
    show(form);
    long drawn = fl_get_form_draw_count(form);
    EXPECT_GT(drawn, 0);

    fl_freeze_form(form);
    fl_freeze_form(form);   // nests
    fl_set_object_label(box, "during");
    fl_set_object_color(box, 1, 1);
    pump();
    EXPECT_EQ(fl_get_form_draw_count(form), drawn);
    fl_unfreeze_form(form);
    pump();
    EXPECT_EQ(fl_get_form_draw_count(form), drawn);
    fl_unfreeze_form(form);
    pump();
    EXPECT_GT(fl_get_form_draw_count(form), drawn);
    EXPECT_STREQ(fl_get_object_label(box), "during");

    // Without a freeze a change is drawn at the next poll.
    drawn = fl_get_form_draw_count(form);
    fl_set_object_label(box, "after");
    pump();
    EXPECT_GT(fl_get_form_draw_count(form), drawn);
    fl_hide_form(form);
}

const char* chosen_name = nullptr;
std::string seen_directory, seen_pattern;
const char* answer(const char*, const char* directory, const char* pattern, const char*) {
    seen_directory = directory;
    seen_pattern = pattern;
    return chosen_name;
}

TEST_F(FormsTest, FileSelectorKeepsDirectoryAndPattern) {
    fl_set_file_responder(answer);
    chosen_name = "song.mid";
    EXPECT_STREQ(fl_show_file_selector("Load", "", "", ""), "./song.mid");
    EXPECT_EQ(seen_directory, ".");
    EXPECT_EQ(seen_pattern, "*");

    EXPECT_STREQ(fl_show_file_selector("Load", "/tmp/", "*.mid", ""), "/tmp/song.mid");
    EXPECT_STREQ(fl_show_file_selector("Load", nullptr, "", ""), "/tmp/song.mid");
    EXPECT_EQ(seen_pattern, "*.mid");
    EXPECT_STREQ(fl_show_file_selector("Load", "/usr", "*.cfg", ""), "/usr/song.mid");
    EXPECT_STREQ(fl_get_directory(), "/usr");
    EXPECT_STREQ(fl_get_pattern(), "*.cfg");

    chosen_name = nullptr;   // cancelled
    EXPECT_EQ(fl_show_file_selector("Load", "", "", ""), nullptr);
    EXPECT_STREQ(fl_get_directory(), "/usr");
    fl_set_file_responder(nullptr);
}

std::string message_lines;
void record_message(const char* a, const char* b, const char* c, const char* d) {
    message_lines = std::string(a) + "|" + b + "|" + c + "|" + d;
}

TEST_F(FormsTest, MessageHasThreeLinesOrAFourth) {
    fl_set_message_responder(record_message);
    fl_show_message("ERROR", "bad file", " ");
    EXPECT_EQ(message_lines, "ERROR|bad file| |");
    fl_show_message("ERROR", "bad file", " ", "x.mid: why");
    EXPECT_EQ(message_lines, "ERROR|bad file| |x.mid: why");
    fl_set_message_responder(nullptr);
}

TEST_F(FormsTest, KeysOfQueuedDevicesReachTheQueue) {
    FL_FORM* form = fl_bgn_form(FORM_UP_BOX, 150, 80);
    fl_end_form();
    show(form);
    fl_qreset();
    EXPECT_EQ(fl_device_of_key('q'), 10);
    EXPECT_EQ(fl_device_of_key('n'), 37);
    EXPECT_EQ(fl_device_of_key('2'), 14);
    EXPECT_EQ(fl_device_of_key('a'), 0);

    fl_qdevice(10);   // q
    std::string wid = std::to_string(fl_get_form_window(form));
    xdotool("mousemove --window " + wid + " 20 20");
    xdotool("keydown q");
    xdotool("keyup q");
    xdotool("key a");   // not queued
    ASSERT_EQ(fl_qtest(), 10);
    short value = -1;
    EXPECT_EQ(fl_qread(&value), 10);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(fl_qread(&value), 10);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(fl_qtest(), 0);

    // A key let go while the pointer (and so the focus) is elsewhere is released by the
    // check for lost keys; one still held is not.
    xdotool("keydown q");
    ASSERT_EQ(fl_qread(&value), 10);
    xdotool("mousemove --window " + wid + " 400 300");
    fl_qrelease_lost_keys();
    EXPECT_EQ(fl_qtest(), 0) << "q is still down";
    xdotool("keyup q");
    EXPECT_EQ(fl_qtest(), 0) << "the release went to another window";
    fl_qrelease_lost_keys();
    ASSERT_EQ(fl_qtest(), 10);
    EXPECT_EQ(fl_qread(&value), 10);
    EXPECT_EQ(value, 0);
    fl_qrelease_lost_keys();
    EXPECT_EQ(fl_qtest(), 0) << "released once";
    xdotool("mousemove --window " + wid + " 20 20");

    fl_unqdevice(10);
    xdotool("key q");
    EXPECT_EQ(fl_qtest(), 0);

    // A raised stop ends a wait for a key.
    stop_flag = 1;
    EXPECT_EQ(fl_qread(&value), 0);
    stop_flag = 0;
    fl_hide_form(form);
}

TEST_F(FormsTest, ValuesKeepTheirBounds) {
    FL_FORM* form = fl_bgn_form(FORM_UP_BOX, 200, 200);
    FL_OBJECT* slider = fl_add_valslider(FORM_VERT_SLIDER, 10, 10, 30, 150, "");
    FL_OBJECT* counter = fl_add_counter(FORM_SIMPLE_COUNTER, 60, 10, 60, 20, "");
    FL_OBJECT* dial = fl_add_dial(FORM_NORMAL_DIAL, 130, 10, 40, 40, "");
    FL_OBJECT* light = fl_add_lightbutton(FORM_PUSH_BUTTON, 60, 100, 80, 20, "light");
    fl_end_form();
    fl_set_slider_bounds(slider, 0.25f, 4.0f);
    fl_set_slider_value(slider, 9.0f);
    EXPECT_FLOAT_EQ(fl_get_slider_value(slider), 4.0f);
    float lo, hi;
    fl_get_slider_bounds(slider, &lo, &hi);
    EXPECT_FLOAT_EQ(lo, 0.25f);
    EXPECT_FLOAT_EQ(hi, 4.0f);
    fl_set_counter_bounds(counter, 1, 16);
    fl_set_counter_value(counter, 0);
    EXPECT_FLOAT_EQ(fl_get_counter_value(counter), 1.0f);
    fl_set_dial_value(dial, 0.5f);
    EXPECT_FLOAT_EQ(fl_get_dial_value(dial), 0.5f);
    fl_set_button(light, 1);
    EXPECT_EQ(fl_get_button(light), 1);

    // A vertical slider has its minimum at the bottom.
    fl_set_call_back(slider, count_click, 3);
    fl_set_slider_value(slider, 1.0f);
    show(form);
    click(form, 25, 185);   // near the bottom end
    EXPECT_GE(clicks[3], 1);
    EXPECT_LT(fl_get_slider_value(slider), 1.0f);
    fl_hide_form(form);
}

}  // namespace
}  // namespace vornu
