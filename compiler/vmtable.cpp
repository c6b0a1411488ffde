// The command table, kept in its compact notation and expanded into vmspec on first use.
//
// A row names one or more synonym keywords (null continues the keywords of the row above with a
// further opcode), the opcode, and its forms: letters separated by spaces, "[xyz]" standing for one
// form per letter at that place (several brackets: every combination, leftmost varying slowest),
// forms separated by ";", "" for the form without operands. "except" lists forms, in the same
// notation, that the row does not include.
#include "compiler/pe_internal.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Turns a hand-written grammar into a flat array of keyword, opcode, form and operand count.
// vmspec_build walks the rows in groups, splits the keywords of each group, expands the patterns
// through expand_forms and expand_pattern into strings without spaces, and collects the results
// before it allocates the final array. operand_count then derives a number for each entry from its
// letters and its keyword. The result lives in the globals vmspec and vmspec_entries, which are
// null and zero until vmspec_build has run. pe_bind_actions receives the filled array as the last
// step.
struct Row {
    // Separated by exactly one space, because split keeps empty pieces and a double space would
    // create an empty keyword. The first row of the table must not be null here, since it has no
    // group to continue and its text is read without a check.
    const char* keywords;
    unsigned opcode;
    // Must not be null, since it is turned into a std::string unchecked; a command without
    // operands uses "".
    const char* forms;
    // Null when the row excludes nothing.
    const char* except;
};

