// The project check's report: the kinds of fault, the order, the baseline and the three forms.
#include "editor/check_report.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <tuple>

// The codes are stable: a kind keeps its code, and a code that is given up is never used again.
// They are listed in the README. The first digit says where the fault is: 0 the project, 1 the
// resources and scripts, 2 the maps.
const CheckKind kCheckKinds[] = {
    {"K001", CHECK_ERROR, "The project has no map files."},
    {"K002", CHECK_WARNING, "A file named like one of the project's map files in another letter case: the editor "
                            "does not read it."},
    {"K101", CHECK_ERROR, "A picture the map view needs (eyesore.cel, warning.cel) is missing or does not load."},
    {"K102", CHECK_ERROR, "A picture file named in the resource script is missing or cannot be read."},
    {"K103", CHECK_ERROR, "A picture does not decode (another format than its name says, cut short, an unsupported "
                          "kind)."},
    {"K110", CHECK_ERROR, "The resource script cannot be read."},
    {"K111", CHECK_ERROR, "A line of the resource script is wrong (an unknown keyword, a missing or wrong value, an "
                          "unknown name)."},
    {"K112", CHECK_ERROR, "The resource script has no sprites, sequences, characters or tiles."},
    {"K120", CHECK_ERROR, "A script file named in the resource script cannot be read."},
    {"K121", CHECK_ERROR, "A line of a script does not compile."},
    {"K122", CHECK_ERROR, "A script function has no \"end\"."},
    {"K130", CHECK_ERROR, "A system function the editor cannot start without is missing (trackstop, update_life, "
                          "erase, wakeup)."},
    {"K131", CHECK_WARNING, "An optional system function is missing (scheduler, status, follower, splash)."},
    {"K132", CHECK_ERROR, "A behaviour of a template names no script function."},
    {"K140", CHECK_WARNING, "A tile link that holds one way only (the editor adds the link back)."},
    {"K199", CHECK_ERROR, "Another fault of the resources."},
    {"K200", CHECK_ERROR, "The map file is missing."},
    {"K201", CHECK_ERROR, "The map file cannot be read or its header is wrong (not a map file, another version, a "
                          "size out of range)."},
    {"K202", CHECK_ERROR, "A map, roof or light file whose size does not fit its map (cut short, or more)."},
    {"K203", CHECK_ERROR, "Tile numbers outside the tile table (the editor asks to set them to 0)."},
    {"K204", CHECK_WARNING, "A neighbour map that does not exist."},
    {"K205", CHECK_WARNING, "A square whose tile is not allowed with a neighbour's by the tile links."},
    {"K210", CHECK_ERROR, "The object file is missing."},
    {"K211", CHECK_ERROR, "The object file cannot be read (not an object file, empty, a folder)."},
    {"K212", CHECK_ERROR, "An object the editor moves: off the map, inside an object that does not exist, in no "
                          "place at all, or in a loop of containers."},
    {"K213", CHECK_ERROR, "A reference to an object that does not exist (a target, enemy, owner or schedule's "
                          "target)."},
    {"K214", CHECK_ERROR, "An unknown key in the object file, or a line that belongs to no object."},
    {"K215", CHECK_ERROR, "An object of a template that does not exist (the editor stops there)."},
    {"K216", CHECK_ERROR, "A behaviour, activity or schedule of an object names no script function."},
    {"K217", CHECK_ERROR, "A value the editor changes or drops (a bad direction, a frame the sequence lacks, an "
                          "object numbered 0, a second place, no type)."},
    {"K220", CHECK_ERROR, "A roof or light layer file is missing."},
    {"K221", CHECK_ERROR, "A roof or light layer file cannot be read or its header is wrong."},
    {"K222", CHECK_WARNING, "Roof tile or light map numbers outside their tables (nothing is drawn there)."},
    {"K230", CHECK_ERROR, "A save that was interrupted: the editor completes it, or puts the old files back, when it "
                          "next starts."},
    {"K231", CHECK_ERROR, "A record of a save that the editor refuses: it stops with a notice and leaves the "
                          "files alone."},
    {"K232", CHECK_WARNING, "Files left by an unfinished save: the editor removes them when it next starts."},
    {"K240", CHECK_ERROR, "The map's files made the editor's loaders crash or stop."},
    {"K299", CHECK_ERROR, "Another fault of a map."},
};
// Follows the table by itself. CheckSarif uses it both as the number of rules and as the index
// that means no such code.
const int kCheckKindCount = (int)(sizeof kCheckKinds / sizeof kCheckKinds[0]);

