// The forms layer's modal dialogs: the three-line message box and the file selector.
#include "ui/forms.h"
#include "ui/forms_internal.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Window.H>

#include <string>

namespace vornu {

namespace {

MessageResponder message_responder = nullptr;
FileResponder file_responder = nullptr;

std::string last_directory = ".";
std::string last_pattern = "*";
std::string selected_path;
// SINGLE asks for a file that exists; the write selector lets a new name be typed.
int chooser_type = Fl_File_Chooser::SINGLE;

void close_message(Fl_Widget* w, void*) { w->window()->hide(); }

}  // namespace

void fl_set_message_responder(MessageResponder responder) { message_responder = responder; }
void fl_set_file_responder(FileResponder responder) { file_responder = responder; }

void fl_show_message(const char* line1, const char* line2, const char* line3) {
    const char* lines[3] = {line1 ? line1 : "", line2 ? line2 : "", line3 ? line3 : ""};
    if (message_responder) {
        message_responder(lines[0], lines[1], lines[2]);
        return;
    }
    const int W = 420, H = 140;
    Fl_Group::current(nullptr);
    Fl_Window win(W, H, "Message");
    win.color(forms_color(47));
    for (int i = 0; i < 3; i++) {
        auto* b = new Fl_Box(10, 10 + 24 * i, W - 20, 22);
        b->copy_label(lines[i]);
        b->labelsize(14);
        b->align(FL_ALIGN_CENTER | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
    }
    auto* ok = new Fl_Return_Button(W / 2 - 40, H - 40, 80, 28, "Ok");
    ok->callback(close_message);
    win.end();
    win.set_modal();
    win.callback(close_message);
    int mx, my;
    Fl::get_mouse(mx, my);
    win.position(mx - W / 2 > 0 ? mx - W / 2 : 0, my - H / 2 > 0 ? my - H / 2 : 0);
    win.show();
    while (win.shown()) Fl::wait();
}

const char* fl_show_file_selector(const char* message, const char* directory,
                                  const char* pattern, const char* deflt) {
    if (directory && *directory) last_directory = directory;
    if (pattern && *pattern) last_pattern = pattern;
    const char* msg = message ? message : "";
    const char* def = deflt ? deflt : "";

    std::string dir, name;
    if (file_responder) {
        const char* chosen = file_responder(msg, last_directory.c_str(), last_pattern.c_str(), def);
        if (!chosen) return nullptr;
        dir = last_directory;
        name = chosen;
    } else {
        Fl_File_Chooser chooser(last_directory.c_str(), last_pattern.c_str(),
                                chooser_type, msg);
        if (*def) chooser.value(def);
        chooser.show();
        while (chooser.shown()) Fl::wait();
        const char* v = chooser.value();
        if (!v || !*v) return nullptr;
        std::string path = v;
        std::string::size_type slash = path.find_last_of('/');
        if (slash == std::string::npos) {
            dir = last_directory;
            name = path;
        } else {
            dir = slash == 0 ? "/" : path.substr(0, slash);
            name = path.substr(slash + 1);
        }
        if (name.empty()) return nullptr;   // a directory, not a file
        last_directory = dir;
    }
    selected_path = dir;
    if (selected_path.empty() || selected_path.back() != '/') selected_path += '/';
    selected_path += name;
    return selected_path.c_str();
}

const char* fl_show_file_selector_to_write(const char* message, const char* directory,
                                           const char* pattern, const char* deflt) {
    chooser_type = Fl_File_Chooser::CREATE;
    const char* chosen = fl_show_file_selector(message, directory, pattern, deflt);
    chooser_type = Fl_File_Chooser::SINGLE;
    return chosen;
}

const char* fl_get_directory() { return last_directory.c_str(); }
const char* fl_get_pattern() { return last_pattern.c_str(); }

}  // namespace vornu
