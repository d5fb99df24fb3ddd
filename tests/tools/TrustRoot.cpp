// Adds a PEM certificate to, or removes it from, the local machine's root
// store of this Wine prefix, so tests can serve https with a throwaway
// authority:   TrustRoot add|remove CERT.pem
#include <windows.h>
#include <wincrypt.h>
#include <stdio.h>
#include <wchar.h>

#include <string>

// Reads in binary mode, so the bytes arrive unchanged, and appends to whatever pem already holds.
static bool readPem(const wchar_t* path, std::string* pem) {
    FILE* in = _wfopen(path, L"rb");
    if (!in) {
        return false;
    }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), in)) > 0) {
        pem->append(buffer, n);
    }
    fclose(in);
    return true;
}

int wmain(int argc, wchar_t** argv) {
    if (argc != 3 || (wcscmp(argv[1], L"add") != 0 && wcscmp(argv[1], L"remove") != 0)) {
        fprintf(stderr, "usage: TrustRoot add|remove CERT.pem\n");
        return 2;
    }
    std::string pem;
    BYTE der[16384];
    DWORD derSize = sizeof(der);
    // Decodes the base64 between the PEM header lines to the binary form that the store calls
    // take. derSize goes in as the room in der, 16384 bytes, and comes back as the length used; a
    // longer certificate ends here with exit code 1.
    if (!readPem(argv[2], &pem) ||
        !CryptStringToBinaryA(pem.c_str(), (DWORD)pem.size(), CRYPT_STRING_BASE64HEADER, der,
                              &derSize, nullptr, nullptr)) {
        fprintf(stderr, "cannot read %ls\n", argv[2]);
        return 1;
    }
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0,
                                     CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
    if (!store) {
        fprintf(stderr, "cannot open the root store (%lu)\n", GetLastError());
        return 1;
    }
    bool ok;
    if (wcscmp(argv[1], L"add") == 0) {
        // Replacing an existing copy lets a script add the same certificate twice without an
        // error.
        ok = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der, derSize,
                                              CERT_STORE_ADD_REPLACE_EXISTING, nullptr) != 0;
    } else {
        // The search needs a certificate context to compare with, so one is built from the file
        // first. Removing a certificate that the store does not hold leaves found null and ends
        // with exit code 1.
        PCCERT_CONTEXT wanted = CertCreateCertificateContext(X509_ASN_ENCODING, der, derSize);
        PCCERT_CONTEXT found =
            wanted ? CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING,
                                                wanted, nullptr)
                   : nullptr;
        // The delete call frees its context even when it fails, so only wanted is left to free.
        ok = found && CertDeleteCertificateFromStore(found);  // frees found
        if (wanted) {
            CertFreeCertificateContext(wanted);
        }
    }
    CertCloseStore(store, 0);
    return ok ? 0 : 1;
}