// A linear search by exact, case-sensitive code. The pointer goes into the static table, so it
// stays valid for the whole run and must not be freed; an unknown code gives null.
const CheckKind* CheckKindOf(const std::string& code) {
    for (const CheckKind& k : kCheckKinds)
        if (code == k.code) return &k;
    return nullptr;
}

void CheckSort(std::vector<CheckFinding>* findings) {
    std::stable_sort(findings->begin(), findings->end(), [](const CheckFinding& a, const CheckFinding& b) {
        return std::tie(a.file, a.line) < std::tie(b.file, b.line);
    });
}

// Only the two counts are set; the other fields of the summary stay as the caller left them. It
// counts what the list holds now, so faults that CheckApplyBaseline should leave out are counted
// too if this runs first.
void CheckCount(const std::vector<CheckFinding>& findings, CheckSummary* summary) {
    summary->errors = summary->warnings = 0;
    // Notes fall through both tests and are counted nowhere.
    for (const CheckFinding& f : findings) {
        if (f.severity == CHECK_ERROR) summary->errors++;
        if (f.severity == CHECK_WARNING) summary->warnings++;
    }
}

namespace {

// These words go into the text lines, the JSON document and the SARIF levels alike. SARIF allows
// only a fixed set of levels, of which these are three, so a changed word would break that form.
const char* severity_name(CheckSeverity s) {
    return s == CHECK_ERROR ? "error" : s == CHECK_WARNING ? "warning" : "note";
}

// ---------------------------------------------------------------- JSON

std::string quoted(const std::string& s) {
    std::string out = "\"";
    // The unsigned type matters: as a signed char, a UTF-8 byte above 0x7f would be negative, pass
    // the test for control characters and be escaped as one.
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += (char)c;
        } else if (c < 0x20 || c == 0x7f) {
            char esc[8];
            snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += (char)c;  // UTF-8 as it is; other bytes were made '?' when the fault was found
        }
    }
    return out + "\"";
}

// A JSON value, as much of one as the baseline needs.
struct Json {
    // The default type doubles as the value null: the reader leaves a fresh Json untouched when it
    // meets that word. For BOOL, number holds 1 or 0.
    enum Type { NUL, BOOL, NUMBER, STRING, ARRAY, OBJECT } type = NUL;
    double number = 0;
    std::string text;
    std::vector<Json> items;
    std::vector<std::pair<std::string, Json>> members;

    // With a duplicate key the first one wins. On a value that is no object the list is empty and
    // the result is null, so callers can ask before they check the type. The pointer is good only
    // while this object lives unchanged.
    const Json* member(const char* name) const {
        for (const auto& m : members)
            if (m.first == name) return &m.second;
        return nullptr;
    }
};

// A recursive descent reader with one position, at_, that moves forward only. A method that fails
// may leave it in the middle of a token; that does no harm because a failure ends the whole
// document. Use one reader for one document.
class JsonReader {
public:
    // Only a reference is kept, so the string must outlive the reader.
    explicit JsonReader(const std::string& s) : s_(s) {}

    // The text must be a single value with nothing but blanks after it; anything left over makes
    // it fail.
    bool document(Json* out) {
        if (!value(out, 0)) return false;
        blanks();
        return at_ == s_.size();
    }

private:
    const std::string& s_;
    size_t at_ = 0;

