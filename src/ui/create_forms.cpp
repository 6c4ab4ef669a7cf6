// Builds every form once, in the order the player has always built them (later forms
// may refer to objects of earlier ones; none is shown here).
#include "ui/create_forms.h"

#include "ui/dialogs.h"
#include "ui/main_window.h"

namespace vornu {

void create_the_forms() {
    create_form_register_form();
    create_form_info_form();
    create_form_vornu_keyboard_form();
    create_form_sample_rate_form();
    create_form_tempo_adjust_form();
    create_form_transpose_form();
    create_form_general_midi_select_form();
    create_form_sound_form();
    create_help_forms();
    create_form_file_form();
    create_form_loading_file_form();
    create_form_playlist_form();
    create_form_dirlist_form();
    create_form_channel_map_form();
}

}  // namespace vornu
