// The report of the project check (ed -check): every fault it found, each with a stable code and
// a severity, in the order of file and then line, with what was left unchecked as notes; the
// baseline of known faults; and the three forms the report is written in (text lines, one JSON
// document, a SARIF 2.1.0 log).
#pragma once

#include <string>
#include <vector>

enum CheckSeverity { CHECK_ERROR, CHECK_WARNING, CHECK_NOTE };

struct CheckFinding {
    std::string file;        // the path from the current directory; empty when there is none
    long line = 0;           // counted from 1; 0 for the file as a whole
    CheckSeverity severity = CHECK_ERROR;
    std::string code;        // "K103"; empty for a note
    std::string message;
};

// One kind of fault: its code (never reused for another kind), its severity, and what it is.
struct CheckKind {
    const char* code;
    CheckSeverity severity;
    const char* what;
};
extern const CheckKind kCheckKinds[];
extern const int kCheckKindCount;
const CheckKind* CheckKindOf(const std::string& code);  // null for a code that is not one

// Sorts by file (none first), then line (none first); findings at one place keep their order.
void CheckSort(std::vector<CheckFinding>* findings);

// Reads the faults of a report written by "-format json". False, with why, when the file cannot
// be read or is not such a report.
bool CheckReadBaseline(const std::string& path, std::vector<CheckFinding>* known, std::string* why);
// Takes out of findings every fault that is in known (the same file, code and message: the line
// may have moved), each known fault standing for one fault; notes stay. Returns how many.
int CheckApplyBaseline(std::vector<CheckFinding>* findings, const std::vector<CheckFinding>& known);

struct CheckSummary {
    std::string project;
    int maps = 0;
    int errors = 0, warnings = 0;
    int known = 0;           // faults of the baseline left out
    bool baseline = false;   // a baseline was given
};
// Counts the errors and warnings of findings into summary.
void CheckCount(const std::vector<CheckFinding>& findings, CheckSummary* summary);

// One line a finding: "file:line: error: message [K123]" (no line, or no file, where there is
// none; a note has no code).
std::string CheckLine(const CheckFinding& f);
// The last line of the text report: "checked N maps: E errors, W warnings".
std::string CheckSummaryLine(const CheckSummary& summary);
std::string CheckJson(const std::vector<CheckFinding>& findings, const CheckSummary& summary);
// base: the absolute path of the directory the files' paths start from ("/work/game/").
std::string CheckSarif(const std::vector<CheckFinding>& findings, const CheckSummary& summary,
                       const std::string& base);
