#include "Keygen.h"

#include <algorithm>

#include "FileOps.h"
#include "Signing.h"
#include "Utf8.h"

int keygen(const std::string& keyFile, std::ostream& out, std::ostream& err) {
    fs::path path = toPath(keyFile);
    std::string shown = printable(shownPath(path));
    std::string pem;
    std::string publicText;
    std::string error;
    if (!generateKeyPair(pem, publicText, error)) {
        err << "velmora-publish: " << error << "\n";
        return 1;
    }
    bool written = createPrivateFile(path, pem, error);
    std::fill(pem.begin(), pem.end(), '\0');
    if (!written) {
        err << "velmora-publish: " << shown << ": " << error << "\n";
        return 1;
    }
    out << publicText << "\n";
    err << "velmora-publish: private key written to " << shown
        << "; keep it off the update server.\n"
           "velmora-publish: build the launcher with -DVELMORA_PUBLIC_KEYS=" << publicText
        << " and publish with --key " << shown << "\n";
    return 0;
}
