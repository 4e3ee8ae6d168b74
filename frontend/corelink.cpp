/*
 * Holds the current core link: an installed one, otherwise the library's.
 */
#include "corelink.h"

namespace kstx {

namespace {
CoreLink gLibrary;
CoreLink* gLink = nullptr;
}  // namespace

CoreLink& Core() { return gLink ? *gLink : gLibrary; }

void SetCoreLink(CoreLink* link) { gLink = link; }

}  // namespace kstx
