/*
 * Turns a failed or unplayable short link into one sentence for the reader: fixed literals, never
 * to be freed, for numbered failures, and a built string where a reason is known.
 */
#include "host/web/shared_intro.h"

namespace host {

const char* share_failure_line(int code) {
    // The enum's underlying type is int, so casting any number is well defined, even one that
    // names no failure.
    switch (ShareFailure(code)) {
    case ShareFailure::NoService:
        return "This copy of the page does not know where short links are kept, so this greeting cannot be opened "
               "here.";
    case ShareFailure::Insecure:
        return "This greeting opens only when the page is opened over https.";
    case ShareFailure::Gone:
        return "This greeting is gone: it was deleted, or it expired.";
    case ShareFailure::Changed:
        return "This link was changed on the way, so the greeting cannot be opened. Ask for the link again.";
    case ShareFailure::Offline:
        return "You are offline. Connect to the internet and open the link again.";
    case ShareFailure::Down:
        return "The service that keeps this greeting is not answering right now. Try again later.";
    case ShareFailure::Slow:
        return "The service that keeps this greeting is too slow to answer right now. Try again later.";
    }
    // Codes without a case, such as 0 or -8, end here.
    return "This greeting cannot be opened.";
}

std::string share_unplayable_line(const std::string& why) {
    // The full stop is added here, so `why` should come without one.
    return "This greeting cannot be played: " + why + ".";
}

}  // namespace host