// Row order decides entry order. The three print rows give s, S, P with opcode 2, then n, i, I, a
// with opcode 3, then the empty form with opcode 5: eight entries in a run. A continuation row
// belongs to the nearest keyword row above it, so inserting a new command between the two would
// move the continuation to that command.
const Row rows[] = {
    {"ret return finish", 0, "", nullptr},
    {"end local endlocal activity private else endif do", 0, "", nullptr},
    {"print", 2, "[sSP]", nullptr},
    {nullptr, 3, "[niIa]", nullptr},
    {nullptr, 5, "", nullptr},
    {"printx", 4, "[iIaoOtsS]", nullptr},
    {"printstr", 2, "[sSPb]", nullptr},
    {"printcr newline", 5, "", nullptr},
    {"cls clear clearline", 6, "", nullptr},
    {"call", 7, "[faiI]", nullptr},
    {nullptr, 8, "[sScP]", nullptr},
    {"function string label", 0, "l", nullptr},
    {"const constant", 0, "l = n", nullptr},
    {"integer int", 0, "l ; l = n", nullptr},
    {"integer_array int_array", 0, "a", nullptr},
    {"string_array", 0, "b", nullptr},
    {"object", 0, "o", nullptr},
    {"object_array", 0, "c", nullptr},
    {"tile", 0, "t", nullptr},
    {"let", 9, "[oOt] = 0 ; [iIa] = n ; [iI] = [iI] ; [oOc] = [oOc] ; [PSb] = P ; [Pb] = [SPb] ; t = t", nullptr},
    {nullptr, 11, "[bP] = s", nullptr},
    {nullptr, 10, "[iI] = [niI] p [niI]", nullptr},
    {"add", 12, "[iIa] p [niIa]", nullptr},
    {"p_let", 9, "[iI] = [oOc] ; [oOc] = [iI]", nullptr},
    {"goto", 13, "l", nullptr},
    {"if", 19, "[iI]", nullptr},
    {nullptr, 14, "[iI] p [niI]", nullptr},
    {nullptr, 16, "[oOc] e [oOc]", nullptr},
    {nullptr, 17, "[oOc] E [oOc]", nullptr},
    {nullptr, 15, "[oOc] ? ? [sSPb]", nullptr},
    {nullptr, 18, "[sSPb] p [sSPb]", nullptr},
    {"and or", 19, "[iI]", nullptr},
    {nullptr, 14, "[iI] p [niI]", nullptr},
    {nullptr, 16, "[oOc] e [oOc]", nullptr},
    {nullptr, 17, "[oOc] E [oOc]", nullptr},
    {nullptr, 18, "[sSP] p [sSP]", nullptr},
    {nullptr, 15, "[oOc] ? ? s", nullptr},
    {"if_exist if_exists", 19, "[oOtcP]", nullptr},
    {"if_not_exist if_not_exists", 20, "[oOtcP]", nullptr},
    {"for", 21, "[iIa] = [niI] ? [niIa]", nullptr},
    {"next", 0, " ; ?", nullptr},
    {"while", 105, "[niI] p n ; [iI] p [iI] ; [oOc] p [oOc0]", nullptr},
    {nullptr, 104, "[niIaoOc]", nullptr},
    {"continue", 13, "", nullptr},
    {"break", 106, "", nullptr},
    {"search_inside", 22, "[oOc] ? f", nullptr},
    {"list_after", 23, "[oOc] ? f", nullptr},
    {"search_world search_all", 24, "f", nullptr},
    {"stopsearch stop_search", 25, "", nullptr},
    {"play_music", 26, "s", nullptr},
    {"stop_music", 27, "", nullptr},
    {"play_sound", 28, "s", nullptr},
    {"object_sound", 29, "[sSP] [oOc]", nullptr},
    {"create", 30, "[oOc] = s", nullptr},
    {nullptr, 31, "[oOc] = [SP]", nullptr},
    {"destroy", 32, "[oOc]", nullptr},
    {"set_darkness", 33, "[niI]", nullptr},
    {"if_flag", 34, "[oOc] n", nullptr},
    {nullptr, 36, "t n", nullptr},
    {"if_not_flag", 35, "[oOc] n", nullptr},
    {nullptr, 37, "t n", nullptr},
    {"set_flag", 38, "[oOc] n = [niI]", nullptr},
    {"get_flag", 39, "[iI] = [oOc] n", nullptr},
    {"set_user_flag", 42, "[sSP] = [niI]", nullptr},
    {"get_user_flag", 43, "[iI] = [sSP]", nullptr},
    {"set_local", 44, "[oO] [sSP] = [niI]", nullptr},
    {"get_local", 45, "[iI] = [oO] [sSP]", nullptr},
    {"reset_flag", 46, "[oOc] n", nullptr},
    {"move_object", 47, "[oOc] ? [niI] [niI]", nullptr},
    {"push_object", 48, "[oOc] ? [niI] [niI]", nullptr},
    {"transfer_object", 49, "[oOc] ? [niI] [niI]", nullptr},
    {"draw_object", 50, "[oOc] ? [niI] [niI]", nullptr},
    {"gotoxy", 51, "[niI] [niI]", nullptr},
    {"printxy", 53, "[sSP]", nullptr},
    {nullptr, 52, "[niI]", nullptr},
    {nullptr, 55, "", nullptr},
    {"printxycr", 55, "", nullptr},
    {"printxyx", 54, "[niI]", nullptr},
    {"textcolour textcolor text_colour text_color", 56, "n n n", nullptr},
    {"textfont text_font", 57, "n", nullptr},
    {"set_sequence", 58, "[oOc] [siI] ; [oOc] = [siI]", nullptr},
    {nullptr, 59, "[oOc] [SP] ; [oOc] = [SP]", nullptr},
    {"lightning", 60, "[niIa]", nullptr},
    {"earthquake", 61, "[niIa]", nullptr},
    {"print_bestname print_best_name", 62, "[oOc]", nullptr},
    {"get_object", 63, "[oOc] ? [niI] [niI]", nullptr},
    {"get_solid_object", 64, "[oOc] ? [niI] [niI]", nullptr},
    {"get_first_object", 65, "[oOc] ? [niI] [niI]", nullptr},
    {"get_tile", 66, "t ? [niI] [niI]", nullptr},
    {"get_object_below", 67, "[oOc] = [oOc]", nullptr},
    {"change", 68, "[oOc] = [siI]", nullptr},
    {nullptr, 69, "[oOc] = [SP]", nullptr},
    {"replace", 70, "[oOc] = [siI]", nullptr},
    {nullptr, 71, "[oOc] = [SP]", nullptr},
    {"set_direction", 72, "[oOc] ? [niI]", nullptr},
    {"redraw_map", 73, "", nullptr},
    {"redraw_text", 74, "", nullptr},
    {"move_to_pocket", 75, "[oO] ? [oO]", nullptr},
    {"transfer_to_pocket", 76, "[oO] ? [oO]", nullptr},
    {"move_from_pocket", 77, "[oO] ? [oO] ? [niI] [niI]", nullptr},
    {"force_from_pocket", 78, "[oO] ? [oO] ? [niI] [niI]", nullptr},
    {"spill", 79, "[oO]", nullptr},
    {nullptr, 80, "[oO] ? [niI] [niI]", nullptr},
    {"fade_out", 81, "", nullptr},
    {"fade_in", 82, "", nullptr},
    {"move_to_top", 83, "[oO]", nullptr},
    {"move_to_bottom move_to_floor", 84, "[oO]", nullptr},
    {"get_line_of_sight", 85, "[iI] = [oO] [oO]", nullptr},
    {"check_hurt", 86, "[oOc]", nullptr},
    {"if_solid", 87, "[niI] [niI]", nullptr},
    {"if_visible", 88, "[niI] [niI]", nullptr},
    {"get_weight", 89, "[iI] = [oO]", nullptr},
    {"get_bulk", 90, "[iI] = [oO]", nullptr},
    {"input", 91, "[iIa]", nullptr},
    {"if_in_pocket", 92, "[oOc]", nullptr},
    {"if_not_in_pocket", 93, "[oOc]", nullptr},
    {"resync_everything", 94, "", nullptr},
    {"resume_schedule", 95, "[oOc]", nullptr},
    {"talk_to", 96, "[sSP]", nullptr},
    {nullptr, 97, "[sSP] [sSP]", nullptr},
    {"random", 98, "[iIa] ? [niIa] [niIa]", nullptr},
    {"if_confirm if_getYN", 99, "[sSP]", nullptr},
    {"if_not_confirm if_not_getYN", 100, "[sSP]", nullptr},
    {"restart restart_game", 101, "", nullptr},
    {"scroll_tile", 102, "[niI] [niI] [niI]", nullptr},
    {nullptr, 103, "[sSP] [niI] [niI]", nullptr},
    {"scroll_tile_number", 102, "[niI] [niI] [niI]", nullptr},
    {"get_input get_key getkey", 107, "", nullptr},
    {"get_input_quiet getkey_quiet get_key_quiet", 108, "", nullptr},
    {"start_action", 109, "[oOc] ? [fiI]", nullptr},
    {nullptr, 110, "[oOc] ? [sSP]", nullptr},
    {nullptr, 111, "[oOc] ? f ? [oO]", nullptr},
    {nullptr, 112, "[oOc] ? [sSP] ? [oOc]", nullptr},
    {"start_activity", 109, "[oOc] ? [fiI]", nullptr},
    {nullptr, 110, "[oOc] ? [sS]", nullptr},
    {nullptr, 111, "[oOc] ? f ? [oOc]", nullptr},
    {nullptr, 112, "[oOc] ? [sSP] ? [oOc]", nullptr},
    {"do_action", 109, "[oOc] ? [fiI]", nullptr},
    {nullptr, 110, "[oOc] ? [sSP]", nullptr},
    {nullptr, 111, "[oOc] ? f ? [oOc]", nullptr},
    {"do_activity", 109, "[oOc] ? f", nullptr},
    {nullptr, 111, "[oOc] ? f ? [oOc]", nullptr},
    {"queue_action", 113, "[oOc] ? [fiI]", nullptr},
    {nullptr, 114, "[oOc] ? [sSP]", nullptr},
    {nullptr, 115, "[oOc] ? f ? [oOc]", nullptr},
    {"insert_action", 117, "[oOc] ? [fiI]", nullptr},
    {nullptr, 118, "[oOc] ? [sSP]", nullptr},
    {nullptr, 119, "[oOc] ? f ? [oOc]", nullptr},
    {"stop_action stop_activity", 121, "[oOc]", nullptr},
    {"resume_action resume_activity last_action last_activity do_queue start_queue run_queue", 122, "[oOc]", nullptr},
    {"find_container find_pocket", 123, "[oOc] ? [oOc] ; [oOc] ? ? [oOc]", nullptr},
    {"set_leader", 124, "[oOc] [fiI] [fiI]", nullptr},
    {"set_member set_player", 125, "[oOc] [fiI]", nullptr},
    {"add_member", 126, "[oOc]", nullptr},
    {"del_member", 127, "[oOc]", nullptr},
    {"move_towards", 128, "[oOc] [oOc]", nullptr},
    {"move_towards4", 129, "[oOc] [oOc]", nullptr},
    {"wait_for_animation", 130, "[oOc]", nullptr},
    {"wait", 131, "[niIa] n", nullptr},
    {"if_onscreen", 132, "[oOc]", nullptr},
    {"if_not_onscreen", 133, "[oOc]", nullptr},
    {"give", 134, "[niIa] [sSP] ? [oOc]", nullptr},
    {"take", 135, "[niIa] [sSP] ? [oOc]", nullptr},
    {"move", 136, "[niIa] [sSP] ? [oOc] ? [oOc]", nullptr},
    {"count", 137, "[iIa] = [sSP] ? [oOc]", nullptr},
    {"copy_schedule", 138, "[oOc] ? [oOc]", nullptr},
    {"for_all_onscreen", 139, "f", nullptr},
    {"all_around", 140, "[oOc] ? [niIa] ? f", nullptr},
    {"check_time", 141, "", nullptr},
    {"find_nearest", 142, "[oOc] = [sSP] ? [oOc]", nullptr},
    {"find_nearby", 143, "c = [sSP] ? [oOc]", nullptr},
    {"find_tag", 144, "[oOc] = [sSP] [niIa]", nullptr},
    {"fast_tag", 145, "[oOc] = [niIa] ? [oOc]", nullptr},
    {"find_tags", 146, "c = [sSP] [niIa]", nullptr},
    {"light_tag", 147, "[niIa] = [niIa]", nullptr},
    {"move_tag", 148, "[niIa] ? [niIa] [niIa]", nullptr},
    {"update_tag", 149, "[niI]", nullptr},
    {"get_data", 150, "P ? [sSP] = [sSP]", nullptr},
    {nullptr, 151, "P ? [sSP] = [iI]", nullptr},
    {nullptr, 152, "P ? T = [sSP]", nullptr},
    {nullptr, 153, "P ? T = [iI]", nullptr},
    {nullptr, 154, "[iI] ? [sSP] = [sSP]", "I ? P = s"},
    {nullptr, 155, "[iI] ? [sSP] = [iI]", nullptr},
    {nullptr, 156, "[iI] ? T = [sSP]", nullptr},
    {nullptr, 157, "[iI] ? T = [iI]", nullptr},
    {"get_decor", 158, "[iI] [iI] [oO]", nullptr},
    {"del_decor", 159, "[niI] [niI] [oOc]", nullptr},
    {"find", 160, "[oOc] = [sSP] ? [oOc]", nullptr},
    {"change_map", 161, "[niI] ? [niI] [niI]", nullptr},
    {nullptr, 162, "[niI] ? [niI]", nullptr},
    {"scroll_picture", 163, "[sSP] [niIa] [niIa]", nullptr},
    {"set_panel", 164, "[sSa]", nullptr},
    {"pathmarker", 165, "[oOc] = [sSP] ? [oOc]", nullptr},
    {"centre center", 166, "[oOc] ; ? [oOc]", nullptr},
    {"set_personalname", 167, "[oOc] = [sSPa]", nullptr},
    {"erase_property", 168, "[oOc]", nullptr},
    {"mouse_range", 169, "n = [ni] [ni] [ni] [ni]", nullptr},
    {"mouse_grid", 170, "n = n n ; n = n ? n", nullptr},
    {"button", 171, "[ni] = [ni] [ni] [sP] [sP]", nullptr},
    {"button_push", 172, "[ni] = [ni]", nullptr},
    {"right_click", 173, "n", nullptr},
    {"flush_mouse", 174, "n", nullptr},
    {"range_pointer", 175, "n = n", nullptr},
    {"move_party_to", 176, "[oOc]", nullptr},
    {"move_party_from", 177, "[oOc] ? [niIa] [niIa]", nullptr},
    {"save_screen store_screen", 178, "", nullptr},
    {"restore_screen load_screen", 179, "", nullptr},
    {"fx_getxy", 180, "[iIa] [iIa] = [oOc]", nullptr},
    {"fx_colour fx_color", 181, "[niI]", nullptr},
    {"fx_alpha", 182, "[niIa]", nullptr},
    {"fx_alphamode", 183, "n", nullptr},
    {"fx_random", 184, "[iIa] = [niIa]", nullptr},
    {"fx_line", 185, "", nullptr},
    {"fx_point", 186, "", nullptr},
    {"fx_orbit", 187, "[iIa]", nullptr},
    {"fx_sprite", 188, "", nullptr},
    {"fx_corona", 189, "[niIa]", nullptr},
    {"start_fx startfx", 190, "[oOc] ? f", nullptr},
    {nullptr, 191, "[oOc] ? [sSP]", nullptr},
    {"over_fx overfx", 192, "[oOc] ? f", nullptr},
    {nullptr, 193, "[oOc] ? [sSP]", nullptr},
    {"stop_fx stopfx", 194, "[oOc]", nullptr},
    {"printaddr", 195, "[iIoOc]", nullptr},
    {"BUG", 196, "n", nullptr},
    {"status", 197, "n", nullptr},
    {"get_funcname", 252, "P = [iI]", nullptr},
    {"dump_vm", 253, "", nullptr},
    {"no_operation", 254, "", nullptr},
    {"fixup_locals", 255, "", nullptr},
};

