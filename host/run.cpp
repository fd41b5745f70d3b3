#include "host/run.h"

#include "intro/intro.h"
#include "platform/bios.h"
#include "platform/heap.h"

namespace host {

int run_program(pc::Host& watcher, uint32_t heap_bytes) {
    pc::heap_set_size(heap_bytes);
    pc::reset();
    pc::show_dos_prompt();
    pc::set_host(&watcher);
    int code = 0;
    try {
        ZorvexMain();
    } catch (const pc::ProgramEnd& end) {
        code = end.code;
    } catch (const pc::HostStop& stop) {
        code = stop.code;
    } catch (...) {
        pc::set_host(nullptr);
        throw;
    }
    pc::set_host(nullptr);
    return code;
}

}  // namespace host