    void blanks() {
        while (at_ < s_.size() && strchr(" \t\r\n", s_[at_])) at_++;
    }
    // Skips blanks first, and they stay skipped even when the character does not match. This is
    // what allows blanks around the punctuation.
    bool eat(char c) {
        blanks();
        if (at_ < s_.size() && s_[at_] == c) {
            at_++;
            return true;
        }
        return false;
    }
    // Unlike eat, it skips no blanks, and it moves only on a full match, so several words can be
    // tried one after the other.
    bool word(const char* w) {
        size_t n = strlen(w);
        if (s_.compare(at_, n, w) != 0) return false;
        at_ += n;
        return true;
    }
    // Appends one code point as one to four bytes: six bits go into each following byte and the
    // rest into the first. For example 0x20AC gives E2 82 AC.
    static void utf8(unsigned long c, std::string* out) {
        if (c < 0x80) {
            *out += (char)c;
        } else if (c < 0x800) {
            *out += (char)(0xC0 | (c >> 6));
            *out += (char)(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *out += (char)(0xE0 | (c >> 12));
            *out += (char)(0x80 | ((c >> 6) & 0x3F));
            *out += (char)(0x80 | (c & 0x3F));
        } else {
            *out += (char)(0xF0 | (c >> 18));
            *out += (char)(0x80 | ((c >> 12) & 0x3F));
            *out += (char)(0x80 | ((c >> 6) & 0x3F));
            *out += (char)(0x80 | (c & 0x3F));
        }
    }
    bool hex4(unsigned long* c) {
        if (at_ + 4 > s_.size()) return false;
        *c = 0;
        for (int i = 0; i < 4; i++) {
            char h = s_[at_++];
            const char* digits = "0123456789abcdef";
            // The test for zero is needed because strchr also finds the terminator of its string,
            // which would make a NUL byte count as a digit of value 16.
            const char* at = h ? strchr(digits, tolower((unsigned char)h)) : nullptr;
            int d = at ? (int)(at - digits) : -1;
            if (d < 0) return false;
            *c = *c * 16 + (unsigned long)d;
        }
        return true;
    }
    // Appends to out, which the callers pass in empty. True is returned only at the closing quote;
    // a text that ends before it fails, and so does a raw control character.
    bool string(std::string* out) {
        if (!eat('"')) return false;
        while (at_ < s_.size()) {
            unsigned char c = (unsigned char)s_[at_++];
            if (c == '"') return true;
            if (c < 0x20) return false;
            if (c != '\\') {
                *out += (char)c;
                continue;
            }
            if (at_ >= s_.size()) return false;
            char e = s_[at_++];
            // The letters here and the characters in the table below stand in the same order, so
            // the position of one picks the other: n is at index 5, and so is the newline. An
            // addition must go into both, at the same place.
            const char* plain = strchr("\"\\/bfnrt", e);
            // The test of e keeps out a NUL byte, which strchr would find at the end of the list.
            if (plain && e) {
                *out += "\"\\/\b\f\n\r\t"[plain - "\"\\/bfnrt"];
                continue;
            }
            unsigned long u;
            if (e != 'u' || !hex4(&u)) return false;
            if (u >= 0xD800 && u < 0xDC00) {  // a pair of surrogates
                unsigned long low;
                // The second half must follow at once; word skips no blanks, so nothing can stand
                // between the two.
                if (!word("\\u") || !hex4(&low) || low < 0xDC00 || low > 0xDFFF) return false;
                u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
            }
            utf8(u, out);
        }
        return false;
    }
    // Picks the kind of value by its first character and fills v, which must be fresh: lists are
    // appended to, and for null the type is not set at all.
    bool value(Json* v, int depth) {
        // Bounds the recursion, so that a deeply nested file is refused instead of using up the
        // stack. The outermost value has depth 0, so 65 levels pass and the next one fails.
        if (depth > 64) return false;
        blanks();
        if (at_ >= s_.size()) return false;
        char c = s_[at_];
        if (c == '{') {
            at_++;
            v->type = Json::OBJECT;
            // The empty object is taken here because the loop below demands a member each time
            // round. For the same reason a comma before the closing brace is refused.
            if (eat('}')) return true;
            do {
                std::pair<std::string, Json> m;
                blanks();
                if (!string(&m.first) || !eat(':') || !value(&m.second, depth + 1)) return false;
                v->members.push_back(std::move(m));
            } while (eat(','));
            return eat('}');
        }
        if (c == '[') {
            at_++;
            v->type = Json::ARRAY;
            if (eat(']')) return true;
            do {
                // The item is added first and filled in place, which saves a copy. The reference
                // stays valid meanwhile, as the inner call adds only to the item's own lists.
                v->items.emplace_back();
                if (!value(&v->items.back(), depth + 1)) return false;
            } while (eat(','));
            return eat(']');
        }
        if (c == '"') {
            v->type = Json::STRING;
            return string(&v->text);
        }
        if (word("true") || word("false")) {
            v->type = Json::BOOL;
            v->number = s_[at_ - 2] == 'u';  // tr(u)e
            return true;
        }
        if (word("null")) return true;
        // What is no other kind must be a number. strtod stops at the first character that does
        // not belong to it, and at the latest at the terminator of c_str; whatever follows is left
        // for the caller to accept or refuse.
        const char* start = s_.c_str() + at_;
        char* end = nullptr;
        v->number = strtod(start, &end);
        // Nothing was consumed, so this is no value at all, such as an unknown word.
        if (end == start) return false;
        v->type = Json::NUMBER;
        at_ += (size_t)(end - start);
        return true;
    }
};

// ---------------------------------------------------------------- SARIF

// A path as a relative URI reference: every byte but the unreserved ones and "/" percent-encoded.
std::string uri(const std::string& path) {
    std::string out;
    // Unsigned, because isalnum is undefined for negative values and because %02X must give two
    // digits to fit the buffer. "a b" becomes "a%20b".
    for (unsigned char c : path) {
        if (isalnum(c) || strchr("-._~/", c)) {
            out += (char)c;
        } else {
            char esc[4];
            snprintf(esc, sizeof esc, "%%%02X", c);
            out += esc;
        }
    }
    return out;
}

// The base name must be the same as the key in originalUriBaseIds, which CheckSarif writes, or the
// relative paths resolve to nothing. The caller makes sure that there is a file name.
std::string location(const CheckFinding& f) {
    std::string s = "{\"physicalLocation\": {\"artifactLocation\": {\"uri\": " + quoted(uri(f.file)) +
                    ", \"uriBaseId\": \"PROJECTROOT\"}";
    // SARIF lines start at 1, so a finding without a line gets no region and points at the file as
    // a whole.
    if (f.line > 0) s += ", \"region\": {\"startLine\": " + std::to_string(f.line) + "}";
    return s + "}}";
}

}  // namespace

