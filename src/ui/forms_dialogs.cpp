// The forms layer's modal dialogs: the three-line message box and the file selector.
#include "ui/forms.h"
#include "ui/forms_internal.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_File_Browser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Window.H>
#include <FL/filename.H>
#include <FL/fl_draw.H>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>

namespace vornu {

namespace {

MessageResponder message_responder = nullptr;
FileResponder file_responder = nullptr;

std::string last_directory = ".";
std::string last_pattern = "*";
std::string selected_path;

void close_message(Fl_Widget* w, void*) { w->window()->hide(); }

// A line of a message box, drawn as it is: a label would take an '@' in it (a file's
// name) as the start of a symbol.
class MessageLine : public Fl_Box {
public:
    MessageLine(int x, int y, int w, int h, const char* text) : Fl_Box(x, y, w, h), text_(text) {}

private:
    void draw() override {
        draw_box();
        fl_font(FL_HELVETICA, 14);
        fl_color(FL_FOREGROUND_COLOR);
        fl_push_clip(x(), y(), w(), h());
        fl_draw(text_.c_str(), x(), y(), w(), h(), FL_ALIGN_CENTER, nullptr, 0);
        fl_pop_clip();
    }
    std::string text_;
};

bool is_directory(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The file selector's window: the folders of a directory and its files that match the
// pattern, and a name field that keeps exactly what is typed into it (a name, or a path
// absolute or relative to the directory shown). Enter or OK takes the name; a name that
// is a folder opens it instead.
class FileDialog {
public:
    FileDialog(const char* message, const std::string& directory, const std::string& pattern,
               const std::string& deflt)
        : win_(480, 420, message), pattern_(pattern) {
        win_.color(forms_color(47));
        dir_box_ = new Fl_Box(10, 8, 460, 22);
        dir_box_->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
        dir_box_->labelfont(FL_HELVETICA_BOLD);
        list_ = new Fl_File_Browser(10, 34, 460, 296);
        list_->type(FL_HOLD_BROWSER);
        list_->callback(list_cb, this);
        name_ = new Fl_Input(90, 342, 380, 28, "Filename:");
        name_->when(FL_WHEN_ENTER_KEY_ALWAYS);
        name_->callback(ok_cb, this);
        auto* ok = new Fl_Return_Button(290, 382, 85, 28, "OK");
        ok->callback(ok_cb, this);
        auto* cancel = new Fl_Button(385, 382, 85, 28, "Cancel");
        cancel->callback(cancel_cb, this);
        win_.end();
        win_.set_modal();
        win_.callback(cancel_cb, this);

        // A default that names a path opens its folder and proposes its name.
        std::string dir = directory, name = deflt;
        if (size_t slash = deflt.rfind('/'); slash != std::string::npos) {
            std::string d = deflt.substr(0, slash);
            if (d.empty()) d.assign(1, '/');
            if (d[0] != '/') d = directory + "/" + d;
            if (is_directory(d)) {
                dir = d;
                name = deflt.substr(slash + 1);
            }
        }
        open_directory(is_directory(dir) ? dir : ".");
        name_->value(name.c_str());
    }

    // Shows the window until a choice or a cancel; returns the chosen path, empty for none.
    std::string run() {
        win_.show();
        name_->take_focus();
        name_->position(name_->size(), 0);   // everything selected: typing replaces it
        while (win_.shown()) Fl::wait();
        return chosen_;
    }

private:
    void open_directory(const std::string& dir) {
        char resolved[PATH_MAX];
        dir_ = realpath(dir.c_str(), resolved) ? resolved : dir;
        dir_box_->copy_label(dir_.c_str());
        list_->filter(pattern_.empty() ? "*" : pattern_.c_str());
        list_->load(dir_.c_str(), fl_casenumericsort);
        // The list shows "../" first, as the way up, except at the root.
        if (list_->size() > 0 && dir_ == "/" && std::string(list_->text(1)) == "../") list_->remove(1);
    }

    std::string resolve(const std::string& typed) const {
        if (!typed.empty() && typed[0] == '/') return typed;
        return dir_ == "/" ? "/" + typed : dir_ + "/" + typed;
    }

    void accept() {
        std::string typed = name_->value();
        if (typed.empty()) return;
        std::string path = resolve(typed);
        if (is_directory(path)) {
            open_directory(path);
            name_->value("");
            return;
        }
        chosen_ = path;
        win_.hide();
    }

    static void list_cb(Fl_Widget*, void* data) {
        auto* d = static_cast<FileDialog*>(data);
        int line = d->list_->value();
        if (line < 1) return;
        std::string text = d->list_->text(line);
        bool folder = !text.empty() && text.back() == '/';
        if (folder) {
            if (Fl::event_clicks()) {   // a double click opens the folder
                Fl::event_clicks(0);
                d->open_directory(d->resolve(text));
                d->name_->value("");
            }
            return;
        }
        d->name_->value(text.c_str());
        if (Fl::event_clicks()) {   // a double click on a file chooses it
            Fl::event_clicks(0);
            d->accept();
        }
    }
    static void ok_cb(Fl_Widget*, void* data) { static_cast<FileDialog*>(data)->accept(); }
    static void cancel_cb(Fl_Widget*, void* data) { static_cast<FileDialog*>(data)->win_.hide(); }

    Fl_Window win_;
    Fl_Box* dir_box_ = nullptr;
    Fl_File_Browser* list_ = nullptr;
    Fl_Input* name_ = nullptr;
    std::string pattern_, dir_, chosen_;
};

}  // namespace

void fl_set_message_responder(MessageResponder responder) { message_responder = responder; }
void fl_set_file_responder(FileResponder responder) { file_responder = responder; }

void fl_show_message(const char* line1, const char* line2, const char* line3, const char* line4) {
    const char* lines[4] = {line1 ? line1 : "", line2 ? line2 : "", line3 ? line3 : "", line4 ? line4 : ""};
    if (message_responder) {
        message_responder(lines[0], lines[1], lines[2], lines[3]);
        return;
    }
    const int count = line4 ? 4 : 3;
    // At least the classic width; wider for a long line (a file's name), up to the screen.
    fl_font(FL_HELVETICA, 14);
    int widest = 0;
    for (int i = 0; i < count; i++) widest = std::max(widest, static_cast<int>(fl_width(lines[i])));
    const int W = std::clamp(widest + 40, 420, std::max(420, Fl::w() - 20));
    const int H = 140 + 24 * (count - 3);
    Fl_Group::current(nullptr);
    Fl_Window win(W, H, "Message");
    win.color(forms_color(47));
    for (int i = 0; i < count; i++) new MessageLine(10, 10 + 24 * i, W - 20, 22, lines[i]);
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
        Fl_Group::current(nullptr);
        FileDialog dialog(msg, last_directory, last_pattern, def);
        std::string path = dialog.run();
        if (path.empty()) return nullptr;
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
    // The selector's name field takes any name typed into it, existing or new, so a file
    // to write is asked for the same way as a file to read.
    return fl_show_file_selector(message, directory, pattern, deflt);
}

const char* fl_get_directory() { return last_directory.c_str(); }
const char* fl_get_pattern() { return last_pattern.c_str(); }

}  // namespace vornu