// Returns one piece more than there are separators, empty pieces included. The table relies on
// this: "" yields one empty piece, which becomes the form without operands, and " ; ?" of next
// yields a blank pattern besides "?".
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == sep) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The last piece has no separator after it, so it is added here, even when it is empty.
    out.push_back(cur);
    return out;
}

// Strips spaces at both ends, but not tabs or other white space. Patterns need it because the
// split at ";" leaves the spaces around the semicolon.
std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(' ');
    // A blank text has no first or last letter; without this exit substr would be called with npos
    // and throw.
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(' ');
    return s.substr(a, b - a + 1);
}

// Every form one pattern of the notation stands for, leftmost choice varying slowest.
void expand_pattern(const std::string& pattern, std::vector<std::string>& out) {
    // One string per place in the form, holding the letters allowed there; a plain letter is a set
    // of one.
    std::vector<std::string> choices;
    // Splitting at spaces comes before the brackets are looked at, so a bracket must not contain a
    // space.
    for (const std::string& tok : split(trim(pattern), ' ')) {
        // A blank pattern or a double space produces empty tokens. Kept as an empty set, one of
        // them would leave the loop below with no letter to append and wipe out all the forms of
        // the pattern.
        if (tok.empty()) continue;
        // The first and last characters are dropped without checking the closing bracket. A token
        // of several letters without brackets would also act as a set of alternatives, so each
        // fixed letter needs its own space-separated place.
        if (tok[0] == '[')
            choices.push_back(tok.substr(1, tok.size() - 2));
        else
            choices.push_back(tok);
    }
    // Starts with one empty form rather than none, so that a pattern without places yields "" and
    // the first set has something to extend. For "[iI] p [niI]" the list grows from "" to i, I,
    // then ip, Ip, then ipn, ipi, ipI, Ipn, Ipi, IpI.
    std::vector<std::string> forms{""};
    for (const std::string& set : choices) {
        std::vector<std::string> next;
        for (const std::string& f : forms)
            for (char c : set) next.push_back(f + c);
        forms.swap(next);
    }
    // Appends instead of replacing, so the alternatives of a row gather in one list in the order
    // they are written.
    out.insert(out.end(), forms.begin(), forms.end());
}

