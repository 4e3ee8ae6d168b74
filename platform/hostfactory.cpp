// Registers the Qt host with the core when the library is loaded, so that KSTX_Init
// installs it for a window program. Tests and the headless runner do not link this.
#include "qthost.h"

namespace kstx {
namespace {

Host* ProcessQtHost() {
    static QtHost host;
    return &host;
}

[[maybe_unused]] const bool kRegistered = (SetHostFactory(&ProcessQtHost), true);

}  // namespace
}  // namespace kstx