// Reads back what CheckJson writes, using only the file, code and message of each fault. Entries
// are added to known as they are read, so after a false return it may hold a part of them; why
// then completes a sentence that begins with the file's name.
bool CheckReadBaseline(const std::string& path, std::vector<CheckFinding>* known, std::string* why) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) {
        *why = std::string("cannot be read: ") + strerror(errno);
        return false;
    }
    std::string text;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    // Must be asked before fclose, after which the stream is gone. It tells a read error from the
    // plain end of the file, since fread returns 0 for both.
    bool failed = ferror(f) != 0;
    fclose(f);
    if (failed) {
        *why = "cannot be read";
        return false;
    }
    Json doc;
    if (!JsonReader(text).document(&doc) || doc.type != Json::OBJECT) {
        *why = "is not a JSON document";
        return false;
    }
    const Json* faults = doc.member("faults");
    if (!faults || faults->type != Json::ARRAY) {
        *why = "has no list of faults (it is written by ed -check -format json)";
        return false;
    }
    for (const Json& j : faults->items) {
        const Json* file = j.member("file");
        const Json* code = j.member("code");
        const Json* message = j.member("message");
        // A file may be missing or null, because CheckJson writes null for a fault that belongs to
        // no file; both become the empty name below and match such a fault again. Code and message
        // are required, as the match rests on them.
        if (j.type != Json::OBJECT || !code || code->type != Json::STRING || !message ||
            message->type != Json::STRING || (file && file->type != Json::STRING && file->type != Json::NUL)) {
            *why = "has a fault without its code and message";
            return false;
        }
        CheckFinding k;
        k.file = file ? file->text : "";
        k.code = code->text;
        k.message = message->text;
        known->push_back(k);
    }
    return true;
}

