// The graphics driver list of the mode dialog (internal to the media layer).
#pragma once

#include <string>
#include <vector>

struct ModeDriver {
    int id;            // 0 = "Autodetect"
    std::string name;
};

// Orders the list as the dialog shows it: "Autodetect" (id 0) first, then the drivers whose id is
// in `preferred`, in that order, then the rest by name without regard to case.
void kob_sort_drivers(std::vector<ModeDriver>& list, const std::vector<int>& preferred);

// "Autodetect" followed by every driver of the system driver's graphics driver list, sorted.
std::vector<ModeDriver> kob_mode_drivers();
