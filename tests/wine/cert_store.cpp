// Adds a certificate to, or removes it from, the current user's Root store of the Wine
// prefix, so that a stand-in serving it is trusted by the WinHTTP test that runs after.
// WinHTTP reads the store when a process starts, so this is a process of its own.
// usage: tarnivex_cert_store.exe add|remove CERT.pem
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <cwchar>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "add") != 0 && std::strcmp(argv[1], "remove") != 0)) {
        std::fprintf(stderr, "usage: tarnivex_cert_store add|remove CERT.pem\n");
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    std::stringstream pem;
    pem << in.rdbuf();
    const std::string text = pem.str();
    DWORD size = 0;
    if (!CryptStringToBinaryA(text.c_str(), 0, CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr)) {
        std::fprintf(stderr, "not a PEM certificate: %s\n", argv[2]);
        return 1;
    }
    std::vector<BYTE> der(size);
    CryptStringToBinaryA(text.c_str(), 0, CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr);
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
    if (!store) {
        std::fprintf(stderr, "cannot open the Root store: %lu\n", GetLastError());
        return 1;
    }
    bool ok = false;
    if (std::strcmp(argv[1], "add") == 0) {
        ok = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(), size, CERT_STORE_ADD_REPLACE_EXISTING,
                                              nullptr);
    } else {
        PCCERT_CONTEXT wanted = CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), size);
        BYTE sha1[20] = {};
        DWORD sha1_size = sizeof sha1;
        CRYPT_HASH_BLOB hash{sha1_size, sha1};
        PCCERT_CONTEXT found = nullptr;
        if (wanted && CertGetCertificateContextProperty(wanted, CERT_SHA1_HASH_PROP_ID, sha1, &sha1_size))
            found = CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_SHA1_HASH, &hash, nullptr);
        ok = found && CertDeleteCertificateFromStore(found);  // deleting frees `found`
        // Wine 8 forgets it in the open store but keeps it in the registry, where the
        // current user's Root store lives: that copy is removed by its key, the SHA-1.
        std::wstring key = L"Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\";
        for (BYTE b : sha1) {
            wchar_t hex[3];
            swprintf(hex, 3, L"%02X", b);
            key += hex;
        }
        if (ok) RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
        if (wanted) CertFreeCertificateContext(wanted);
    }
    if (!ok) std::fprintf(stderr, "%s failed: %lu\n", argv[1], GetLastError());
    CertCloseStore(store, 0);
    return ok ? 0 : 1;
}