// The notation must not be null; the caller checks that for the optional exclusions. "l ; l = n"
// comes back as "l" and "l=n".
std::vector<std::string> expand_forms(const char* notation) {
    std::vector<std::string> out;
    for (const std::string& p : split(notation, ';')) expand_pattern(p, out);
    return out;
}

// Letters of a form that become operands of the instruction.
int encoded_letters(const std::string& form) {
    // The operator place p counts, while the relations e and E do not; in the rows for if, e and E
    // have opcodes of their own, 16 and 17. So "ipn" gives 3 and "oeo" gives 2. The digit in "o=0"
    // counts as well, which gives 2.
    int n = 0;
    for (char c : form)
        if (c != '?' && c != '=' && c != 'e' && c != 'E' && c != 'l') n++;
    return n;
}

int operand_count(const char* keyword, unsigned opcode, const std::string& form) {
    // Opcode 0 entries get no operands whatever their form says; "l=n" of const would otherwise
    // count 1. This test and the next come first, so the additions below never touch these two
    // opcodes.
    if (opcode == 0) return 0;
    // The form of this opcode is empty and would count as 0, so its fixed value has to be returned
    // before the letters are counted.
    if (opcode == 255) return 255;
    int n = encoded_letters(form);
    // Depends on the keyword and not on the form or opcode, so synonyms and commands sharing an
    // opcode can end up with different counts.
    if (pe_is_jumping(keyword)) n++;
    // The form of for has "?" where the operator stands, and encoded_letters skips that. "i=n?n"
    // therefore has 3 letters and becomes 4 here, apart from what the jump test above adds.
    if (!strcmp(keyword, "for")) n++;  // the operator word
    return n;
}

}  // namespace