// Removes the known faults from the list and returns how many went. A fault is recognised by file,
// code and message but not by line, so it stays known when lines are added above it.
int CheckApplyBaseline(std::vector<CheckFinding>* findings, const std::vector<CheckFinding>& known) {
    // Counts how often each fault may still be left out. If the baseline has a fault twice and the
    // run finds it three times, the first two are taken and the third is reported.
    std::map<std::tuple<std::string, std::string, std::string>, int> left;
    for (const CheckFinding& k : known) left[std::make_tuple(k.file, k.code, k.message)]++;
    int taken = 0;
    std::vector<CheckFinding> kept;
    for (CheckFinding& f : *findings) {
        // Notes are never matched and always stay. find is used instead of the index operator so
        // that unknown faults add no entries to the map.
        auto it = f.severity == CHECK_NOTE ? left.end() : left.find(std::make_tuple(f.file, f.code, f.message));
        if (it != left.end() && it->second > 0) {
            it->second--;
            taken++;
            continue;
        }
        // Moving empties the old element, which is fine because the whole old list is dropped
        // after the swap. The order of the remaining findings is kept.
        kept.push_back(std::move(f));
    }
    findings->swap(kept);
    return taken;
}

// The parts that are unset are left out with their punctuation: "a.ini:12: error: text [K111]",
// without a line "a.ini: error: text [K111]", and without a file just "error: text [K111]".
std::string CheckLine(const CheckFinding& f) {
    std::string s;
    if (!f.file.empty()) {
        s = f.file + ":";
        if (f.line > 0) s += std::to_string(f.line) + ":";
        s += " ";
    }
    s += std::string(severity_name(f.severity)) + ": " + f.message;
    if (!f.code.empty()) s += " [" + f.code + "]";
    return s;
}

std::string CheckSummaryLine(const CheckSummary& summary) {
    std::string s = "checked " + std::to_string(summary.maps) + " maps: " + std::to_string(summary.errors) +
                    " errors, " + std::to_string(summary.warnings) + " warnings";
    // Shown whenever a baseline was in use, even if it took away nothing.
    if (summary.baseline) s += " (" + std::to_string(summary.known) + " known faults of the baseline left out)";
    return s;
}

// The keys faults, file, code and message are read again by CheckReadBaseline, so a rename here
// must be made there too, and baselines already written would no longer be accepted or match.
std::string CheckJson(const std::vector<CheckFinding>& findings, const CheckSummary& summary) {
    // File and line are both always present, with null for what is unset, so that a reader finds
    // the same keys in each entry.
    auto place = [](const CheckFinding& f) {
        return "\"file\": " + (f.file.empty() ? std::string("null") : quoted(f.file)) +
               ", \"line\": " + (f.line > 0 ? std::to_string(f.line) : std::string("null"));
    };
    // Faults and notes are gathered apart in one pass, each in the order of the list. The comma
    // goes before every entry but the first, since JSON allows none at the end.
    std::string faults, notes;
    for (const CheckFinding& f : findings) {
        if (f.severity == CHECK_NOTE) {
            notes += std::string(notes.empty() ? "" : ",") + "\n    {" + place(f) + ", \"message\": " +
                     quoted(f.message) + "}";
        } else {
            faults += std::string(faults.empty() ? "" : ",") + "\n    {" + place(f) + ", \"severity\": \"" +
                      severity_name(f.severity) + "\", \"code\": " + quoted(f.code) + ", \"message\": " +
                      quoted(f.message) + "}";
        }
    }
    std::string s = "{\n  \"tool\": \"ed -check\",\n  \"project\": " + quoted(summary.project) + ",\n";
    s += "  \"maps\": " + std::to_string(summary.maps) + ",\n";
    s += "  \"errors\": " + std::to_string(summary.errors) + ",\n";
    s += "  \"warnings\": " + std::to_string(summary.warnings) + ",\n";
    s += "  \"known\": " + std::to_string(summary.known) + ",\n";
    // An empty list is written as [] on one line; otherwise the closing bracket gets its own.
    s += "  \"faults\": [" + faults + (faults.empty() ? "" : "\n  ") + "],\n";
    s += "  \"notes\": [" + notes + (notes.empty() ? "" : "\n  ") + "]\n}\n";
    return s;
}

