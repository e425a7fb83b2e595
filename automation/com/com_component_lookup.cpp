/*
 * Nothing is checked ahead on Windows, and the account only builds text: the ProgID's registry key
 * and the commands that register a server.
 */
#include "automation/component_lookup.h"

namespace automation {

void checkComponentLookup() {}

std::string componentLookupAccount(const std::string& progId) {
    return "looked up in the system's COM registry: HKEY_CLASSES_ROOT\\" + progId +
           "\\CLSID\n"
           "to register a COM server (from an administrator prompt): regsvr32 SERVER.dll"
           " or drvtest --register SERVER.dll\n";
}

} // namespace automation