VMSPEC* vmspec = nullptr;
int vmspec_entries = 0;

void vmspec_build() {
    // A non-null table means it has been built, so later calls return at once and pointers into it
    // stay valid.
    if (vmspec) return;
    // Holds its own strings while the number of entries is still unknown. Pointers into these
    // strings could not go into the table, because the vector may move them as it grows and
    // destroys them when the function returns.
    struct Item {
        std::string keyword;
        unsigned opcode;
        std::string form;
    };
    std::vector<Item> items;
    const size_t nrows = sizeof(rows) / sizeof(rows[0]);
    // No increment here: each pass handles a whole group and then jumps to its end.
    for (size_t r = 0; r < nrows;) {
        // Becomes the index of the next row with keywords, or nrows for the last group; the bound
        // is tested before the row is read.
        size_t end = r + 1;
        while (end < nrows && rows[end].keywords == nullptr) end++;
        // Keywords are the outer loop, so each synonym gets the complete set of forms of the group
        // in one run. For "and or" that means 38 entries for and, followed by the same 38 for or.
        for (const std::string& kw : split(rows[r].keywords, ' ')) {
            for (size_t k = r; k < end; k++) {
                std::vector<std::string> excluded;
                // Exclusions are expanded by the same code and compared as whole strings, so they
                // match whatever the spacing. Opcode 154 of get_data expands to 2 * 3 * 3 = 18
                // forms, and dropping "I?P=s" leaves 17. An exclusion that matches no form has no
                // effect.
                if (rows[k].except) excluded = expand_forms(rows[k].except);
                for (const std::string& f : expand_forms(rows[k].forms)) {
                    bool skip = false;
                    for (const std::string& x : excluded) skip |= (x == f);
                    // Duplicates are kept. In the first let row both "[PSb] = P" and "[Pb] =
                    // [SPb]" produce "P=P" and "b=P", so these two appear twice, with the same
                    // opcode.
                    if (!skip) items.push_back({kw, rows[k].opcode, f});
                }
            }
        }
        r = end;
    }

    // The table keeps its texts for the life of the process.
    vmspec = new VMSPEC[items.size() + 1]();
    // Leaves out the additional value-initialised element at the end of the array.
    vmspec_entries = (int)items.size();
    // Allocated once at its full size and never resized, which keeps the c_str pointers taken
    // below valid. Entry i uses slot 2 * i for its keyword and 2 * i + 1 for its form, so entry 3
    // uses slots 6 and 7.
    std::string* keep = new std::string[items.size() * 2];
    for (size_t i = 0; i < items.size(); i++) {
        keep[2 * i] = items[i].keyword;
        keep[2 * i + 1] = items[i].form;
        VMSPEC& e = vmspec[i];
        e.keyword = keep[2 * i].c_str();
        e.opcode = items[i].opcode;
        e.form = keep[2 * i + 1].c_str();
        // Comes after the keyword and opcode are stored, because it reads both back from the
        // entry.
        e.operands = operand_count(e.keyword, e.opcode, items[i].form);
    }
    // Called after the loop, when each entry has its keyword, opcode, form and operand count.
    pe_bind_actions(vmspec, vmspec_entries);
}