// Builds the log from the inside out: first the rules from the whole table of kinds, then results
// and notes from the findings, and last the frame around them.
std::string CheckSarif(const std::vector<CheckFinding>& findings, const CheckSummary& summary,
                       const std::string& base) {
    std::string rules;
    // Every kind is listed, found or not, in the order of the table; the ruleIndex of a result
    // counts on that order.
    for (int i = 0; i < kCheckKindCount; i++) {
        const CheckKind& k = kCheckKinds[i];
        rules += std::string(i ? "," : "") + "\n            {\"id\": \"" + k.code +
                 "\", \"shortDescription\": {\"text\": " + quoted(k.what) +
                 "}, \"defaultConfiguration\": {\"level\": \"" + severity_name(k.severity) + "\"}}";
    }
    std::string results, notes;
    for (const CheckFinding& f : findings) {
        std::string where = f.file.empty() ? "" : ", \"locations\": [" + location(f) + "]";
        std::string message = "{\"text\": " + quoted(f.message) + "}";
        // Notes are no results in this form: they go to the notifications of the run, without a
        // rule.
        if (f.severity == CHECK_NOTE) {
            notes += std::string(notes.empty() ? "" : ",") + "\n            {\"level\": \"note\", \"message\": " +
                     message + where + "}";
            continue;
        }
        // The position in the table is also the position in the rules above. A code that is not in
        // the table ends at kCheckKindCount, and the result then carries its ruleId alone.
        int index = 0;
        while (index < kCheckKindCount && f.code != kCheckKinds[index].code) index++;
        results += std::string(results.empty() ? "" : ",") + "\n        {\"ruleId\": " + quoted(f.code) +
                   (index < kCheckKindCount ? ", \"ruleIndex\": " + std::to_string(index) : std::string()) +
                   ", \"level\": \"" + severity_name(f.severity) + "\", \"message\": " + message + where + "}";
    }
    std::string s = "{\n  \"$schema\": \"https://json.schemastore.org/sarif-2.1.0.json\",\n  \"version\": \"2.1.0\",\n";
    s += "  \"runs\": [\n    {\n";
    s += "      \"tool\": {\n        \"driver\": {\n          \"name\": \"ed -check\",\n";
    s += "          \"fullName\": \"Kob World Editor project check\",\n";
    s += "          \"rules\": [" + rules + "\n          ]\n        }\n      },\n";
    // The base is encoded and used as given: no slash is added, so the caller must pass an
    // absolute path that ends in one for the relative paths to resolve beneath it.
    s += "      \"originalUriBaseIds\": {\"PROJECTROOT\": {\"uri\": " + quoted("file://" + uri(base)) + "}},\n";
    s += "      \"invocations\": [\n        {\"executionSuccessful\": true, \"toolExecutionNotifications\": [" + notes +
         (notes.empty() ? "" : "\n        ") + "]}\n      ],\n";
    s += "      \"properties\": {\"project\": " + quoted(summary.project) +
         ", \"maps\": " + std::to_string(summary.maps) + "},\n";
    s += "      \"results\": [" + results + (results.empty() ? "" : "\n      ") + "]\n    }\n  ]\n}\n";
    return s;
}
