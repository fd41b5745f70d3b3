/*
 * Settles a run's tune, printing its error or note to standard error.
 */
#include "host/tune.h"

#include <iostream>

namespace host {

bool take_run_tune(const std::string& tune_path, bool mute, TuneChoice& tune) {
    // Drops the caller's earlier choice, which a muted run would otherwise keep.
    tune = {};
    if (!mute) tune = choose_tune(tune_path, show_program_path());
    if (!tune.error.empty()) {
        std::cerr << "zorvex: " << tune.error << '\n';
        return false;
    }
    if (!tune.note.empty()) std::cerr << "zorvex: " << tune.note << '\n';
    return true;
}

}  // namespace host
